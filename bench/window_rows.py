"""1,000-sample windows and sweeps of whole trains as 200 windows, through
a warm cache, against one whole decode."""
import numpy as np

import vandrel

from baselines import window
from harness import median_seconds
from peak_memory import peak_memory
from probes import heap_in_use
from report import fmt
from workloads import TRAINS


def window_row(kind, n, args, title, target=""):
    """A 1,000-sample window of an n-pulse train against its whole decode,
    both through a warm cache; peak memory of each in a fresh process with
    a new cache."""
    train = TRAINS[kind](n)
    wc = vandrel.WaveCache(train.res)
    start_time, whole = train.whole(None, None)
    t_win, part = train.window(None, None, wc)
    assert part.tobytes() == window(start_time, whole, train.res, train.mid,
                                    train.mid + 1000 * train.res).tobytes()
    samples = len(whole)
    del whole, part
    t = median_seconds({
        "whole": lambda: vandrel.decode_envelope(train.env, wc),
        "window": lambda: train.window(None, None, wc),
    }, max(3, args.repeats // 2))
    return [
        (title.format(samples=samples), "", ""),
        ("  one whole decode, warm cache", fmt(t["whole"]), peak_memory("whole", n, kind)),
        ("  the window, warm cache", fmt(t["window"]),
         f"window / whole = {t['window'] / t['whole']:.3f}  {target}{peak_memory('window', n, kind)}"),
    ]


def sweep_rows(kind, n, args):
    """The train swept as 200 consecutive windows through a warm cache (as a
    viewer scrolls it, or a waveform memory takes it block by block) against
    one whole decode, with the windows all kept until the sweep ends (as a
    list of them) and with each dropped at once (as a stream consumes them);
    the windows put together are the whole decode, byte for byte. And what a
    sum keeps for warm windows: the heap a second train of the same shapes
    holds after its whole decode, per pulse."""
    train = TRAINS[kind](n)
    wc = vandrel.WaveCache(train.res)
    start_time, whole = vandrel.decode_envelope(train.env, wc)
    edges = start_time + train.res * np.round(np.linspace(0, len(whole), 201))

    def sweep():
        return [vandrel.decode_envelope(train.env, wc, a, b)[1] for a, b in zip(edges[:-1], edges[1:])]

    def sweep_dropped():
        for a, b in zip(edges[:-1], edges[1:]):
            vandrel.decode_envelope(train.env, wc, a, b)

    assert np.concatenate(sweep()).tobytes() == whole.tobytes(), "the sweep differs from the whole decode"
    samples = len(whole)
    del whole
    t = median_seconds({
        "whole": lambda: vandrel.decode_envelope(train.env, wc),
        "sweep": sweep,
        "dropped": sweep_dropped,
    }, max(3, args.repeats // 2))
    held = ""
    if heap_in_use() is not None:
        other = TRAINS[kind](n)
        h0 = heap_in_use()
        vandrel.decode_envelope(other.env, wc)
        held = f"index kept by the sum: {(heap_in_use() - h0) / n:.1f} bytes per pulse"
    return [
        (f"{kind} sweep of {n} pulses as 200 windows, {samples} samples", "", ""),
        ("  one whole decode, warm cache", fmt(t["whole"]), held),
        ("  200 consecutive windows, all kept, warm cache", fmt(t["sweep"]),
         f"sweep / whole = {t['sweep'] / t['whole']:.2f}  (target <= 1.5)"),
        ("  200 consecutive windows, each dropped, warm cache", fmt(t["dropped"]),
         f"sweep / whole = {t['dropped'] / t['whole']:.2f}"),
    ]


def window_rows(args):
    """Windows of S trains of growing length, then of a drive train with long
    pulses: most of its whole decode is evaluating samples, which a window
    skips outside its range."""
    sizes = (1_000, 10_000, 100_000) if args.quick else (10_000, 100_000, 1_000_000)
    rows = []
    for n in sizes:
        rows += window_row("S", n, args, f"S4 window of 1000 samples, {n} pulses, {{samples}} samples",
                           "(target <= 0.01)  " if n == sizes[-1] else "")
    rows += sweep_rows("S", sizes[-1], args)
    n = 20_000 if args.quick else 200_000
    rows += window_row("W1", n, args, f"W1 window of 1000 samples, {n} pulses 0.13 apart, {{samples}} samples",
                       "(target <= 0.01)  ")
    rows += sweep_rows("W1", n, args)
    return rows
