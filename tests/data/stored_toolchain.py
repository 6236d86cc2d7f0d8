"""The parts of the platform that a decoded sample's last bits depend on:
the processor family, the C library (whose math functions the shapes call)
and libcerf (the complex error function of RippleRect). Stored digests of
samples are compared exactly only on the same toolchain."""
import ctypes.util
import os
import platform


def _library_file(name):
    """The file a library's soname resolves to, e.g. libcerf.so.3.1, or ''."""
    soname = ctypes.util.find_library(name)
    if not soname:
        return ""
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib",
                   "/usr/local/lib"):
        path = os.path.join(folder, soname)
        if os.path.exists(path):
            return os.path.basename(os.path.realpath(path))
    return soname


def toolchain():
    libc, version = platform.libc_ver()
    return f"{platform.machine()} {libc} {version} {_library_file('cerf')}"
