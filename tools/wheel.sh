#!/usr/bin/env bash
# Writes the binary wheel and the sdist of the checkout to out/dist.
#
# pip builds the wheel from the checkout in build/release with the settings
# of tools/build.sh, so after `make build` it compiles nothing. The module it
# holds links libcerf from the toolchain root, which a user's Python lacks:
# auditwheel copies libcerf into the wheel (vandrel.libs/, the module's
# RPATH set to it by patchelf), checks that the module asks the system for
# nothing beyond the libraries and symbol versions of a manylinux policy,
# and tags the wheel with the lowest such policy. The wheel as pip built it,
# without libcerf, stays in out/wheel-raw for the wheel check, which makes
# sure that it fails where the repaired one installs.
#
# Runs inside the toolchain (make wheel takes care of that).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
. tools/release_settings.sh
rm -rf out/wheel-raw
mkdir -p out/wheel-raw out/dist
rm -f out/dist/vandrel-*
python3 -m pip wheel --no-build-isolation --no-index --no-deps --disable-pip-version-check \
    "${release_settings[@]}" -w out/wheel-raw . >out/wheel-raw/pip.log 2>&1 \
    || { tail -n 40 out/wheel-raw/pip.log >&2; exit 1; }
auditwheel repair -w out/dist out/wheel-raw/vandrel-*.whl
auditwheel show out/dist/vandrel-*.whl
python3 - <<'PY'
from scikit_build_core.build import build_sdist
print("sdist:", "out/dist/" + build_sdist("out/dist"))
PY
ls -l out/dist
