#!/usr/bin/env bash
# Proves that the binary wheel in out/dist installs and works without a
# compiler: in a clean root (a second Debian-testing root with Python 3.14,
# NumPy, pip and the test suite's own dependencies from
# tools/wheel_test_packages.txt, and no compiler, no pybind11 and no
# libcerf, built once like the toolchain root and kept at
# $VANDREL_CLEAN_ROOT, by default beside it), it
#
#   - checks that the root is clean: no compiler, no pybind11, no libcerf;
#   - installs the wheel as pip built it, before libcerf was bundled
#     (out/wheel-raw), and checks that its import fails for want of libcerf,
#     so that the root cannot hide a wheel that lacks it;
#   - installs the wheel of out/dist into a venv with pip install --no-index
#     and runs the Python test suite of the checkout against it.
#
#   tools/wheel_check.sh        (make test-wheel: after make wheel)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
. "$here/roots.sh"
clean="${VANDREL_CLEAN_ROOT:-$(vandrel_roots_dir)/vandrel-clean-python}"

shopt -s nullglob
wheels=("$repo"/out/dist/vandrel-*.whl)
raw=("$repo"/out/wheel-raw/vandrel-*.whl)
shopt -u nullglob
if [ ${#wheels[@]} -ne 1 ] || [ ${#raw[@]} -ne 1 ]; then
    echo "wheel check: expected one wheel in out/dist and one in out/wheel-raw; run make wheel first" >&2
    exit 1
fi
vandrel_require_userns "wheel check"
"$here/mkroot.sh" "$clean" "$here/wheel_test_packages.txt"

# The wheels are copied to /tmp, which the clean root sees as it is.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "${wheels[0]}" "${raw[0]}" "$scratch/"
wheel="$scratch/$(basename "${wheels[0]}")"
rawwheel="$scratch/$(basename "${raw[0]}")"

VANDREL_ROOT="$clean" "$here/inroot.sh" bash -s "$scratch" "$wheel" "$rawwheel" "$repo" <<'EOF'
set -euo pipefail
scratch="$1"; wheel="$2"; rawwheel="$3"; repo="$4"
fail() { echo "wheel check: $*" >&2; exit 1; }

# A clean Python: what the wheel must do without.
for tool in cc gcc g++ c++ clang clang++; do
    ! command -v "$tool" >/dev/null || fail "the clean root has a compiler: $(command -v "$tool")"
done
! python3 -c 'import pybind11' 2>/dev/null || fail "the clean root has pybind11"
found="$(ls /usr/lib/*/libcerf* /usr/lib/libcerf* /usr/local/lib/libcerf* 2>/dev/null || true)"
[ -z "$found" ] || fail "the clean root has libcerf: $found"

# The wheel without libcerf must not import here.
python3 -m venv --system-site-packages "$scratch/raw-venv"
"$scratch/raw-venv/bin/python" -m pip install -q --no-index --disable-pip-version-check "$rawwheel"
if err="$(cd "$scratch" && "$scratch/raw-venv/bin/python" -c 'import vandrel' 2>&1)"; then
    fail "the wheel without libcerf imported in the clean root, which so proves nothing"
fi
grep -q "libcerf" <<<"$err" || fail "the wheel without libcerf failed for another reason: $err"
echo "wheel check: the wheel as pip built it fails here, as it must: $(tail -n 1 <<<"$err")"

python3 -m venv --system-site-packages "$scratch/venv"
start=$(date +%s%N)
"$scratch/venv/bin/python" -m pip install -q --no-index --disable-pip-version-check "$wheel"
end=$(date +%s%N)
site="$("$scratch/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')"
echo "wheel check: pip install --no-index $(basename "$wheel") ($(( $(stat -c %s "$wheel") / 1024 )) kB)" \
    "took $(( (end - start) / 1000000 )) ms"

# The suite of the checkout, against the installed module. The header line
# of the suite names the module it imported (pytest prints it unless -q,
# which the checkout's settings add).
cd "$repo"
status=0
MPLBACKEND=Agg "$scratch/venv/bin/python" -m pytest -p no:cacheprovider -o addopts= tests/python 2>&1 | tee "$scratch/suite.txt" \
    || status=$?
[ "$status" -eq 0 ] || fail "the test suite failed against the installed wheel"
grep -qE "^vandrel: $site/vandrel\.cpython-314-x86_64-linux-gnu\.so$" "$scratch/suite.txt" \
    || fail "the suite did not import the module that pip installed in $site"
echo "wheel check: the suite passed against $site/vandrel.cpython-314-x86_64-linux-gnu.so"
EOF
