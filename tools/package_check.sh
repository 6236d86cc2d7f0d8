#!/usr/bin/env bash
# Checks the package that tools/build.sh installed with pip into a venv (the
# one the Python suite ran against): the venv imports vandrel from its
# site-packages, from any folder, and decodes; the installed module is the
# very file the build made; the stubs lie next to it and in the stub package,
# and mypy finds them without any path setting.
#
#   tools/package_check.sh <venv>
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="$(cd "${1:?venv folder}" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$venv/bin/python" - "$venv" "$repo/build/release" <<'PY'
import filecmp, pathlib, sys
import numpy as np
import vandrel
venv, build = (pathlib.Path(p) for p in sys.argv[1:3])
t, w = vandrel.decode_envelope(vandrel.Gaussian(0.0, 1.0, 1.0), vandrel.WaveCache(1.0))
assert w.dtype == np.float32 and len(w) == 8 and w[3] == 1.0, w
module = pathlib.Path(vandrel.__file__)
assert module.parent.name == "site-packages" and module.is_relative_to(venv), module
built = build / module.name
assert filecmp.cmp(module, built, shallow=False), f"{module} is not the build's {built}"
assert (module.parent / "vandrel.pyi").is_file() and (module.parent / "vandrel-stubs" / "__init__.pyi").is_file()
print("package check: pip installed vandrel at", module, "(the build's own module)")
PY
# mypy finds the installed stubs without any path setting
printf 'import vandrel\nvandrel.Gaussian(0.0, 1.0)\n' > user.py
report="$("$venv/bin/python" -m mypy --no-incremental user.py 2>&1 || true)"
if ! grep -q '"amp"' <<<"$report"; then
    echo "package check: mypy did not check against the installed stubs: $report" >&2
    exit 1
fi
echo "package check: mypy reports a missing argument through the installed stubs"
echo "1 passed, 0 failed"
