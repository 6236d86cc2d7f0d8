"""The results file of a full run: the printed report, line for line, with
the machine, the commit and the load it was measured under.

The documentation quotes its figures from a copy of this file
(docs/bench-results.json): the performance page prints the report from it,
and the tests check every figure that the README quotes against it.
"""
import datetime
import json
import os
import platform
import subprocess
import sys

FORMAT = 1


def _read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def machine():
    """What the figures depend on: the processor and how many cores this
    process may use, the memory, whether it runs under a hypervisor, the
    kernel and its transparent huge page mode."""
    cpuinfo = _read("/proc/cpuinfo")
    model = next((line.split(":", 1)[1].strip() for line in cpuinfo.splitlines()
                  if line.startswith("model name")), platform.processor() or "unknown")
    flags = next((line for line in cpuinfo.splitlines() if line.startswith("flags")), "")
    mem_kb = next((int(line.split()[1]) for line in _read("/proc/meminfo").splitlines()
                   if line.startswith("MemTotal:")), 0)
    thp = (_read("/sys/kernel/mm/transparent_hugepage/enabled") or os.environ.get("BENCH_THP", "")).strip()
    return {
        "processor": model,
        "cores": len(os.sched_getaffinity(0)),
        "memory_gb": round(mem_kb / 2 ** 20, 1),
        "virtual_machine": " hypervisor" in flags,
        "kernel": platform.release(),
        "transparent_huge_pages": thp[thp.find("[") + 1:thp.find("]")] if "[" in thp else thp or "unknown",
        "python": platform.python_version(),
    }


def commit():
    """The checkout's commit, marked when files differ from it (make bench
    passes it in, as git may not see the repository from where this runs)."""
    if os.environ.get("BENCH_COMMIT"):
        return os.environ["BENCH_COMMIT"]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        head = subprocess.run(["git", "-C", root, "rev-parse", "--short=12", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", root, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"
    return head + (" with local changes" if dirty else "")


def write(path, lines, started, load):
    """Writes the report of one full run to path (JSON)."""
    import numpy
    import vandrel
    record = {
        "format": FORMAT,
        "recorded": started.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "minutes": round((datetime.datetime.now(datetime.timezone.utc) - started).total_seconds() / 60, 1),
        "command": " ".join(["bench/bench.py"] + sys.argv[1:]),
        "commit": commit(),
        "versions": {"vandrel": getattr(vandrel, "__version__", None) or _version("vandrel"),
                     "numpy": numpy.__version__},
        "machine": machine(),
        "load_average_1min": {"start": round(load[0], 2), "end": round(load[1], 2)},
        "report": lines,
    }
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w") as f:
        json.dump(record, f, indent=1)
        f.write("\n")


def _version(name):
    import importlib.metadata
    try:
        return importlib.metadata.version(name)
    except importlib.metadata.PackageNotFoundError:
        return None
