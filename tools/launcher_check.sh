#!/usr/bin/env bash
# Runs tools/python as a user would, on the host: from a folder outside the
# checkout (a temporary one, with a space in its name), with a home folder of
# its own, on a script there that imports vandrel, reads a file from the
# home folder, decodes a pulse and writes its samples next to itself. Checks
# the file, that arguments and the exit status pass through, and that the
# interpreter reads a script from standard input.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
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

# A script in a folder that the toolchain root cannot see is refused with
# the list of the folders it can (only when Python runs inside the root).
if [ -n "$("$repo/tools/toolchain.sh")" ]; then
    mkdir -p "$scratch/elsewhere"
    cp "$work/rabi.py" "$scratch/elsewhere/hidden.py"
    status=0
    HOME="$scratch/home" "$repo/tools/python" "$scratch/elsewhere/hidden.py" x 0 >"$scratch/out.txt" 2>&1 || status=$?
    [ "$status" -eq 2 ] && grep -qF "$scratch/elsewhere/hidden.py is outside the folders" "$scratch/out.txt" \
        && grep -qxF "    $work" "$scratch/out.txt" && grep -qxF "    $scratch/home" "$scratch/out.txt" \
        || fail "a script outside the visible folders was not refused with the list of those folders"
    status=0
    HOME="$scratch/home" "$repo/tools/python" no_such_script.py >"$scratch/out.txt" 2>&1 || status=$?
    [ "$status" -eq 2 ] && grep -qF "there is no script no_such_script.py" "$scratch/out.txt" \
        && grep -qxF "    $work" "$scratch/out.txt" || fail "a missing script was not reported with the visible folders"
fi

if [ "$failures" -ne 0 ]; then
    echo "launcher check: $failures failed" >&2
    exit 1
fi
echo "launcher check: tools/python ran a script in $work with its home folder; 1 passed, 0 failed"
