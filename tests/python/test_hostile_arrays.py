"""Hostile input: arrays of every dtype and memory layout given to align,
split and Custom. Each gives a defined result or a clear exception, and
what is accepted is read as NumPy converts it.
"""
import numpy as np
import pytest

import vandrel

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import INF, NAN, RES, attempt, decodable, fingerprint  # noqa: E402


def dtype_samples():
    values = [0.0, 1e-3, 2e-3, 3e-3]
    out = {}
    for code in ["?", "b", "B", "h", "H", "i", "I", "l", "L", "q", "Q", "e", "f", "d", "g",
                 "F", "D", "G", ">f8", ">f4", ">c8", ">i4", "<u2"]:
        dt = np.dtype(code)
        out[code] = np.array([0, 1, 2, 3] if dt.kind in "biu" else values, dtype=dt)
    out["object-floats"] = np.array(values, dtype=object)
    out["object-mixed"] = np.array([0.0, None, "x", 1j], dtype=object)
    out["str"] = np.array(["0", "1e-3", "x", ""])
    out["bytes"] = np.array([b"0", b"1", b"", b"z"])
    out["datetime"] = np.array([0, 1, 2, 3], dtype="datetime64[ns]")
    out["timedelta"] = np.array([0, 1, 2, 3], dtype="timedelta64[ns]")
    out["record"] = np.array([(0.0, 1), (1e-3, 2), (2e-3, 3), (3e-3, 4)], dtype=[("a", "f8"), ("b", "i4")])
    out["void"] = np.zeros(4, dtype="V8")
    out["nan-inf"] = np.array([NAN, INF, -INF, -0.0])
    return out


def layouts(a):
    """The same data in several memory layouts."""
    yield "contiguous", a
    yield "strided", np.repeat(a, 2)[::2]
    yield "reversed", a[::-1]
    yield "2-d", a.reshape(2, 2)
    yield "fortran", np.asfortranarray(np.stack([a, a]))
    yield "0-d", a[0:1].reshape(())
    yield "empty", a[:0]
    ro = a.copy()
    ro.flags.writeable = False
    yield "read-only", ro
    if a.dtype.itemsize and a.dtype.kind != "O":
        raw = np.zeros(a.nbytes + 1, np.uint8)[1:]
        unaligned = raw.view(a.dtype)
        unaligned[...] = a
        yield "unaligned", unaligned


ARRAYS = [(f"{d}-{lay}", arr) for d, a in dtype_samples().items() for lay, arr in layouts(a)]


@pytest.mark.filterwarnings("ignore::numpy.exceptions.ComplexWarning")
@pytest.mark.parametrize("arr", [a for _, a in ARRAYS], ids=[i for i, _ in ARRAYS])
def test_array_arguments_of_every_dtype_and_layout(arr):
    g = vandrel.Gaussian(0.001, 0.0001, 1.0)
    seq = g + (g >> 4e-3)
    before = (vandrel.serialization(g), vandrel.serialization(seq))
    n = max(arr.size, 1)
    wc = vandrel.WaveCache(RES)
    results = [
        attempt(vandrel.align, g, arr),
        attempt(vandrel.align, seq, arr),
        attempt(vandrel.align, g, np.zeros(n), arr),
        attempt(vandrel.align, g, np.zeros(arr.shape), arr),
        attempt(vandrel.split, seq, arr, arr),
        attempt(vandrel.split, seq, np.zeros(arr.shape), arr),
    ]
    results.append(attempt(vandrel.Custom, 0.0, 1e-5, arr))
    for r in results:
        for env in (r if isinstance(r, list) else [r]):
            if isinstance(env, vandrel.AbstractEnvelope):
                assert vandrel.deserialization(vandrel.serialization(env)) is not None
                if decodable(env):
                    attempt(vandrel.decode_envelope, env, wc, -1e-3, 1e-2)
    assert (vandrel.serialization(g), vandrel.serialization(seq)) == before

    # The shifts are the array's values converted to float64 (in the array's
    # own memory order, as NumPy converts it) and read in C order; what is not
    # C-contiguous after the conversion is refused.
    shifts = results[0]
    try:
        converted = arr if arr.dtype == np.float64 else arr.astype(np.float64, order="K")
    except (TypeError, ValueError):
        assert isinstance(shifts, TypeError), shifts
        return
    if not converted.flags.c_contiguous:
        assert isinstance(shifts, RuntimeError) and "c contiguous" in str(shifts)
    else:
        expected = converted.ravel()
        assert fingerprint(shifts) == fingerprint(vandrel.align(g, expected))


def test_custom_samples_match_for_every_numeric_layout():
    wc = vandrel.WaveCache(RES)
    ref = vandrel.decode_envelope(vandrel.Custom(0.0, 1e-5, np.array([1.0, 2.0, -3.0, 4.0], np.float32)), wc)[1]
    for code in ["b", "h", "i", "q", "f", "d", "e", "g", ">f8", ">i4"]:
        base = np.array([1, 2, -3, 4], dtype=code)
        for lay, arr in layouts(base):
            if arr.ndim != 1 or arr.size != 4 or lay == "reversed":
                continue
            got = attempt(vandrel.Custom, 0.0, 1e-5, arr)
            if isinstance(got, RuntimeError):
                assert "contiguous" in str(got) and not arr.flags.c_contiguous
                continue
            assert np.array_equal(vandrel.decode_envelope(got, wc)[1], ref), (code, lay)
