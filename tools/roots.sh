# Sourced by the scripts that build or enter a Debian root: where the roots
# live for the user running them, and whether that user can enter one.
#
# Root keeps its roots in /opt, shared by every checkout on the machine. An
# ordinary user keeps them in the cache folder of their home, owned by them
# and entered through a user namespace in which they are root.

# Folder of this user's roots: /opt for root, ~/.cache otherwise.
vandrel_roots_dir() {
    if [ "$EUID" = 0 ]; then
        echo /opt
    else
        echo "${XDG_CACHE_HOME:-${HOME:?HOME is not set}/.cache}"
    fi
}

# The toolchain root: $VANDREL_ROOT, or its default for this user.
vandrel_toolchain_root() {
    echo "${VANDREL_ROOT:-$(vandrel_roots_dir)/vandrel-toolchain}"
}

# What a folder of the host is to a root: "system" for the folders every
# root has of its own (/usr, /etc, ..., and the root itself), which a mount
# must never hide; "temporary" for /tmp and /var/tmp, which every command in
# a root sees as they are on the host; "own" for the rest (homes, /opt,
# /srv, /mnt, /data, ...), which can be mounted at the same path.
vandrel_folder_kind() {
    case "$1" in
        /tmp | /tmp/* | /var/tmp | /var/tmp/*) echo temporary ;;
        / | /usr | /usr/* | /bin | /bin/* | /sbin | /sbin/* | /lib | /lib/* | /lib32* | /lib64* | \
            /libx32* | /etc | /etc/* | /proc | /proc/* | /sys | /sys/* | /dev | /dev/* | /boot | \
            /boot/* | /run | /run/* | /var | /var/* | "$2" | "$2"/*) echo system ;;
        *) echo own ;;
    esac
}

# The command that opens a private mount namespace: a user namespace around
# it for an ordinary user, who is root inside it and so may mount and chroot.
vandrel_unshare() {
    if [ "$EUID" = 0 ]; then
        echo "unshare -m"
    else
        echo "unshare -r -m"
    fi
}

# What the route as root is, for the messages below.
vandrel_root_route() {
    cat >&2 <<'EOF'
  Or take the route as root: root runs the same commands in a checkout of its
  own (the root goes to /opt/vandrel-toolchain), or installs Python 3.14 with
  NumPy, pybind11 3 and libcerf on this machine so that no root is needed.
  The binary wheel (make wheel, see docs/guide/installation.rst) installs
  into a Python 3.14 on glibc 2.38 or later with neither.
EOF
}

# Exits with a message naming what is missing when this ordinary user cannot
# open a user namespace, which every command in a root needs.
vandrel_require_userns() {
    [ "$EUID" != 0 ] || return 0
    local err
    if err="$(unshare -r -m true 2>&1)"; then
        return 0
    fi
    {
        echo "$1: an ordinary user runs the toolchain in a user namespace, and this machine"
        echo "  does not let $(id -un) open one (unshare -r -m: ${err:-failed})."
        echo "  What is missing: unprivileged user namespaces. An administrator turns them on with"
        echo "    sysctl -w kernel.unprivileged_userns_clone=1     (Debian 10 and older turn them off)"
        echo "    sysctl -w user.max_user_namespaces=15000         (when it is 0)"
        echo "    sysctl -w kernel.apparmor_restrict_unprivileged_userns=0   (Ubuntu 23.10 and later)"
        echo "  and keeps them with a file in /etc/sysctl.d/."
    } >&2
    vandrel_root_route
    exit 1
}
