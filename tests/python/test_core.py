"""Module surface, WaveCache, decoding and the Gaussian: the foundation."""
import copy
import math
import sys

import numpy as np
import pytest

import vandrel
from testkit.catalogue import ROWS


def decode(env, wc, *window):
    return vandrel.decode_envelope(env, wc, *window)


class TestModule:
    def test_public_names_in_registration_order(self):
        names = [n for n in vars(vandrel) if not n.startswith("_")]
        assert names == (["WaveCache", "AbstractEnvelope", "Envelope"] + [row.name for row in ROWS]
                         + ["decode_envelope", "serialization", "deserialization", "align",
                            "split", "mix"])
        assert vandrel.__doc__

    @pytest.mark.parametrize("name", ["AbstractEnvelope", "Envelope"]
                             + [row.name for row in ROWS if not row.constructible])
    def test_classes_without_constructor(self, name):
        with pytest.raises(TypeError):
            getattr(vandrel, name)()

    def test_arguments_are_required_and_named(self):
        a = vandrel.Gaussian(0.0, 1.0, 0.5)
        b = vandrel.Gaussian(t0=0.0, w=1.0, amp=0.5)
        wc = vandrel.WaveCache(0.1)
        assert np.array_equal(decode(a, wc)[1], decode(b, wc)[1])
        with pytest.raises(TypeError):
            vandrel.Gaussian(0.0, 1.0)

    def test_docstrings(self):
        assert vandrel.WaveCache.__doc__ == (
            "Cache for waveforms. The same envelope might yield both real and complex wave "
            "data which will be cached separately.")
        assert "zero-copy view of the internal buffer" in vandrel.decode_envelope.__doc__

    def test_none_is_refused_everywhere(self):
        g = vandrel.Gaussian(0.0, 1.0, 1.0)
        wc = vandrel.WaveCache(0.1)
        for call in (lambda: g + None, lambda: None + g, lambda: decode(None, wc),
                     lambda: decode(g, None), lambda: vandrel.serialization(None)):
            with pytest.raises(TypeError):
                call()
        g += g  # still usable afterwards
        with pytest.raises(TypeError):
            g += None


class TestWaveCache:
    @pytest.mark.parametrize("res, message", [
        (0.0, "WaveCache resolution must be positive."),
        (-1.0, "WaveCache resolution must be positive."),
        (float("nan"), "WaveCache resolution must be positive."),
        (5e-6, "WaveCache resolution is too small."),
    ])
    def test_bad_resolution(self, res, message):
        with pytest.raises(ValueError, match=f"^{message}$".replace(".", r"\.")):
            vandrel.WaveCache(res)

    def test_repr_of_new_and_used_cache(self):
        wc = vandrel.WaveCache(0.0001)
        assert wc.resolution() == 0.0001
        assert repr(wc) == "resolution: 0.0001\n\nreal_cache:\n\ncomplex_cache:\n"
        wc = vandrel.WaveCache(1e-5)
        decode(vandrel.Gaussian(0.001, 0.0001, 1.0), wc)
        assert repr(wc) == ("resolution: 1e-05\n\nreal_cache:\n  Gaussian:\n    0:\n      [10 ]\n"
                            "\ncomplex_cache:\n")

    def test_reuse_and_separate_entries(self):
        wc = vandrel.WaveCache(1e-4)
        decode(vandrel.Gaussian(0.001, 0.0001, 1.0), wc)
        before = repr(wc)
        # same shape again, another amplitude, a whole number of steps away
        decode(vandrel.Gaussian(0.001, 0.0001, 1.0), wc)
        decode(vandrel.Gaussian(0.001, 0.0001, 0.3), wc)
        decode(vandrel.Gaussian(0.0015, 0.0001, 1.0), wc)
        assert repr(wc) == before
        # a start 3 quanta off the grid: a new offset entry
        decode(vandrel.Gaussian(0.00103, 0.0001, 1.0), wc)
        assert "    3:\n" in repr(wc)
        # the same envelope sampled as COMPLEX is cached apart
        decode(vandrel.Gaussian(0.001, 0.0001, 1.0) * 1j, wc)
        assert repr(wc).split("complex_cache:\n")[1].startswith("  Gaussian:")

    def test_negative_offsets(self):
        wc = vandrel.WaveCache(1e-4)
        t, w = decode(vandrel.Gaussian(-0.00107 + 0.0003, 0.0001, 1.0), wc)  # start -0.00107
        assert "    -7:\n" in repr(wc)
        assert t >= -0.00107
        assert t == pytest.approx(-10e-4)


class TestGaussian:
    def test_geometry(self):
        g = vandrel.Gaussian(0.0, 1.0, 0.5)
        assert (g.start(), g.end(), g.duration() if hasattr(g, "duration") else 6.0) == (-3.0, 3.0, 6.0)
        assert not g.is_complex()
        assert repr(g) == "Gaussian" == str(g)

    def test_powers_of_two(self):
        t, w = decode(vandrel.Gaussian(0.0, 1.0, 1.0), vandrel.WaveCache(1.0))
        assert t == -3.0 and w.dtype == np.float32
        expected = np.array([2.0**-36, 2.0**-16, 2.0**-4, 1, 2.0**-4, 2.0**-16, 2.0**-36, 2.0**-64],
                            np.float32)
        assert np.array_equal(w, expected)

    def test_complex_samples_have_zero_imaginary_part(self):
        t, w = decode(vandrel.Gaussian(0.0, 1.0, 1.0) * (1 + 0j), vandrel.WaveCache(1.0))
        assert w.dtype == np.complex64
        assert np.all(w.imag == 0) and not np.any(np.signbit(w.imag))
        assert w.real[3] == 1.0

    def test_matches_formula_with_offset(self):
        # start 0.00003 on a 1e-4 grid: sample 0 lies 3 quanta before the start
        g = vandrel.Gaussian(0.00033, 0.0001, 2.0)
        t, w = decode(g, vandrel.WaveCache(1e-4))
        sigma = 0.0001 / math.sqrt(math.log(2.0) * 8.0)
        c = 0.0001 * 3.0 + 3e-5
        ref = np.array([math.exp(-((i * 1e-4 - c) ** 2) / ((sigma + sigma) * sigma))
                        for i in range(len(w))], np.float32) * np.float32(2.0)
        assert t == 0.0 and len(w) == 8
        assert np.array_equal(w, ref)

    def test_widths_quantised_share_entry(self):
        wc = vandrel.WaveCache(0.1)
        # both start exactly at 0, so only the widths differ
        a = decode(vandrel.Gaussian(1.0 * 3.0, 1.0, 1.0), wc)[1]
        b = decode(vandrel.Gaussian(1.000004 * 3.0, 1.000004, 1.0), wc)[1]
        assert np.array_equal(a, b)
        assert repr(wc).count("[100000 ]") == 1

    def test_copy(self):
        g = vandrel.Gaussian(0.5, 0.1, 0.25)
        for c in (g.copy(), copy.copy(g)):
            assert c is not g and type(c) is vandrel.Gaussian
            assert (c.start(), c.end(), repr(c)) == (g.start(), g.end(), repr(g))

    def test_amplitude_is_single_precision(self):
        t, w = decode(vandrel.Gaussian(0.0, 1.0, 0.1), vandrel.WaveCache(1.0))
        assert w[3] == np.float32(0.1)

    def test_negative_width_cannot_be_sampled(self):
        with pytest.raises(ValueError):
            decode(vandrel.Gaussian(0.0, -1.0, 1.0), vandrel.WaveCache(1.0))


class TestDecoding:
    @pytest.fixture
    def g(self):
        return vandrel.Gaussian(0.001, 0.0001, 1.0)

    def test_whole_wave(self, g):
        wc = vandrel.WaveCache(1e-4)
        t, w = decode(g, wc)
        assert t == 7 * 1e-4 and len(w) == 8

    def test_window_example(self, g):
        wc = vandrel.WaveCache(1e-4)
        full = decode(g, wc)[1]
        t, w = decode(g, wc, 0.0005, 0.0012)
        assert t == 0.0005 and len(w) == 7
        assert np.array_equal(w, np.concatenate([[0, 0], full[:5]]).astype(np.float32))

    @pytest.mark.parametrize("start, end, n_front_zeros, first, count", [
        (0.0, 0.002, 7, 0, 20),       # larger on both sides: pads both
        (0.0009, 0.0012, 0, 2, 3),    # inside: cuts both
        (0.0014, 0.0016, 0, 7, 2),    # starts on the last sample, pads the back
        (0.0009, 0.0009, 0, 2, 0),    # empty window on the grid
    ])
    def test_windows(self, g, start, end, n_front_zeros, first, count):
        wc = vandrel.WaveCache(1e-4)
        full = decode(g, wc)[1]
        t, w = decode(g, wc, start, end)
        assert len(w) == count and t == pytest.approx(start)
        assert np.all(w[:n_front_zeros] == 0)
        body = w[n_front_zeros:n_front_zeros + len(full) - first]
        assert np.array_equal(body, full[first:first + len(body)])

    @pytest.mark.parametrize("start, end, message", [
        (0.0016, 0.002, "Input start > env.end()!"),
        (0.0, 0.0005, "Input end < env.start()!"),
        (0.0007, 0.0007, "Input end < env.start()!"),
    ])
    def test_window_errors(self, g, start, end, message):
        with pytest.raises(RuntimeError, match=message.replace("(", r"\(").replace(")", r"\)")):
            decode(g, vandrel.WaveCache(1e-4), start, end)

    def test_end_at_start_gives_empty_wave_and_end_before_start_raises(self, g):
        t, w = decode(g, vandrel.WaveCache(1e-4), 0.0012, 0.0012)
        assert len(w) == 0 and t == pytest.approx(0.0012)
        with pytest.raises(ValueError, match="^Decode window end lies before its start.$"):
            decode(g, vandrel.WaveCache(1e-4), 0.0012, 0.0009)
        # The start and end errors come first.
        with pytest.raises(RuntimeError, match="start > env.end"):
            decode(g, vandrel.WaveCache(1e-4), 0.005, 0.0009)
        with pytest.raises(RuntimeError, match="end < env.start"):
            decode(g, vandrel.WaveCache(1e-4), 0.0009, 0.0005)

    def test_array_ownership(self, g):
        wc = vandrel.WaveCache(1e-4)
        t, w = decode(g, wc)
        assert w.flags.c_contiguous and w.flags.writeable and not w.flags.owndata
        w[:] = 99
        assert decode(g, wc)[1][3] == 1.0  # the cache was not written through
        view = w[2:5]
        del w, wc, g
        import gc
        gc.collect()
        assert np.all(view == 99)

    def test_sum_root_is_zero_copy_and_complex_dtype(self, g):
        wc = vandrel.WaveCache(1e-4)
        t, w = decode(g * 1j + g, wc)
        assert w.dtype == np.complex64 and w.strides == (8,)
