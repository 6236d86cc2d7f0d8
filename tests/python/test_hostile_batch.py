"""Hostile and degenerate input to align and split: the empty sum, and
blocks that are unsorted, repeated, overlapping, reversed, not numbers
or inside pieces. Every case gives a defined result or a clear exception
and leaves the envelope as it was.
"""
import numpy as np
import pytest

import vandrel

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import INF, NAN, RES, attempt, fingerprint, probes  # noqa: E402


# --- the empty sum ---------------------------------------------------------

def test_empty_sum():
    g = vandrel.Gaussian(0.001, 0.0001, 1.0)
    empty = vandrel.align(g, [])
    wc = vandrel.WaveCache(RES)
    out = {k: attempt(p) for k, p in probes(empty, wc).items()}
    assert isinstance(out["decode"], RuntimeError)
    assert isinstance(out["start"], RuntimeError)
    assert repr(empty + g) == "EnvSum(Gaussian)"
    assert vandrel.split(empty, [], []) == []
    assert [repr(b) for b in vandrel.split(empty, [0.0, 1.0], [1.0, 2.0])] == ["EnvSum(Rect)"] * 2
    assert isinstance(attempt(vandrel.split, empty, [0.0], [1.0]), RuntimeError)


# --- split -----------------------------------------------------------------

@pytest.fixture
def pulses():
    a = vandrel.Rect(0.0, 1e-3, 1.0)
    b = vandrel.Rect(1.2e-3, 8e-4, 0.5)
    c = vandrel.GaussianDRAG(3.5e-3, 1e-4, 1.0, 0.1, 20.0, 0.0)
    return a, b, c


@pytest.mark.parametrize("starts, ends", [
    ([5e-3, 0.0], [1e-2, 5e-3]),                    # unsorted
    ([0.0, 0.0], [1e-2, 1e-2]),                     # the same block twice
    ([0.0, 1e-3], [2.5e-3, 5e-3]),                  # overlapping
    ([0.0, 2e-3, 1e-3], [1e-3, 5e-3, 2e-3]),        # unsorted, touching
    ([5e-3, 0.0], [0.0, 5e-3]),                     # a block that ends before it starts
    ([NAN, 0.0], [NAN, 5e-3]),
    ([0.0, 0.0], [NAN, NAN]),
    ([-INF, INF], [INF, -INF]),
    ([-INF], [INF]),
    ([NAN], [NAN]),
    ([], []),
    ([0.0] * 1000, [5e-3] * 1000),
    ([1e-3, 2e-3], [1.1e-3, 2.1e-3]),                # edges inside pieces
])
def test_split_with_odd_blocks(pulses, starts, ends):
    a, b, c = pulses
    env = a + b + c
    before = vandrel.serialization(env)
    out = attempt(vandrel.split, env, np.array(starts), np.array(ends))
    assert vandrel.serialization(env) == before
    if isinstance(out, BaseException):
        if any(np.isnan(starts)) or any(np.isnan(ends)):
            assert (type(out), str(out)) == (ValueError, "Block edges must not be NaN.")
        else:
            assert isinstance(out, RuntimeError)
        return
    assert len(out) == len(starts)
    wc = vandrel.WaveCache(RES)
    for block in out[:3]:
        assert block.is_complex()
        attempt(vandrel.decode_envelope, block, wc)
    assert fingerprint(out) == fingerprint(vandrel.split(env, np.array(starts), np.array(ends)))
