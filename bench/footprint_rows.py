"""What W1's align + mix train costs to hold: bytes per pulse of a train
built in a fresh child, and a large train built and decoded once there."""
import vandrel

from harness import median_of, run_child
from probes import heap_in_use, measured_into, peak_rss_bytes, rss_bytes
from report import mb, ms
from workloads import DriveTrain


def child_footprint(spec):
    """Builds W1's align + mix train of n pulses once, then optionally
    decodes it once with a fresh cache; reports time, RSS growth and heap
    growth of the build, and the peak RSS."""
    work = DriveTrain(spec["n"])
    heap0, rss0 = heap_in_use(), rss_bytes()
    report = {"rss_before": rss0}
    env = measured_into(report, "build", work.build)
    heap1, rss1 = heap_in_use(), rss_bytes()
    report["tree_rss"] = rss1 - rss0
    report["tree_heap"] = None if heap0 is None else heap1 - heap0
    if spec.get("decode"):
        cache = vandrel.WaveCache(work.res)
        result = measured_into(report, "decode", lambda: vandrel.decode_envelope(env, cache))
        report["samples"] = len(result[1])
    report["peak_rss"] = peak_rss_bytes()
    return report


def footprint_rows(n_small, n_large, repeats):
    """W1's align + mix train of n_small pulses (build footprint) and of
    n_large pulses (build, footprint, decode, peak RSS), each in fresh
    children, median over the children."""
    rows = []
    small = [run_child({"mode": "footprint", "n": n_small}) for _ in range(repeats)]
    rss, heap = median_of(small, "tree_rss"), median_of(small, "tree_heap")
    rows.append(f"W1 train of {n_small} pulses, built in a fresh child (median of {repeats})")
    rows.append(f"  bytes per pulse, RSS growth over the build {rss / n_small:9.0f}  (target <= 256)")
    if heap is not None:
        rows.append(f"  bytes per pulse, C heap in use            {heap / n_small:9.0f}")
    large = [run_child({"mode": "footprint", "n": n_large, "decode": True}) for _ in range(repeats)]
    samples = large[0]["samples"]
    rows.append(f"W1 train of {n_large} pulses, {samples} samples, built and decoded once in a fresh child "
                f"(median of {repeats})")
    rows.append(f"  build: align + mix                {ms(median_of(large, 'build_s'))} ms  (target <= 300)")
    rows.append(f"  bytes per pulse, RSS growth        {median_of(large, 'tree_rss') / n_large:9.0f}")
    if heap is not None:
        rows.append(f"  bytes per pulse, C heap in use     {median_of(large, 'tree_heap') / n_large:9.0f}")
    rows.append(f"  decode, cold cache                {ms(median_of(large, 'decode_s'))} ms")
    rows.append(f"  CPU time (user + system), build + decode {ms(median_of(large, 'build_cpu')).strip()} "
                f"+ {ms(median_of(large, 'decode_cpu')).strip()} ms")
    rows.append(f"  page faults, build + decode       {median_of(large, 'build_faults'):9.0f} "
                f"+ {median_of(large, 'decode_faults'):.0f}")
    rows.append(f"  peak RSS                          {mb(median_of(large, 'peak_rss')):>12} "
                f"(from {mb(median_of(large, 'rss_before'))} before the build)")
    return rows
