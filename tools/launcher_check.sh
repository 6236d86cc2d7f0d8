#!/usr/bin/env bash
# Runs tools/python as a user would, on the host: from a folder outside the
# checkout (in the caller's home folder, with a space in its name), with a
# home folder of its own, on a script there that imports vandrel, reads a
# file from the home folder, decodes a pulse and writes its samples next to
# itself. Checks the file, that arguments and the exit status pass through,
# and that the interpreter reads a script from standard input. Then runs the
# same script from a parent folder, from /tmp and from a folder beside the
# caller's, writing into a folder that only an argument names, and checks
# that a script the root cannot show is refused with the reason.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
. "$here/roots.sh"
# The scripts below run with a home folder of their own; the toolchain root
# stays the caller's.
export VANDREL_ROOT="$(vandrel_toolchain_root)"
# Folders of the home folder are mounted into the root when a script needs
# them; folders of /tmp are there anyway. So the scratch folder is made in
# the home folder where one can be.
scratch="$(mktemp -d "${HOME:-/tmp}/.vandrel-launcher-check.XXXXXX" 2>/dev/null || mktemp -d)"
tmpscript="$(mktemp -d)"
trap 'rm -rf "$scratch" "$tmpscript"' EXIT
work="$scratch/my experiment"
mkdir -p "$work" "$scratch/home"
echo 0.8 > "$scratch/home/amplitude.txt"
cat > "$work/rabi.py" <<'PY'
import pathlib
import sys

import numpy as np
import vandrel

amp = float((pathlib.Path.home() / "amplitude.txt").read_text())
wc = vandrel.WaveCache(1.0)
start, wave = vandrel.decode_envelope(vandrel.Gaussian(50.0, 10.0, amp), wc)
t = start + np.arange(len(wave)) * wc.resolution()
assert t[np.argmax(wave)] == 50.0 and wave.max() == np.float32(amp)
np.savetxt(sys.argv[1], np.column_stack([t, wave]))
print("decoded", len(wave), "samples with", vandrel.__file__)
sys.exit(int(sys.argv[2]))
PY

failures=0
fail() {
    echo "launcher check: $1; output:" >&2
    cat "$scratch/out.txt" >&2
    failures=$((failures + 1))
}

cd "$work"
status=0
HOME="$scratch/home" "$repo/tools/python" rabi.py "wave samples.txt" 3 >"$scratch/out.txt" 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "the script's exit status 3 came back as $status"
[ -f "$work/wave samples.txt" ] && [ "$(wc -l < "$work/wave samples.txt")" -eq 62 ] \
    || fail "the script wrote no 62 lines into 'wave samples.txt' next to itself"
grep -qF "decoded 62 samples with $repo/out/venv/lib/python3.14/site-packages/vandrel" "$scratch/out.txt" \
    || fail "the script did not run with the package installed in out/venv"

status=0
echo 'import vandrel; print("stdin", vandrel.WaveCache(2.0).resolution())' \
    | "$repo/tools/python" - >"$scratch/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] && grep -qx "stdin 2.0" "$scratch/out.txt" || fail "a script on standard input did not run"

# Scripts anywhere the caller can read: in a parent folder of the current
# one, in /tmp and in a folder beside it, each writing into a folder that
# only its argument names.
mkdir -p "$work/sub" "$scratch/elsewhere" "$scratch/results"
cp "$work/rabi.py" "$scratch/elsewhere/beside.py"
cp "$work/rabi.py" "$tmpscript/in_tmp.py"
for script in ../rabi.py "$scratch/elsewhere/beside.py" "$tmpscript/in_tmp.py"; do
    rm -f "$scratch/results/out.txt"
    status=0
    (cd "$work/sub" && HOME="$scratch/home" "$repo/tools/python" "$script" "$scratch/results/out.txt" 0) \
        >"$scratch/out.txt" 2>&1 || status=$?
    [ "$status" -eq 0 ] && [ -f "$scratch/results/out.txt" ] \
        || fail "the script $script, run from $work/sub, did not write $scratch/results/out.txt"
done

# Scripts that cannot run are refused with the reason.
refused() {  # refused <script> <reason>
    local status=0
    (cd "$work" && HOME="$scratch/home" "$repo/tools/python" "$1" x 0) >"$scratch/out.txt" 2>&1 || status=$?
    [ "$status" -eq 2 ] && grep -qF "tools/python: cannot run $1: $2" "$scratch/out.txt" \
        || fail "the script $1 was not refused with: $2"
}
refused no_such_script.py "there is no such file"
if [ -n "$("$repo/tools/toolchain.sh")" ]; then
    # Inside the root, a folder of the system is the root's own.
    ln -s /etc/hostname "$work/system_link.py"
    refused /etc/hostname "it lies in /etc, a folder of the system"
    refused system_link.py "it is a link to /etc/hostname, and it lies in /etc, a folder of the system"
fi
if [ "$(id -u)" != 0 ]; then
    cp "$work/rabi.py" "$work/private.py"
    chmod 000 "$work/private.py"
    refused private.py "$(id -un) may not read it"
fi

if [ "$failures" -ne 0 ]; then
    echo "launcher check: $failures failed" >&2
    exit 1
fi
echo "launcher check: tools/python ran scripts in $work, its parent, /tmp and beside it as $(id -un); 1 passed, 0 failed"
