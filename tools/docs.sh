#!/usr/bin/env bash
# Builds the documentation site into out/docs (open out/docs/index.html).
#
# Sphinx runs with the venv's interpreter, so the reference and the gallery
# use the package that `make build` installed. Warnings are errors: an
# unresolved reference, a class or function without its reference entry, a
# failing code block of the guide or a failing gallery example fails the
# build. The sources are copied to out/docs-src first, because the gallery
# writes its generated pages next to them.
#
# Runs inside the toolchain (make docs takes care of that).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
src=out/docs-src
rm -rf "$src" out/docs
mkdir -p out
cp -r docs "$src"
# Quiet, but the gallery's and Sphinx's warnings and errors still print.
MPLBACKEND=Agg out/venv/bin/python -m sphinx -W --keep-going -n -q -b html -d out/docs-doctrees "$src" out/docs
echo "docs: out/docs/index.html"
