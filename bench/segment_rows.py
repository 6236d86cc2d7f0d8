"""split of long S trains into 1,000 blocks, and segmented rendering (split,
then each block decoded in its window) against one whole decode, with the
peak memory of each in a fresh process."""
import vandrel

from baselines import window
from harness import median_seconds
from peak_memory import peak_memory
from report import fmt
from workloads import SegmentTrain


def segment_rows(args):
    """split of long trains into 1,000 blocks, and segmented rendering (split,
    then each block decoded on its own) against one whole decode."""
    small, large = (10_000, 100_000) if args.quick else (100_000, 1_000_000)
    rounds = max(3, args.repeats // 2)
    rows = []

    s_small = SegmentTrain(small)
    starts, ends = s_small.blocks(1000)
    # Reversed, the same blocks are no longer in time order: split tests
    # every piece against every block, as for overlapping blocks.
    r_starts, r_ends = starts[::-1].copy(), ends[::-1].copy()
    t = median_seconds({
        "search": lambda: s_small.split(starts, ends),
        "scan": lambda: s_small.split(r_starts, r_ends),
    }, args.repeats)
    rows += [
        (f"S1 split, {small} pulses into 1000 blocks", "", ""),
        ("  blocks in time order: binary search", fmt(t["search"]), peak_memory("split", small)),
        ("  the same blocks reversed: every block tested", fmt(t["scan"]),
         f"scan / search = {t['scan'] / t['search']:.0f}x"),
    ]
    del s_small

    s_large = SegmentTrain(large)
    starts, ends = s_large.blocks(1000)
    # The segments are the whole decode, byte for byte.
    start_time, whole = s_large.whole(starts, ends)
    wc = vandrel.WaveCache(s_large.res)
    for block, a, b in zip(s_large.split(starts, ends), starts, ends):
        part = vandrel.decode_envelope(block, wc, a, b)[1]
        assert part.tobytes() == window(start_time, whole, s_large.res, a, b).tobytes(), \
            f"the segment [{a}, {b}) differs from the whole decode"
    samples = len(whole)
    del whole, wc

    split = median_seconds({"split": lambda: s_large.split(starts, ends)}, args.repeats)["split"]
    rows += [
        (f"S2 split, {large} pulses into 1000 blocks", "", ""),
        ("  blocks in time order: binary search", fmt(split),
         ("" if args.quick else "(target <= 200 ms)  ") + peak_memory("split", large)),
    ]
    t = median_seconds({
        "whole": lambda: s_large.whole(starts, ends),
        "segments": lambda: s_large.segments(starts, ends),
    }, rounds)
    rows += [
        (f"S3 segments, {large} GaussianDRAG, {samples} samples", "", ""),
        ("  one whole decode", fmt(t["whole"]), peak_memory("whole", large)),
        ("  split + 1000 blocks decoded in their windows", fmt(t["segments"]),
         f"segments / whole = {t['segments'] / t['whole']:.2f}  (target <= 1.5)  "
         f"{peak_memory('segments', large)}"),
    ]
    return rows
