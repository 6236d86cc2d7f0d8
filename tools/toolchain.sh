#!/usr/bin/env bash
# Prints the command prefix that runs a command inside the toolchain.
#
# When the host's python3 is 3.14 with NumPy, pybind11 >= 3 and libcerf, the
# prefix is empty and everything runs on the host. Otherwise a Debian-testing
# root is built (once, and again whenever tools/packages.txt changes) at
# $VANDREL_ROOT (default /opt/vandrel-toolchain), outside the checkout so that
# every clone on this machine shares it, and the prefix runs commands in it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
root="${VANDREL_ROOT:-/opt/vandrel-toolchain}"
pkgfile="$here/packages.txt"

host_ok() {
    command -v python3 >/dev/null 2>&1 || return 1
    python3 - <<'PY' >/dev/null 2>&1 || return 1
import sys
assert sys.version_info[:2] == (3, 14)
import numpy, pybind11
assert int(pybind11.__version__.split(".")[0]) >= 3
PY
    # libcerf's C++ library must be linkable
    ls /usr/lib/*/libcerfcpp.so /usr/lib/libcerfcpp.so /usr/local/lib/libcerfcpp.so 2>/dev/null | grep -q . || return 1
}

if [ "${VANDREL_FORCE_ROOT:-0}" != 1 ] && host_ok; then
    echo ""
    exit 0
fi

packages="$(grep -v '^\s*#' "$pkgfile" | grep -v '^\s*$' | sort | tr '\n' ',' | sed 's/,$//')"
stamp="$(printf '%s' "$packages" | sha256sum | cut -c1-16)"

stamp_ok() { [ -f "$root/.vandrel-stamp" ] && [ "$(cat "$root/.vandrel-stamp")" = "$stamp" ]; }

if ! stamp_ok; then
    # One build at a time per root: checkouts that share the root wait on
    # this lock, then find the stamp written and build nothing. The lock file
    # sits beside the root, so it survives the root's replacement.
    mkdir -p "$(dirname "$root")"
    exec 9>"$root.lock"
    if ! flock -n 9; then
        echo "toolchain: another checkout is building $root; waiting for it" >&2
        flock 9
    fi
fi
if ! stamp_ok; then
    {
        echo "toolchain: building Debian testing root at $root (packages changed or missing)"
        if ! command -v mmdebstrap >/dev/null 2>&1; then
            apt-get update -qq
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap >/dev/null
        fi
        # Mirror: the first URI of the host's own apt sources.
        mirror="$(grep -hoE '^URIs:\s*\S+' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1 | awk '{print $2}')"
        if [ -z "$mirror" ]; then
            mirror="$(grep -hoE '^deb\s+(\[[^]]*\]\s+)?\S+' /etc/apt/sources.list 2>/dev/null | head -n1 | awk '{print $NF}')"
        fi
        [ -n "$mirror" ] || { echo "toolchain: no apt mirror found in the host's sources" >&2; exit 1; }
        # A folder of this process's own (mktemp), so a stale or concurrent
        # build can never be the one that is moved into place.
        tmp="$(mktemp -d "$root.tmp.XXXXXX")"
        trap 'rm -rf "$tmp"' EXIT
        mmdebstrap --variant=apt \
            --aptopt='Acquire::Check-Valid-Until "false"' \
            --include="$packages" forky "$tmp" "$mirror"
        chmod 755 "$tmp"
        echo "$stamp" > "$tmp/.vandrel-stamp"
        # The old root steps aside in one rename and the new one takes its
        # place in the next, so the root's path is never a half-deleted tree.
        old=""
        if [ -e "$root" ]; then
            old="$(mktemp -d "$root.old.XXXXXX")"
            mv "$root" "$old/root"
        fi
        mv "$tmp" "$root"
        trap - EXIT
        [ -z "$old" ] || rm -rf "$old"
        echo "toolchain: root ready"
    } >&2
fi
echo "$here/inroot.sh"
