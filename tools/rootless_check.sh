#!/usr/bin/env bash
# Proves that an ordinary user can use a checkout: runs the launcher check
# and one module of the Python suite through tools/python as an ordinary
# user, in a copy of this checkout that the user owns, with the venv that
# make build set up (the copy keeps its path to the interpreter of a root
# with the same packages). The user builds their own toolchain root in
# ~/.cache the first time, without root, and reuses it afterwards.
#
# Run by root, it makes that user (useradd, which gives subordinate ids) or
# reuses it: $VANDREL_TEST_USER, by default vandrel-ci. Run by an ordinary
# user, it runs the same steps as that user.
#
#   tools/rootless_check.sh        (make test-rootless: after make build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
# A module that starts worker processes, writes figures and runs the
# examples: what a user's own scripts do.
module=tests/python/test_examples.py
[ -f "$repo/out/venv/pyvenv.cfg" ] || { echo "rootless check: no venv; run make build first" >&2; exit 1; }

if [ "$(id -u)" = 0 ]; then
    user="${VANDREL_TEST_USER:-vandrel-ci}"
    if ! id "$user" >/dev/null 2>&1; then
        useradd --create-home --shell /bin/bash "$user"
        echo "rootless check: made the user $user"
    fi
    as_user() { runuser -u "$user" -- "$@"; }
    home="$(getent passwd "$user" | cut -d: -f6)"
else
    user="$(id -un)"
    as_user() { "$@"; }
    home="$HOME"
fi

# The copy: the checkout's files without its builds, and the venv.
copy="$(as_user mktemp -d)"
trap 'rm -rf "$copy"' EXIT
tar -C "$repo" --exclude=./.git --exclude=./build --exclude=./out -c . | tar -C "$copy" -x
tar -C "$repo" -c out/venv | tar -C "$copy" -x
[ "$(id -u)" != 0 ] || chown -R "$user:" "$copy"

# A clean environment, as a login of that user has it.
as_user env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 CI="${CI:-}" bash -c '
set -euo pipefail
cd "$1"
echo "rootless check: as $(id -un) (uid $(id -u)), in $1"
tools/toolchain.sh >/dev/null   # builds the user'"'"'s root the first time, with its output shown
tools/launcher_check.sh
tools/python -m pytest -p no:cacheprovider "$2"
' rootless "$copy" "$module"
echo "rootless check: the launcher check and $module passed as $user"
