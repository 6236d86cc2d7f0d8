#!/usr/bin/env bash
# Installs the checkout with pip into a fresh venv (offline, no build
# isolation: the build requirements come from the system) and checks that
# the installed module imports and decodes.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="$(mktemp -d)/venv"
trap 'rm -rf "$(dirname "$venv")"' EXIT
python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --no-build-isolation --no-index --no-deps -q "$repo"
cd /
"$venv/bin/python" - <<'PY'
import vandrel, numpy as np
t, w = vandrel.decode_envelope(vandrel.Gaussian(0.0, 1.0, 1.0), vandrel.WaveCache(1.0))
assert w.dtype == np.float32 and len(w) == 8 and w[3] == 1.0, w
assert "site-packages" in vandrel.__file__, vandrel.__file__
import pathlib
site = pathlib.Path(vandrel.__file__).parent
assert (site / "vandrel.pyi").is_file() and (site / "vandrel-stubs" / "__init__.pyi").is_file()
print("package check: pip install . gives an importable vandrel at", vandrel.__file__)
PY
# mypy finds the installed stubs without any path setting
printf 'import vandrel\nvandrel.Gaussian(0.0, 1.0)\n' > "$(dirname "$venv")/user.py"
report="$("$venv/bin/python" -m mypy "$(dirname "$venv")/user.py" 2>&1 || true)"
if ! grep -q '"amp"' <<<"$report"; then
    echo "package check: mypy did not check against the installed stubs: $report" >&2
    exit 1
fi
echo "package check: mypy reports a missing argument through the installed stubs"
echo "1 passed, 0 failed"
