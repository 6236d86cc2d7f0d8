"""What a benchmark reads of its own process: page faults, resident memory,
its peak, and the C heap in use, and one call measured in time and faults."""
import ctypes
import os
import resource
import time


def minflt():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def peak_rss_bytes():
    """This process's RSS high-water mark. VmHWM starts afresh at exec,
    where ru_maxrss carries the parent's peak over into a child."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM in /proc/self/status")


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd",
        "usmblks", "fsmblks", "uordblks", "fordblks", "keepcost")]


def _heap_in_use_fn():
    try:
        fn = ctypes.CDLL(None).mallinfo2
    except (AttributeError, OSError):
        return None
    fn.restype = _MallInfo2
    return fn


_mallinfo2 = _heap_in_use_fn()


def heap_in_use():
    """Bytes the C heap has handed out and not taken back (glibc), or None.
    Counts what the tree holds, unlike RSS, which counts pages touched."""
    if _mallinfo2 is None:
        return None
    info = _mallinfo2()
    return info.uordblks + info.hblkhd


def measured(fn):
    """(result, seconds, minor page faults) of one call."""
    f0 = minflt()
    t0 = time.perf_counter()
    result = fn()
    t1 = time.perf_counter()
    return result, t1 - t0, minflt() - f0


def measured_into(report, phase, fn):
    """Calls fn once and records its wall time, page faults and CPU time
    (user + system, which is where page faults are paid) under phase."""
    c0 = time.process_time()
    result, report[f"{phase}_s"], report[f"{phase}_faults"] = measured(fn)
    report[f"{phase}_cpu"] = time.process_time() - c0
    return result


def status_kb(field):
    """A memory figure of this process from /proc/self/status, in kB."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def reset_peak():
    """Resets this process's peak resident memory (VmHWM) to its current
    size, so that the peak read later is what came after; False when the
    kernel does not allow it."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False
