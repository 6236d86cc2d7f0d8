"""Batch operations: align, split and mix over pulse trains."""
import math

import numpy as np
import pytest

import vandrel

CONTIGUITY = "NDArray must be c contiguous. Warp the NDArray with np.ascontiguousarray"
SHIFTS = [0.0, 1e-3, 2.5e-3]


@pytest.fixture
def g():
    return vandrel.Gaussian(0.0, 2e-4, 0.5)


@pytest.fixture
def h():
    return vandrel.Gaussian(5e-4, 1e-4, -0.25)


def decoded(env, wc):
    start, wave = vandrel.decode_envelope(env, wc)
    return start, wave.copy()


def assert_same_decode(a, b, wc):
    sa, wa = decoded(a, wc)
    sb, wb = decoded(b, wc)
    assert sa == sb
    assert wa.dtype == wb.dtype
    np.testing.assert_array_equal(wa, wb)


class TestAlign:
    @pytest.mark.parametrize("amps", [None, [1.0, 0.5, -1.0], [1 + 0j, 0.5j, -1 + 2j]],
                             ids=["shift", "real", "complex"])
    def test_train_matches_operator_train(self, g, h, wc, amps):
        for env, pieces in ((g, [g]), (g + h, [g, h]), (g * 2.0, [g * 2.0])):
            if amps is None:
                aligned = vandrel.align(env, SHIFTS)
                expected = sum(p >> d for p in pieces for d in SHIFTS)
            else:
                aligned = vandrel.align(env, SHIFTS, amps)
                expected = sum((p >> d) * a for p in pieces for d, a in zip(SHIFTS, amps))
            assert type(aligned) is vandrel.EnvSum
            assert repr(aligned) == repr(expected)
            assert_same_decode(aligned, expected, wc)

    def test_sum_is_grouped_by_child(self, g, h):
        aligned = vandrel.align(g + h * 2.0, [0.0, 1e-3, 2e-3])
        assert repr(aligned) == ("EnvSum(" + ", ".join(["EnvShift(Gaussian)"] * 3
                                                      + ["EnvProd(EnvShift(Gaussian))"] * 3) + ")")

    def test_single_and_empty_shifts(self, g):
        one = vandrel.align(g, [0.0])
        assert type(one) is vandrel.EnvSum
        assert repr(one) == f"EnvSum({g >> 0.0!r})"
        empty = vandrel.align(g, [])
        assert repr(empty) == "EnvSum()"
        assert not empty.is_complex()
        assert repr(empty.copy()) == repr(empty * 2.0) == repr(empty >> 1.0) == "EnvSum()"
        with pytest.raises(RuntimeError):
            empty.start()

    @pytest.mark.parametrize("dt, amp", [([0.0, 1.0], [1.0]), ([], [1.0]),
                                         ([0.0, 1.0], [1j]), ([0.0], [])])
    def test_length_mismatch(self, g, h, dt, amp):
        for env in (g, g + h):
            with pytest.raises(RuntimeError, match=r"^dt and amp must have the same size\.$"):
                vandrel.align(env, dt, amp)

    @pytest.mark.parametrize("amp", [
        np.array([1j, 2j], np.complex64), [1j, 2j], np.array([1j, 2j]), (1.0, 2j),
        np.array([1j, 2j], np.clongdouble)])
    @pytest.mark.parametrize("dt", [[0.0, 1e-3], np.array([0.0, 1e-3]),
                                    np.array([0.0, 1e-3], np.float32)])
    def test_complex_amplitudes_keep_imaginary_part(self, g, wc, dt, amp):
        aligned = vandrel.align(g, dt, amp)
        assert aligned.is_complex()
        expected = sum((g >> d) * complex(a)
                       for d, a in zip(np.asarray(dt, np.float64), np.asarray(amp)))
        assert_same_decode(aligned, expected, wc)

    @pytest.mark.parametrize("amp", [[1.0, -2.0], [1, 2], np.array([1.0, -2.0]),
                                     np.array([1.0, -2.0], np.float32), np.array([1, 0], bool)])
    @pytest.mark.parametrize("dt", [[0.0, 1e-3], np.array([0.0, 1e-3])])
    def test_real_amplitudes_stay_real(self, g, wc, dt, amp):
        aligned = vandrel.align(g, dt, amp)
        assert not aligned.is_complex()
        expected = sum((g >> d) * float(a) for d, a in zip(np.asarray(dt), np.asarray(amp)))
        assert_same_decode(aligned, expected, wc)

    def test_array_shapes_are_read_flat(self, g, wc):
        grid = np.arange(6, dtype=np.float64).reshape(2, 3) * 1e-3
        assert_same_decode(vandrel.align(g, grid), vandrel.align(g, list(grid.ravel())), wc)
        assert repr(vandrel.align(g, np.array(1e-3))) == f"EnvSum({g >> 1e-3!r})"
        amps = np.array([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]], np.float32)
        assert_same_decode(vandrel.align(g, grid, amps),
                           sum((g >> d) * float(a) for d, a in zip(grid.ravel(), amps.ravel())),
                           wc)

    def test_non_contiguous_arrays_of_exact_dtype_are_refused(self, g, wc):
        dt = np.arange(8, dtype=np.float64) * 1e-3
        amp = np.ones(8, np.float32)
        camp = np.ones(8, np.complex64)
        for args in ((dt[::2],), (dt[::2], amp[:4]), (dt[:4], amp[::2]), (dt[:4], camp[::2]),
                     (dt.reshape(2, 4).T,)):
            with pytest.raises(RuntimeError) as err:
                vandrel.align(g, *args)
            assert str(err.value) == CONTIGUITY
        # Anything that needs converting becomes a fresh contiguous array first.
        assert_same_decode(vandrel.align(g, list(dt[::2])), vandrel.align(g, dt[::2].copy()), wc)
        narrow = dt.astype(np.float32)[::2]
        assert_same_decode(vandrel.align(g, narrow, amp.astype(np.float64)[::2]),
                           vandrel.align(g, narrow.copy(), amp[:4]), wc)
        assert_same_decode(vandrel.align(g, dt[:4], camp.astype(np.complex128)[::2]),
                           vandrel.align(g, dt[:4], camp[:4]), wc)

    def test_none_and_bad_arguments(self, g):
        with pytest.raises(TypeError):
            vandrel.align(None, [0.0])
        with pytest.raises(TypeError):
            vandrel.align(g, ["a"])
        with pytest.raises(TypeError):
            vandrel.align(g, [0.0], ["a"])

    def test_registration(self):
        doc = vandrel.align.__doc__
        for text in ("FAST aligning the envelope to the given time shifts.",
                     "FAST aligning the envelope to the given time shifts and real amplitudes.",
                     "FAST aligning the envelope to the given time shifts and complex amplitudes."):
            assert text in doc
        assert doc.index("real amplitudes") < doc.index("complex amplitudes")
        assert "float32" in doc and "complex64" in doc
        g = vandrel.Gaussian(0.0, 1e-4, 1.0)
        vandrel.align(env=g, dt=[0.0], amp=[1.0])


def span(env):
    return env.start(), env.end()


class TestSplit:
    @pytest.fixture
    def pulses(self):
        return (vandrel.Rect(0.0, 10.0, 1.0), vandrel.Rect(12.0, 8.0, 1.0),
                vandrel.Rect(30.0, 10.0, 1.0))

    def test_pieces_go_to_their_blocks(self, pulses):
        a, b, c = pulses
        blocks = vandrel.split(a + b + c, [0.0, 25.0], [25.0, 50.0])
        assert [type(x) for x in blocks] == [vandrel.EnvSum, vandrel.EnvSum]
        assert [repr(x) for x in blocks] == ["EnvSum(Rect, Rect)", "EnvSum(Rect)"]
        assert [span(x) for x in blocks] == [(0.0, 20.0), (30.0, 40.0)]

    @pytest.mark.parametrize("starts, ends, message", [
        ([0.0, 15.0], [15.0, 50.0],
         "Block can not cover the envelope! Block edge falls in env duration."),
        ([0.0, 45.0], [25.0, 50.0], "There is env not in any block!"),
        ([], [], "There is env not in any block!"),
        ([0.0, 1.0], [1.0], "starts and ends must have the same size."),
        ([1.0], [50.0], "Block can not cover the envelope!"),
        ([0.0], [35.0], "Block can not cover the envelope!"),
        # b is cut by the second block before c, which fits nowhere, is reached.
        ([0.0, 15.0], [11.0, 25.0],
         "Block can not cover the envelope! Block edge falls in env duration."),
    ])
    def test_errors(self, pulses, starts, ends, message):
        s = pulses[0] + pulses[1] + pulses[2]
        with pytest.raises(RuntimeError) as err:
            vandrel.split(s, starts, ends)
        assert str(err.value) == message
        assert repr(s) == "EnvSum(Rect, Rect, Rect)"

    def test_single_block_returns_env_itself(self, g, pulses):
        s = sum(pulses)
        assert vandrel.split(s, [0.0], [40.0])[0] is s
        assert vandrel.split(g, [g.start()], [g.end()])[0] is g

    def test_edges_and_overlaps(self, pulses):
        a, _, c = pulses
        touching = vandrel.Rect(10.0, 2.0, 1.0)
        blocks = vandrel.split(a + touching, [0.0, 10.0], [10.0, 12.0])
        assert [span(x) for x in blocks] == [(0.0, 10.0), (10.0, 12.0)]
        blocks = vandrel.split(a + c, [0.0, 0.0], [20.0, 45.0])
        assert [repr(x) for x in blocks] == ["EnvSum(Rect)", "EnvSum(Rect, Rect)"]
        assert [span(x) for x in blocks] == [(0.0, 10.0), (0.0, 40.0)]

    def test_empty_block_gets_placeholder(self, pulses):
        a = pulses[0]
        for env in (a, a + pulses[1]):
            blocks = vandrel.split(env, [0.0, 30.0], [25.0, 50.0])
            assert span(blocks[0]) == span(env)
            assert repr(blocks[1]) == "EnvSum(Rect)"
            assert span(blocks[1]) == (30.0, 30.0)
            assert not blocks[1].is_complex()
        _, wave = vandrel.decode_envelope(blocks[1], vandrel.WaveCache(0.5))
        assert wave.dtype == np.float32
        np.testing.assert_array_equal(wave, [0.0, 0.0])

    def test_blocks_of_complex_env_are_complex(self, pulses, wc):
        a, b, c = pulses
        blocks = vandrel.split(a * 1j + b + c, [0.0, 25.0, 60.0], [25.0, 50.0, 70.0])
        assert all(x.is_complex() for x in blocks)
        # A block that already holds a complex piece is left as it is.
        assert repr(blocks[0]) == "EnvSum(EnvProd(Rect), Rect)"
        assert repr(blocks[1]) == repr(blocks[2]) == "EnvSum(EnvProd(Rect))"
        assert span(blocks[2]) == (60.0, 60.0)
        cache = vandrel.WaveCache(0.5)
        _, wave = vandrel.decode_envelope(blocks[1], cache)
        _, real = vandrel.decode_envelope(c, cache)
        assert wave.dtype == np.complex64
        np.testing.assert_array_equal(wave.real, real)
        np.testing.assert_array_equal(wave.imag, 0.0)

    def test_empty_sum(self, g):
        empty = vandrel.align(g, [])
        with pytest.raises(RuntimeError):
            vandrel.split(empty, [0.0], [1.0])
        assert vandrel.split(empty, [], []) == []
        blocks = vandrel.split(empty, [0.0, 5.0], [5.0, 10.0])
        assert [repr(x) for x in blocks] == ["EnvSum(Rect)"] * 2
        assert [span(x) for x in blocks] == [(0.0, 0.0), (5.0, 5.0)]

    def test_input_conversion(self, pulses):
        s = sum(pulses)
        starts = np.array([0.0, 99.0, 25.0, 99.0])
        with pytest.raises(RuntimeError) as err:
            vandrel.split(s, starts[::2], [25.0, 50.0])
        assert str(err.value) == CONTIGUITY
        with pytest.raises(RuntimeError) as err:
            vandrel.split(s, [0.0, 25.0], np.array([25.0, 0.0, 50.0])[::2])
        assert str(err.value) == CONTIGUITY
        blocks = vandrel.split(s, np.array([[0.0, 25.0]]), np.array([25, 50], np.int32))
        assert [span(x) for x in blocks] == [(0.0, 20.0), (30.0, 40.0)]
        with pytest.raises(TypeError):
            vandrel.split(None, [0.0], [1.0])
        assert vandrel.split.__doc__.count("Split env according to starts and ends.") == 1


CUT = "Block can not cover the envelope! Block edge falls in env duration."
UNPLACED = "There is env not in any block!"
NAN_EDGE = "Block edges must not be NaN."
NAN, INF = float("nan"), float("inf")


def split_by_scan(pieces, starts, ends):
    """What split does for two or more blocks, written as the plain scan of
    every block for every piece: the pieces of each block, or the first
    error. A NaN edge is refused before any piece is placed."""
    if any(math.isnan(v) for v in list(starts) + list(ends)):
        return NAN_EDGE
    blocks = [[] for _ in starts]
    for p in pieces:
        if not blocks:
            return UNPLACED
        ps, pe = p.start(), p.end()
        placed = False
        for i, (s, e) in enumerate(zip(starts, ends)):
            if ps >= s and pe <= e:
                blocks[i].append(p)
                placed = True
            elif (s > ps and pe > s) or (e > ps and pe > e):
                return CUT
        if not placed:
            return UNPLACED
    return blocks


def empty_sum():
    return vandrel.align(vandrel.Rect(0.0, 1.0, 1.0), [])


def sum_of(pieces):
    """The EnvSum of exactly these pieces, even of one."""
    env = empty_sum()
    for p in pieces:
        env += p
    return env


def expected_blocks(env, blocks, starts):
    """The envelopes split returns for the given pieces per block."""
    out = []
    for held, start in zip(blocks, starts):
        block = sum_of(held or [vandrel.Rect(start, 0.0, 0.0)])
        if env.is_complex() and not block.is_complex():
            block = block * complex(1.0, 0.0)
        out.append(block)
    return out


class TestSplitAgainstScan:
    """split searches blocks given in time order and scans any others; both
    must give what the scan gives, pieces and first error alike."""

    @staticmethod
    def random_case(rng, ordered):
        n = int(rng.choice([0, 2, 2, 3, 4, 6]))
        if ordered:
            # Few distinct values: touching blocks, blocks of zero length and
            # pieces on edges are common.
            edges = np.sort(rng.integers(0, 8, 2 * n).astype(float))
            if n and rng.random() < 0.1:
                edges[0] = -INF
            if n and rng.random() < 0.1:
                edges[-1] = INF
            starts, ends = edges[0::2], edges[1::2]
        else:
            values = np.array([0.0, 1.0, 2.5, 3.0, 4.0, 5.5, 6.0, NAN])
            starts, ends = rng.choice(values, n), rng.choice(values, n)
        count = int(rng.integers(0, 6))
        # Half of the pieces start on an edge.
        t0 = np.where(rng.random(count) < 0.5, rng.choice(np.append(starts, ends), count) if n else 0.0,
                      rng.integers(-2, 16, count) / 2)
        tlen = rng.choice([0.0, 0.0, 0.0, 0.5, 1.0, 2.0, 3.0, -1.0], count)
        t0[rng.random(count) < 0.03] = NAN
        t0[rng.random(count) < 0.03] = -INF
        tlen[rng.random(count) < 0.03] = NAN
        tlen[rng.random(count) < 0.03] = INF
        pieces = [vandrel.Rect(float(a), float(b), float(k + 1))
                  for k, (a, b) in enumerate(zip(t0, tlen))]
        pieces = [p * 1j if rng.random() < 0.1 else p for p in pieces]
        if len(pieces) > 1 and rng.random() < 0.1:
            pieces.append(pieces[0])                 # one piece held twice
        if len(pieces) == 1 and rng.random() < 0.5:
            env = pieces[0]                          # a lone piece, not a sum
        else:
            env = sum_of(pieces)
        return env, pieces, list(starts), list(ends)

    @pytest.mark.parametrize("ordered", [True, False], ids=["in-order", "any-order"])
    def test_random_blocks_and_pieces(self, ordered):
        rng = np.random.default_rng(15)
        for case in range(1500):
            env, pieces, starts, ends = self.random_case(rng, ordered)
            if len(starts) == 1:
                continue
            label = (f"case {case}: pieces {[(p.start(), p.end()) for p in pieces]}, "
                     f"blocks {list(zip(starts, ends))}")
            before = repr(env)
            want = split_by_scan(pieces, starts, ends)
            if isinstance(want, str):
                with pytest.raises(ValueError if want == NAN_EDGE else RuntimeError) as err:
                    vandrel.split(env, starts, ends)
                assert str(err.value) == want, label
                assert repr(env) == before
                continue
            got = vandrel.split(env, starts, ends)
            expected = expected_blocks(env, want, starts)
            assert [vandrel.serialization(b) for b in got] == \
                [vandrel.serialization(b) for b in expected], label

    @pytest.mark.parametrize("piece, starts, ends, held", [
        # a zero-length piece on a shared edge belongs to both blocks
        ((5.0, 0.0), [0.0, 5.0], [5.0, 9.0], [0, 1]),
        # ... and to every zero-length block at that time
        ((5.0, 0.0), [0.0, 5.0, 5.0, 5.0], [5.0, 5.0, 5.0, 9.0], [0, 1, 2, 3]),
        # a piece that touches both edges of its block, between zero-length blocks
        ((2.0, 3.0), [2.0, 2.0, 5.0], [2.0, 5.0, 5.0], [1]),
        # an inverted piece (end before start) fits every block that starts
        # by its start and ends at or after its end
        ((4.0, -3.0), [0.0, 1.0, 4.0], [1.0, 4.0, 9.0], [0, 1, 2]),
        ((0.0, 1.0), [-INF, 1.0], [1.0, INF], [0]),
    ])
    def test_pieces_on_edges(self, piece, starts, ends, held):
        p = vandrel.Rect(*piece, 1.0)
        holding = vandrel.serialization(sum_of([p]))
        blocks = vandrel.split(p, starts, ends)
        assert [i for i, b in enumerate(blocks) if vandrel.serialization(b) == holding] == held

    @pytest.mark.parametrize("piece", [(NAN, 1.0), (1.0, NAN)], ids=["nan-start", "nan-end"])
    def test_nan_piece_fits_no_block(self, piece):
        with pytest.raises(RuntimeError, match=UNPLACED):
            vandrel.split(vandrel.Rect(*piece, 1.0) + vandrel.Rect(5.0, 1.0, 1.0),
                          [0.0, 4.0], [4.0, 9.0])


class TestSegments:
    """Blocks decode on their own; under the guide's conditions their samples
    are those of the whole decode. Gaussians are used because their samples
    past the pulse's end are not zero."""
    RES = 0.5

    def groups(self, rng, origin, gap):
        """Eight groups of three Gaussians of random widths at random
        sub-sample positions; consecutive groups are gap samples apart."""
        groups, t = [], origin
        for _ in range(8):
            group = []
            for _ in range(3):
                w = rng.integers(50, 400) * 1e-3
                group.append(vandrel.Gaussian(t + 3 * w, w, float(rng.uniform(0.5, 1.0))))
                t = group[-1].end() + rng.integers(0, 300) * 1e-3
            groups.append(group)
            t = group[-1].end() + gap * self.RES
        return groups

    # Starts round toward zero onto the grid, so a train that reaches before
    # time 0 needs one sample more.
    @pytest.mark.parametrize("origin, gap", [(100.0, 3), (-60.0, 4), (-200.0, 4)])
    def test_blocks_match_ranges_of_whole_decode(self, origin, gap):
        rng = np.random.default_rng(15)
        for _ in range(100):
            groups = self.groups(rng, origin, gap)
            env = sum(p for g in groups for p in g)
            blocks = vandrel.split(env, [g[0].start() for g in groups], [g[-1].end() for g in groups])
            t0, whole = vandrel.decode_envelope(env, vandrel.WaveCache(self.RES))
            wc = vandrel.WaveCache(self.RES)
            for block in blocks:
                start, wave = vandrel.decode_envelope(block, wc)
                k = round((start - t0) / self.RES)
                assert whole[k:k + len(wave)].tobytes() == wave.tobytes()

    @pytest.mark.parametrize("origin, margin", [(100.0, 2), (-60.0, 3), (-200.0, 3)])
    def test_windows_concatenate_to_whole_decode(self, origin, margin):
        """Blocks that tile a range on the grid, each ending margin samples
        or more after its last pulse, one of them empty."""
        res = self.RES
        rng = np.random.default_rng(16)
        for _ in range(100):
            groups = self.groups(rng, origin, 10)
            env = sum(p for g in groups for p in g)
            inner = [np.ceil(g[-1].end() / res + margin) * res for g in groups]
            edges = np.array([np.floor(groups[0][0].start() / res) * res - 2 * res] + inner)
            edges = np.insert(edges, 4, edges[3] + res)     # an empty block, one sample long
            blocks = vandrel.split(env, edges[:-1], edges[1:])
            wc = vandrel.WaveCache(res)
            parts = [vandrel.decode_envelope(b, wc, s, e)[1]
                     for b, s, e in zip(blocks, edges[:-1], edges[1:])]
            whole = vandrel.decode_envelope(env, vandrel.WaveCache(res), edges[0], edges[-1])[1]
            assert np.concatenate(parts).tobytes() == whole.tobytes()


class TestMix:
    DF, PHASE = 1.3e3, 0.7

    def carrier(self, start, n, res, origin):
        t = start + np.arange(n) * res
        return np.exp(1j * (-2 * np.pi * self.DF * (t - origin) + self.PHASE))

    def test_structure(self, g, h):
        s = g + h
        before = repr(s)
        mixed = vandrel.mix(s, self.DF, self.PHASE, True)
        assert type(mixed) is vandrel.EnvSum
        assert repr(mixed) == f"EnvSum(EnvMix({g!r}), EnvMix({h!r}))"
        assert repr(s) == before
        assert type(vandrel.mix(g, 0.0, 0.0, False)) is vandrel.EnvMix
        shifted = vandrel.mix(g >> 1e-3, self.DF, self.PHASE, False)
        assert type(shifted) is vandrel.EnvMix

    @pytest.mark.parametrize("factor, kind", [(2.0, vandrel.RealEnvProd),
                                              (1j, vandrel.COMPLEXEnvProd),
                                              (-1 + 0.5j, vandrel.COMPLEXEnvProd)])
    def test_products_keep_kind_and_factor(self, g, wc, factor, kind):
        mixed = vandrel.mix(g * factor, self.DF, self.PHASE, True)
        assert type(mixed) is kind
        assert mixed.is_complex()
        assert repr(mixed) == f"EnvProd(EnvMix({g!r}))"
        assert_same_decode(mixed, vandrel.mix(g, self.DF, self.PHASE, True) * factor, wc)

    def test_zero_carrier_is_identity(self, g, wc):
        _, real = vandrel.decode_envelope(g, wc)
        _, wave = vandrel.decode_envelope(vandrel.mix(g, 0.0, 0.0, True), wc)
        assert wave.dtype == np.complex64
        np.testing.assert_array_equal(wave.real, real)
        np.testing.assert_array_equal(wave.imag, 0.0)

    @pytest.mark.parametrize("dynamical, origin", [(True, 0.0), (False, 1e-3)])
    def test_phase_origin_moves_with_later_shift(self, g, wc, dynamical, origin):
        dt = 1e-3
        start, wave = vandrel.decode_envelope(
            vandrel.mix(g, self.DF, self.PHASE, dynamical) >> dt, wc)
        s0, real = vandrel.decode_envelope(g >> dt, wc)
        assert start == s0
        expected = real * self.carrier(start, len(real), wc.resolution(), origin)
        np.testing.assert_allclose(wave, expected, atol=2e-6)

    def test_shift_inside_does_not_move_origin(self, g, wc):
        dt = 1e-3
        inside = vandrel.mix(g >> dt, self.DF, self.PHASE, False)
        assert_same_decode(inside, vandrel.mix(g >> dt, self.DF, self.PHASE, True), wc)
        _, wave = decoded(vandrel.mix(g, self.DF, self.PHASE, True) >> dt, wc)
        _, same = decoded(inside, wc)
        np.testing.assert_allclose(wave, same, atol=2e-6)

    def test_mixed_train(self, g, wc):
        train = vandrel.align(g, SHIFTS, [1.0, 0.5, -1.0])
        mixed = vandrel.mix(train, self.DF, self.PHASE, True)
        assert repr(mixed) == "EnvSum(" + ", ".join(["EnvProd(EnvMix(EnvShift(Gaussian)))"] * 3) + ")"
        start, wave = vandrel.decode_envelope(mixed, wc)
        _, real = vandrel.decode_envelope(train, wc)
        expected = real * self.carrier(start, len(real), wc.resolution(), 0.0)
        np.testing.assert_allclose(wave, expected, atol=2e-6)

    def test_arguments(self, g):
        assert vandrel.mix.__doc__.count("dynamical=") == 2
        with pytest.raises(TypeError):
            vandrel.mix(g, 1.0, 0.0)
        with pytest.raises(TypeError):
            vandrel.mix(None, 1.0, 0.0, True)
        assert type(vandrel.mix(env=g, df=1.0, phase=0.0, dynamical=np.bool_(False))) \
            is vandrel.EnvMix
