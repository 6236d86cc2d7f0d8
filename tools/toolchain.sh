#!/usr/bin/env bash
# Prints the command prefix that runs a command inside the toolchain.
#
# When the host's python3 is 3.14 with NumPy, pybind11 >= 3 and libcerf, the
# prefix is empty and everything runs on the host. Otherwise a Debian-testing
# root with the packages of tools/packages.txt is built (once, and again
# whenever that list changes, by tools/mkroot.sh) at $VANDREL_ROOT, outside
# the checkout so that every clone of the same user shares it, and the
# prefix runs commands in it. The default is /opt/vandrel-toolchain for root
# and ~/.cache/vandrel-toolchain for an ordinary user, who builds and enters
# it without root.
set -euo pipefail
here="$(cd "${BASH_SOURCE[0]%/*}" && pwd)"
. "$here/roots.sh"

host_ok() {
    # libcerf's C++ library must be linkable. Looked at first: it takes no
    # process, where starting python3 can take a good part of a second
    # (behind a version manager's shim, say), and every tools/python start
    # runs this.
    local lib found=0
    for lib in /usr/lib/*/libcerfcpp.so /usr/lib/libcerfcpp.so /usr/local/lib/libcerfcpp.so; do
        [ ! -e "$lib" ] || found=1
    done
    [ "$found" = 1 ] || return 1
    command -v python3 >/dev/null 2>&1 || return 1
    python3 - <<'PY' >/dev/null 2>&1 || return 1
import sys
assert sys.version_info[:2] == (3, 14)
import numpy, pybind11
assert int(pybind11.__version__.split(".")[0]) >= 3
PY
}

if [ "${VANDREL_FORCE_ROOT:-0}" != 1 ] && host_ok; then
    echo ""
    exit 0
fi
root="$(vandrel_toolchain_root)"
"$here/mkroot.sh" "$root" "$here/packages.txt"
echo "$here/inroot.sh"
