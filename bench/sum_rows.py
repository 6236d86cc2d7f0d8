"""Python's sum() over pulses against a loop of +=, at growing sizes."""
import vandrel

from harness import interleaved
from report import ms


def sum_rows(sizes, repeats, budget=60.0):
    """Python's sum() over n pulses against a loop of +=. sum() adds one
    pulse at a time to a growing sum; while that costs time quadratic in n,
    a size whose predicted time (four times the previous size's per
    doubling) exceeds the budget is skipped, and one whose rounds together
    would take more than a third of it is timed once."""
    pulse = vandrel.GaussianDRAG(0.0, 0.02, 1.0, 0.5, 0.0, 0.0)
    rows = [f"sum() of pulses (pulse >> d) * a against a loop of +="]
    last = None

    def loop(pulses):
        train = 0
        for p in pulses:
            train += p
        return train

    for n in sizes:
        predicted = None if last is None else last[1] * (n / last[0]) ** 2
        if predicted is not None and predicted > budget:
            rows.append(f"  {n:6d} pulses: sum() skipped, predicted {predicted:.0f} s  (target: sum <= 3x +=)")
            continue
        rounds = repeats if predicted is None or predicted * repeats <= budget / 3 else 1
        pulses = [(pulse >> 0.05 * k) * (0.5 + 0.1j) for k in range(n)]
        t = interleaved({"sum": lambda: sum(pulses), "loop": lambda: loop(pulses)}, rounds)
        last = (n, t["sum"]["s"])
        rows.append(f"  {n:6d} pulses: sum() {ms(t['sum']['s'])} ms, += loop {ms(t['loop']['s'])} ms, "
                    f"sum / loop = {t['sum']['s'] / t['loop']['s']:.1f}x  (median of {rounds}"
                    + (", target <= 3)" if n == sizes[-1] else ")"))
    return rows
