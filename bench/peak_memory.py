"""Peak resident memory of one workload of a window train (split, a whole
decode, segments, a window), each run in a fresh process so that the peak
is that workload's alone. The child re-runs the entry script with --peak-of."""
import json
import os
import subprocess
import sys

from harness import ENTRY
from probes import reset_peak, status_kb
from workloads import TRAINS


def peak_memory_child(workload, n, kind="S"):
    """Runs in a fresh process: builds an n-pulse train (SegmentTrain, or
    DriveWindow for kind W1), runs one
    workload once and prints the resident memory before it and its peak.
    The peak (VmHWM; ru_maxrss would also count the memory of the process
    that started this one) is reset after building when the kernel allows it,
    so that it is the workload's own."""
    train = TRAINS[kind](n)
    starts, ends = train.blocks(1000)
    before = status_kb("VmRSS")
    reset = reset_peak()
    result = getattr(train, workload)(starts, ends)
    peak = status_kb("VmHWM")
    del result
    print(json.dumps({"before_kb": before, "peak_kb": peak, "reset": reset}))


def peak_memory(workload, n, kind="S"):
    """Peak resident memory of one run of workload, each in a fresh process."""
    out = subprocess.run([sys.executable, ENTRY, "--peak-of", workload, "--pulses", str(n),
                          "--train", kind],
                         capture_output=True, text=True, check=True, env=os.environ)
    m = json.loads(out.stdout)
    mb = lambda kb: f"{kb / 1024:.1f}" if kb < 10 * 1024 else f"{kb / 1024:.0f}"
    text = f"peak {mb(m['peak_kb'])} MB"
    if m["reset"]:
        text += f", +{mb(m['peak_kb'] - m['before_kb'])} MB over the train"
    return text
