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
. tools/release_settings.sh
"$venv/bin/python" -m pip install --no-build-isolation --no-index --no-deps --disable-pip-version-check \
    --verbose "${release_settings[@]}" .
