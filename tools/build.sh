#!/usr/bin/env bash
# The one build of the checkout: pip installs it into the venv out/venv
# (offline and without build isolation, so the build requirements come from
# the system), with scikit-build-core building in build/release, where the
# C++ tests are built alongside. Everything else uses what this makes: ctest
# runs in build/release, the Python suite and tools/python run the venv's
# interpreter, which imports the installed package, and the package check
# inspects that installation. So each source file compiles once.
#
# Runs inside the toolchain (make build takes care of that). Parallel jobs:
# CMAKE_BUILD_PARALLEL_LEVEL, by default the number of CPUs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
venv=out/venv
# A venv made by another interpreter (the host's, say) is made afresh.
if ! "$venv/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 14)' 2>/dev/null; then
    rm -rf "$venv"
    python3 -m venv --system-site-packages "$venv"
fi
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# The configuration is the preset "release" of CMakePresets.json. pip's
# build backend does not read presets, so its generator, build folder, build
# type and cache variables are handed over as settings.
release="$(python3 - <<'PY'
import json
presets = json.load(open("CMakePresets.json"))["configurePresets"]
release = next(p for p in presets if p["name"] == "release")
variables = dict(release["cacheVariables"])
print(f"CMAKE_GENERATOR={release['generator']}")
print("--config-settings=build-dir=" + release["binaryDir"].removeprefix("${sourceDir}/"))
print("--config-settings=cmake.build-type=" + variables.pop("CMAKE_BUILD_TYPE"))
for name, value in variables.items():
    print(f"--config-settings=cmake.define.{name}={value}")
PY
)"
mapfile -t settings <<<"$release"
export "${settings[0]}"
"$venv/bin/python" -m pip install --no-build-isolation --no-index --no-deps --disable-pip-version-check \
    --verbose "${settings[@]:1}" .
