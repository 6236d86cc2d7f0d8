#!/usr/bin/env bash
# Builds a Debian-testing root with the packages of a list, once: again only
# when the list changes (the root carries a stamp of it).
#
#   tools/mkroot.sh ROOT PACKAGE-LIST
#
# Root builds it with mmdebstrap as root. An ordinary user builds it without
# root, with mmdebstrap's unshare mode, which needs subordinate ids in
# /etc/subuid and /etc/subgid; the root comes out as a tarball that is
# unpacked as the user, so every file of it is the user's own (root inside
# the user namespace that enters it, tools/inroot.sh).
#
# One build at a time per root: callers that need it at once wait on a lock
# file beside it, then find the stamp written and build nothing. The new
# root is made in a folder of this process's own and moved into place by
# renames, so the root's path is never a half-built or half-deleted tree.
set -euo pipefail
here="$(cd "${BASH_SOURCE[0]%/*}" && pwd)"
. "$here/roots.sh"
root="${1:?root folder}"
pkgfile="${2:?package list}"
me="${root##*/}"

# The stamp: the list's packages sorted and joined by commas, hashed. Every
# tools/python start computes it, so the list is read with few processes.
names=()
while read -r line || [ -n "$line" ]; do
    case "$line" in "" | "#"*) ;; *) names+=("$line") ;; esac
done <"$pkgfile"
packages="$(printf '%s\n' "${names[@]}" | sort)"
packages="${packages//$'\n'/,}"
stamp="$(printf '%s' "$packages" | sha256sum)"
stamp="${stamp:0:16}"
stamp_ok() { [ -f "$root/.vandrel-stamp" ] && [ "$(<"$root/.vandrel-stamp")" = "$stamp" ]; }
stamp_ok && exit 0

# Checks that an ordinary user can build the root with mmdebstrap's unshare
# mode, or says what is missing. Its fakechroot and chrootless modes, which
# need no subordinate ids, cannot build a testing root on an older stable
# host (the host's loader meets the root's newer C library, and maintainer
# scripts fail outside a chroot), and neither can its root mode in a
# namespace that maps the user alone (dpkg gives files to groups that such a
# namespace lacks); so without subordinate ids there is no rootless build.
rootless_ready() {
    vandrel_require_userns "$me"
    local user uid missing=()
    user="$(id -un)"
    uid="$(id -u)"
    command -v mmdebstrap >/dev/null 2>&1 || missing+=("mmdebstrap (as root: apt-get install mmdebstrap)")
    command -v newuidmap >/dev/null 2>&1 && command -v newgidmap >/dev/null 2>&1 \
        || missing+=("newuidmap and newgidmap (as root: apt-get install uidmap)")
    grep -qE "^($user|$uid):" /etc/subuid 2>/dev/null && grep -qE "^($user|$uid):" /etc/subgid 2>/dev/null \
        || missing+=("subordinate ids for $user in /etc/subuid and /etc/subgid, which mmdebstrap maps
    the root's users and groups to (as root: usermod --add-subuids 100000-165535
    --add-subgids 100000-165535 $user, with a range that no other user has;
    useradd gives new users theirs by itself)")
    [ ${#missing[@]} -gt 0 ] || return 0
    {
        echo "$me: $user builds the root $root without root, which needs:"
        printf '  - %s\n' "${missing[@]}"
    } >&2
    vandrel_root_route
    exit 1
}

mode=root
if [ "$EUID" != 0 ]; then
    rootless_ready
    mode=unshare
fi

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
if ! flock -n 9; then
    echo "$me: another build of $root is under way; waiting for it" >&2
    flock 9
fi
stamp_ok && exit 0
{
    echo "$me: building a Debian testing root at $root ($mode mode; packages changed or missing)"
    if ! command -v mmdebstrap >/dev/null 2>&1; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap >/dev/null
    fi
    # Mirror: the first URI of the host's own apt sources.
    mirror="$(grep -hoE '^URIs:\s*\S+' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1 | awk '{print $2}')"
    if [ -z "$mirror" ]; then
        mirror="$(grep -hoE '^deb\s+(\[[^]]*\]\s+)?\S+' /etc/apt/sources.list 2>/dev/null | head -n1 | awk '{print $NF}')"
    fi
    [ -n "$mirror" ] || { echo "$me: no apt mirror found in the host's sources" >&2; exit 1; }
    tmp="$(mktemp -d "$root.tmp.XXXXXX")"
    trap 'rm -rf "$tmp"' EXIT
    options=(--variant=apt --aptopt='Acquire::Check-Valid-Until "false"' --include="$packages")
    if [ "$mode" = root ]; then
        mmdebstrap "${options[@]}" forky "$tmp" "$mirror"
    else
        # The tarball's owners are ids of the namespace mmdebstrap made; tar,
        # run as this user, makes every file this user's own. Device files
        # cannot be made without root, and /dev is mounted from the host.
        mmdebstrap --mode="$mode" "${options[@]}" forky - "$mirror" \
            | tar -x -p -C "$tmp" --exclude='./dev/*'
    fi
    chmod 755 "$tmp"
    echo "$stamp" > "$tmp/.vandrel-stamp"
    old=""
    if [ -e "$root" ]; then
        old="$(mktemp -d "$root.old.XXXXXX")"
        mv "$root" "$old/root"
    fi
    mv "$tmp" "$root"
    trap - EXIT
    [ -z "$old" ] || rm -rf "$old"
    echo "$me: root ready"
} >&2
