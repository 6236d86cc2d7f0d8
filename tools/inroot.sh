#!/usr/bin/env bash
# Runs a command inside the toolchain root with the checkout bind-mounted at
# the same path, in a private mount namespace, from the current directory.
# An ordinary user enters it through a user namespace of their own, in which
# they are root; the root's files are theirs (tools/mkroot.sh). The host's
# /dev, /proc and temporary folders (/tmp, /var/tmp) are the root's too.
#
#   tools/inroot.sh [--bind DIR]... [--home DIR] CMD...
#
# --bind mounts a folder of the host into the root at the same path, for
# folders outside the checkout such as a user's working folder; folders of
# the system itself (/, /usr, /etc, ...) are refused, and the temporary
# folders are there already. Mount points that had
# to be made inside the root are removed again when the command ends.
# --home sets HOME inside (default /root). The environment inside is
# otherwise a clean one, with USER and LOGNAME those of the caller, and for
# an ordinary user TMPDIR a folder of their own, /tmp/vandrel-USER.
set -euo pipefail
here="$(cd "${BASH_SOURCE[0]%/*}" && pwd)"
. "$here/roots.sh"
root="$(vandrel_toolchain_root)"
cwd="$(pwd)"
repo="${here%/*}"
home=/root
binds=()

# Refuses a folder of the system, which must never hide the root's own;
# returns 1 for a temporary folder, which the root has from the host anyway.
check_folder() {
    case "$(vandrel_folder_kind "$1" "$root")" in
        temporary) return 1 ;;
        system)
            echo "inroot: $1 is a folder of the system and is not mounted into the toolchain;" \
                "work in a folder of your own" >&2
            exit 2
            ;;
    esac
}

while [ $# -gt 0 ]; do
    case "$1" in
        --home)
            [ $# -ge 2 ] || { echo "inroot: --home needs a folder" >&2; exit 2; }
            home="$2"
            shift 2
            ;;
        --bind)
            [ $# -ge 2 ] || { echo "inroot: --bind needs a folder" >&2; exit 2; }
            # Mounted at its path as the caller sees it; that path and the one
            # symbolic links lead to are both checked.
            dir="$(cd "$2" 2>/dev/null && pwd)" || { echo "inroot: no folder $2" >&2; exit 2; }
            temporary=0
            check_folder "$dir" || temporary=1
            check_folder "$(cd "$2" && pwd -P)" || true
            case "$dir" in
                "$repo" | "$repo"/*) ;;  # inside the checkout, which is mounted anyway
                *) [ "$temporary" = 1 ] || binds+=("$dir") ;;
            esac
            shift 2
            ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "inroot: no command given" >&2; exit 2; }
# A folder inside another one to be mounted comes with it.
outer=()
for dir in ${binds[@]+"${binds[@]}"}; do
    keep=1
    for other in "${binds[@]}"; do
        case "$dir" in "$other"/*) keep=0 ;; esac
    done
    for other in ${outer[@]+"${outer[@]}"}; do [ "$dir" != "$other" ] || keep=0; done
    [ "$keep" = 0 ] || outer+=("$dir")
done
vandrel_require_userns inroot
user="$(id -un)"
tmpdir=""
if [ "$EUID" != 0 ]; then
    # Inside its namespace an ordinary user is root, as is every other user
    # in theirs: a folder of /tmp that a program names after its user
    # (pytest-of-root, say) would be one for all of them, and where the real
    # root made it first, nobody else could write there. So temporary files
    # go to a folder of this user's own.
    tmpdir="/tmp/vandrel-$user"
    mkdir -p -m 700 "$tmpdir"
    if [ -L "$tmpdir" ] || [ ! -O "$tmpdir" ]; then
        echo "inroot: $tmpdir, the folder for $user's temporary files, is a link or belongs to" \
            "someone else; have its owner or root remove it" >&2
        exit 2
    fi
fi
exec $(vandrel_unshare) bash -c '
set -e
PATH="/usr/sbin:/sbin:$PATH"  # chroot, which an ordinary user'"'"'s PATH may lack
root="$1"; repo="$2"; cwd="$3"; home="$4"; user="$5"; tmpdir="$6"; nbinds="$7"; shift 7
made=()  # pairs: a mount point made inside the root, and the outermost folder made for it
for ((i = 0; i < nbinds; i++)); do
    dir="$1"; shift
    top="$dir"
    while [ ! -e "$root$(dirname "$top")" ]; do top="$(dirname "$top")"; done
    if [ ! -e "$root$top" ]; then made+=("$root$dir" "$root$top"); fi
    mkdir -p "$root$dir"
    mount --rbind "$dir" "$root$dir"
done
mkdir -p "$root/proc" "$root/dev" "$root/tmp" "$root/var/tmp"
# The host'"'"'s /proc as it is: a fresh one would need a PID namespace of its
# own in a user namespace.
mount --rbind /proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/dev/shm" 2>/dev/null || true
mount --rbind /tmp "$root/tmp"
mount --rbind /var/tmp "$root/var/tmp"
mkdir -p "$root$repo"
mount --bind "$repo" "$root$repo"
shared="${repo%/*}/shared"
if [ -d "$shared" ]; then mkdir -p "$root$shared"; mount --bind "$shared" "$root$shared"; fi
env=(/usr/bin/env -i --chdir="$cwd" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
     HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 TERM="${TERM:-dumb}" MPLBACKEND=Agg CI="${CI:-}")
[ -z "$tmpdir" ] || env+=(TMPDIR="$tmpdir")
if [ ${#made[@]} -eq 0 ]; then
    exec chroot "$root" "${env[@]}" "$@"
fi
# Mount points were made inside the root: run the command as a child and
# remove them when it ends. A handler (not an ignored signal, which the
# command would inherit) keeps this shell alive through a Ctrl-C meant for
# the command.
trap true INT QUIT TERM
status=0
chroot "$root" "${env[@]}" "$@" || status=$?
for ((i = ${#made[@]} - 2; i >= 0; i -= 2)); do
    point="${made[i]}"; top="${made[i + 1]}"
    # Only empty folders are removed (rmdir), so nothing of the mounted
    # folder can go even if it is still mounted.
    umount -R "$point" 2>/dev/null || continue
    while rmdir "$point" 2>/dev/null && [ "$point" != "$top" ]; do point="$(dirname "$point")"; done
done
exit "$status"
' inroot "$root" "$repo" "$cwd" "$home" "$user" "$tmpdir" "${#outer[@]}" ${outer[@]+"${outer[@]}"} "$@"
