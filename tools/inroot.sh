#!/usr/bin/env bash
# Runs a command inside the toolchain root with the checkout bind-mounted at
# the same path, in a private mount namespace, from the current directory.
set -euo pipefail
root="${VANDREL_ROOT:-/opt/vandrel-toolchain}"
cwd="$(pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
quoted=""
for a in "$@"; do quoted+=" $(printf '%q' "$a")"; done
exec unshare -m bash -c '
set -e
root="$1"; repo="$2"; cwd="$3"; shift 3
mkdir -p "$root$repo" "$root/proc" "$root/dev" "$root/tmp"
mount --bind "$repo" "$root$repo"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/dev/shm" 2>/dev/null || true
shared="$(dirname "$repo")/shared"
if [ -d "$shared" ]; then mkdir -p "$root$shared"; mount --bind "$shared" "$root$shared"; fi
exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" MPLBACKEND=Agg CI="${CI:-}" \
    bash -c "cd \"\$0\" && exec \"\$@\"" "$cwd" "$@"
' inroot "$root" "$repo" "$cwd" "$@"
