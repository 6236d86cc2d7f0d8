"""Custom: the NumPy factory's dtype table and checks, the content digest,
resampling, sharing of cache entries and restoring from a stream."""
import hashlib
import math
import struct

import numpy as np
import pytest

from cache_dump import cache_entries
import shape_reference as ref
import vandrel

f32 = np.float32


def digest_message(dt, data):
    data = np.asarray(data)
    kind = 1 if np.iscomplexobj(data) else 0
    return struct.pack("<dBQ", dt, kind, len(data)) + data.tobytes()


def expected_repr(dt, data):
    return "Custom_" + hashlib.sha256(digest_message(dt, data)).hexdigest()


def decode(env, wc, *window):
    return vandrel.decode_envelope(env, wc, *window)


def samples_of(env):
    """The samples a Custom stores: read back from its record."""
    stream = vandrel.serialization(env)
    _, _, _, _, is_complex, n = struct.unpack_from("<QBddBQ", stream)
    return np.frombuffer(stream[34:], dtype=np.complex64 if is_complex else np.float32, count=n)


class TestDigest:
    def test_worked_example(self):
        env = vandrel.Custom(0.0, 1.0, np.array([1.0], dtype=np.float32))
        assert digest_message(1.0, np.array([1.0], dtype=np.float32)) == bytes.fromhex(
            "000000000000F03F" "00" "0100000000000000" "0000803F")
        assert repr(env) == ("Custom_65cd208fb847624cd0ebba4ed2d2543d8b2b6699382ee4ca4633d88d8f6"
                             "bddee")
        assert len(repr(env)) == 71

    @pytest.mark.parametrize("data", [
        np.linspace(-1, 1, 1000, dtype=np.float32),
        (np.arange(77) * (1 - 2j)).astype(np.complex64),
        np.array([np.nan, np.inf, -0.0], dtype=np.float32),
    ], ids=["real", "complex", "special"])
    def test_digest_is_sha256_of_the_content(self, data):
        env = vandrel.Custom(3.5, 0.125, data)
        assert repr(env) == expected_repr(0.125, data)

    def test_features_are_the_digest_words(self):
        data = np.array([0.5, 1.0, 0.25], dtype=np.float32)
        env = vandrel.Custom(0.0, 1e-5, data)
        wc = vandrel.WaveCache(1e-5)
        decode(env, wc)
        digest = hashlib.sha256(digest_message(1e-5, data)).digest()
        assert cache_entries(wc) == {("real", repr(env), 0): [struct.unpack("<4q", digest)]}

    def test_what_changes_the_digest(self):
        data = np.array([1.0, 2.0, 3.0], dtype=np.float32)
        base = vandrel.Custom(0.0, 0.1, data)
        assert repr(vandrel.Custom(5.0, 0.1, data)) == repr(base)  # start is not content
        assert repr(vandrel.Custom(0.0, 0.2, data)) != repr(base)
        assert repr(vandrel.Custom(0.0, 0.1, data + np.float32(1e-7))) != repr(base)
        assert repr(vandrel.Custom(0.0, 0.1, data[:2].copy())) != repr(base)
        assert repr(vandrel.Custom(0.0, 0.1, data.astype(np.complex64))) != repr(base)

    def test_copies_share_the_name_and_samples(self):
        env = vandrel.Custom(0.1, 0.01, np.arange(5, dtype=np.float32))
        other = env.copy()
        assert other is not env and repr(other) == repr(env)
        assert vandrel.serialization(other) == vandrel.serialization(env)


class TestFactory:
    def test_only_numpy_arrays(self):
        with pytest.raises(TypeError):
            vandrel.Custom(0.0, 1.0, [1.0, 2.0])
        with pytest.raises(TypeError):
            vandrel.Custom(0.0, 1.0, (1.0, 2.0))
        with pytest.raises(TypeError):
            vandrel.Custom(0.0, 1.0, None)
        with pytest.raises(TypeError):
            vandrel.Custom(0.0, 1.0, memoryview(b"abcd"))
        env = vandrel.Custom(0.0, 1.0, np.array([1.0, 2.0]))
        assert not env.is_complex()

    def test_subclasses_of_ndarray_are_arrays(self):
        class Tagged(np.ndarray):
            pass
        data = np.array([1.0, 2.0], dtype=np.float32).view(Tagged)
        assert repr(vandrel.Custom(0.0, 1.0, data)) == expected_repr(1.0, np.array([1, 2], f32))

    @pytest.mark.parametrize("data", [np.array(1.0), np.zeros((2, 3)), np.zeros((1, 1)),
                                      np.array("x"), np.zeros((0, 2))],
                             ids=["0-d", "2-d", "1x1", "0-d string", "empty 2-d"])
    def test_one_dimension_is_checked_first(self, data):
        with pytest.raises(RuntimeError) as e:
            vandrel.Custom(0.0, -1.0, data)
        assert str(e.value) == "Custom envelope data must be a 1-D array."

    @pytest.mark.parametrize("dtype", [np.float32, np.float64, np.complex64, np.int8, "U3", object])
    def test_emptiness_is_checked_second(self, dtype):
        with pytest.raises(RuntimeError) as e:
            vandrel.Custom(0.0, -1.0, np.array([], dtype=dtype))
        assert str(e.value) == "Custom envelope data must not be empty."

    @pytest.mark.parametrize("dt", [0.0, -0.0, -1e-300, -math.inf, math.nan, -math.nan])
    def test_dt_must_be_a_positive_number(self, dt):
        for data in (np.ones(3), np.array(["a"]), np.ones(3, dtype=np.complex64)):
            with pytest.raises(RuntimeError) as e:
                vandrel.Custom(0.0, dt, data)
            assert str(e.value) == "Custom envelope dt must be positive."

    @pytest.mark.parametrize("data", [
        np.array(["ab", "c"]), np.array([b"ab"]), np.array([object(), 1.0], dtype=object),
        np.array([1.0, 2.0], dtype=object),
        np.array(["2020-01-01"], dtype="datetime64[D]"), np.array([3], dtype="timedelta64[s]"),
        np.zeros(2, dtype=[("a", "f4"), ("b", "f4")]), np.zeros(2, dtype="V4"),
    ], ids=["str", "bytes", "object", "numeric objects", "datetime", "timedelta", "record",
            "void"])
    def test_non_numeric_dtypes(self, data):
        with pytest.raises(RuntimeError) as e:
            vandrel.Custom(0.0, 1.0, data)
        assert str(e.value) == "Custom envelope data must be a numeric 1-D array."

    def test_float32_and_complex64_are_copied_as_they_are(self):
        data = np.array([1.1, -2.2, np.nan, 3e38], dtype=np.float32)
        env = vandrel.Custom(0.0, 1.0, data)
        assert samples_of(env).tobytes() == data.tobytes()
        data[0] = 7.0  # the envelope holds its own copy
        assert samples_of(env)[0] == f32(1.1)
        cdata = np.array([1.1 - 2j, np.nan * 1j], dtype=np.complex64)
        assert samples_of(vandrel.Custom(0.0, 1.0, cdata)).tobytes() == cdata.tobytes()

    def test_double_precision_is_rounded(self):
        data = np.array([0.1, 1 / 3, 1e300, -1e-50, 2.0 ** -149])
        env = vandrel.Custom(0.0, 1.0, data)
        assert not env.is_complex()
        cdata = np.array([0.1 + 1j / 3, 1e300 - 1e-50j])
        cenv = vandrel.Custom(0.0, 1.0, cdata)
        assert cenv.is_complex()
        with np.errstate(over="ignore"):
            assert samples_of(env).tobytes() == data.astype(np.float32).tobytes()
            assert samples_of(cenv).tobytes() == cdata.astype(np.complex64).tobytes()

    @pytest.mark.parametrize("dtype", [np.float16, np.longdouble, ">f4", ">f8"])
    def test_other_floating_types_go_through_float64(self, dtype):
        data = np.array([0.1, -2.5, 65504.0], dtype=dtype)
        env = vandrel.Custom(0.0, 1.0, data)
        assert not env.is_complex()
        assert samples_of(env).tobytes() == data.astype(np.float64).astype(np.float32).tobytes()

    @pytest.mark.parametrize("dtype", [np.clongdouble, ">c8", ">c16"])
    def test_other_complex_types_go_through_complex128(self, dtype):
        data = np.array([0.1 - 0.2j, 3j], dtype=dtype)
        env = vandrel.Custom(0.0, 1.0, data)
        assert env.is_complex()
        assert samples_of(env).tobytes() == data.astype(np.complex128).astype(
            np.complex64).tobytes()

    @pytest.mark.parametrize("dtype", [np.bool_, np.int8, np.int16, np.int32, np.int64, np.uint8,
                                       np.uint16, np.uint32, np.uint64])
    def test_integers_and_booleans_are_real(self, dtype):
        data = np.array([0, 1, 1, 0, 1], dtype=dtype)
        if dtype is not np.bool_:
            data = data * np.array(100, dtype=dtype)
        env = vandrel.Custom(0.0, 1.0, data)
        assert not env.is_complex()
        assert samples_of(env).tobytes() == data.astype(np.float64).astype(np.float32).tobytes()

    def test_large_integers_round_through_float64(self):
        data = np.array([2 ** 63 - 1, 2 ** 53 + 1, -(2 ** 62)], dtype=np.int64)
        expected = np.array([float(v) for v in data.tolist()]).astype(np.float32)
        assert samples_of(vandrel.Custom(0.0, 1.0, data)).tobytes() == expected.tobytes()

    @pytest.mark.parametrize("dtype", [np.float32, np.float64, np.complex64, np.complex128])
    def test_strided_arrays_of_exact_types_are_refused(self, dtype):
        data = np.arange(10).astype(dtype)
        for view in (data[::2], data[::-1]):
            with pytest.raises(RuntimeError) as e:
                vandrel.Custom(0.0, 1.0, view)
            assert str(e.value) == (
                "NDArray must be c contiguous. Warp the NDArray with np.ascontiguousarray")
        vandrel.Custom(0.0, 1.0, np.ascontiguousarray(data[::2]))

    @pytest.mark.parametrize("dtype", [np.int64, np.float16, ">f4", np.bool_, ">c8"])
    def test_strided_arrays_that_numpy_converts_are_accepted(self, dtype):
        data = np.arange(10).astype(dtype)
        for view in (data[::3], data[::-2]):
            env = vandrel.Custom(0.0, 1.0, view)
            assert repr(env) == repr(vandrel.Custom(0.0, 1.0, np.ascontiguousarray(view)))

    def test_unaligned_exact_data(self):
        raw = np.zeros(8 * 5 + 1, dtype=np.uint8)
        view = raw[1:].view(np.float64)
        view[:] = [1.5, -2.5, 3.5, 0.0, 1e-3]
        assert not view.flags.aligned
        assert samples_of(vandrel.Custom(0.0, 1.0, view)).tolist() == \
            view.astype(np.float32).tolist()

    def test_conversion_does_not_depend_on_subclass_methods(self):
        # A subclass cannot hand back an array of another element type.
        class Odd(np.ndarray):
            def astype(self, *args, **kwargs):
                return np.zeros(1, dtype=np.int8)
        data = np.arange(1000, dtype=np.int32).view(Odd)
        env = vandrel.Custom(0.0, 1.0, data)
        assert samples_of(env).tolist() == list(range(1000))

    def test_metadata_dtypes_are_converted(self):
        data = np.arange(4, dtype=np.dtype(np.float64, metadata={"unit": "V"}))
        assert repr(vandrel.Custom(0.0, 1.0, data)) == expected_repr(1.0, np.arange(4, dtype=f32))
        assert repr(vandrel.Custom(0.0, 1.0, data[::2])) == expected_repr(
            1.0, np.array([0, 2], dtype=f32))

    def test_single_sample_custom_survives_every_input(self):
        # Huge dt, tiny dt and huge positions never index outside the data.
        for dt in (1e-300, 5e-324, 1e-5, 0.5, 1e300):
            for start in (0.0, 0.00123, -0.5):
                env = vandrel.Custom(start, dt, np.array([2.0], dtype=np.float32))
                try:
                    _, w = decode(env, vandrel.WaveCache(1e-4))
                except (ValueError, RuntimeError):
                    continue  # spans whose sample count does not exist
                assert set(w.tolist()) <= {0.0, 2.0}

    def test_infinite_dt_cannot_be_sampled(self):
        env = vandrel.Custom(0.0, math.inf, np.ones(2, dtype=np.float32))
        assert env.end() == math.inf
        with pytest.raises((ValueError, RuntimeError)):
            decode(env, vandrel.WaveCache(1e-4))


class TestResampling:
    def test_worked_example(self):
        wc = vandrel.WaveCache(0.1)
        t, w = decode(vandrel.Custom(0.0, 0.1, np.array([1.0, 1.0, 1.0, 1.0])), wc)
        assert t == 0.0
        assert w.tolist() == [1.0, 1.0, 1.0, 0.0, 0.0, 0.0]

    def test_data_reproduced_on_a_matching_grid(self):
        res = 1e-5
        data = np.array([0.25, -0.5, 1.0, 0.75, 0.0, 0.125], dtype=np.float32)
        t, w = decode(vandrel.Custom(0.0012, res, data), vandrel.WaveCache(res))
        assert t == 120 * res
        assert len(w) == len(data) + 2
        assert np.allclose(w[:len(data)], data, atol=1e-7)
        assert w[len(data):].tolist() == [0.0, 0.0]

    def test_single_sample_only_on_the_start(self):
        res = 1e-4
        data = np.array([3.0], dtype=np.float32)
        _, on = decode(vandrel.Custom(0.0012, 0.0001, data), vandrel.WaveCache(res))
        assert on.tolist() == [3.0, 0.0, 0.0]
        _, off = decode(vandrel.Custom(0.00123, 0.0001, data), vandrel.WaveCache(res))
        assert off.tolist() == [0.0, 0.0, 0.0]

    def test_linear_between_points(self):
        res = 1e-5
        data = np.array([0.0, 1.0, -1.0], dtype=np.float32)
        t, w = decode(vandrel.Custom(0.0, 4 * res, data), vandrel.WaveCache(res))
        assert np.allclose(w, [0, 0.25, 0.5, 0.75, 1, 0.5, 0, -0.5, -1, 0, 0, 0, 0, 0],
                           atol=1e-7)

    def test_complex_data(self):
        res = 1e-5
        data = np.array([1 + 1j, -1 + 3j], dtype=np.complex64)
        _, w = decode(vandrel.Custom(0.0, 2 * res, data), vandrel.WaveCache(res))
        assert w.dtype == np.complex64
        assert np.allclose(w, [1 + 1j, 0 + 2j, -1 + 3j, 0, 0, 0], atol=1e-7)

    def test_real_data_in_a_complex_tree(self):
        res = 1e-5
        data = np.array([1.0, 2.0, 3.0], dtype=np.float32)
        env = vandrel.Custom(0.0, res, data)
        _, w = decode(env + vandrel.GaussianDRAG(0.0, res, 0.0, 0.0, 0.0, 0.0), vandrel.WaveCache(res))
        assert w.dtype == np.complex64
        _, alone = decode(env * complex(1, 0), vandrel.WaveCache(res))
        assert alone.real.tolist()[:3] == [1.0, 2.0, 3.0] and (alone.imag == 0).all()

    def test_same_content_shares_the_cache_wherever_it_is(self):
        res = 1e-4
        data = np.array([1.0, 0.5, 0.25], dtype=np.float32)
        wc = vandrel.WaveCache(res)
        a = vandrel.Custom(0.001, 0.0001, data)
        b = vandrel.Custom(0.0042, 0.0001, data.copy())
        decode(a + b, wc)
        assert cache_entries(wc) == {("real", repr(a), 0): [tuple(
            struct.unpack("<4q", hashlib.sha256(digest_message(0.0001, data)).digest()))]}
        c = vandrel.Custom(0.001, 0.0001, data * 2)
        decode(c, wc)
        assert len(cache_entries(wc)) == 2

    def test_resampling_against_reference_at_random_placements(self):
        rng = np.random.default_rng(5)
        for _ in range(40):
            res = float(rng.choice([1e-5, 3e-5, 1e-4]))
            dt = float(rng.uniform(0.2, 3.0)) * res
            start = float(rng.uniform(-0.01, 0.01))
            size = int(rng.integers(1, 30))
            data = rng.standard_normal(size).astype(np.float32)
            if rng.random() < 0.5:
                data = (data + 1j * rng.standard_normal(size)).astype(np.complex64)
            env = vandrel.Custom(start, dt, data)
            t_first, x = ref.grid(env.start(), res)
            n = ref.count(env, res)
            t, w = decode(env, vandrel.WaveCache(res))
            assert t == t_first
            if env.is_complex():
                expected = ref.decoded_complex(ref.custom(data, dt, x, n, res, True),
                                               (f32(1), f32(0)))
            else:
                expected = ref.custom(data, dt, x, n, res, False)
            assert ref.same_samples(w, expected)


class TestStreams:
    def record(self, is_complex, count, payload=b"", start=0.0, dt=1.0):
        return struct.pack("<QBddBQ", 1, 9, start, dt, is_complex, count) + payload

    @pytest.mark.parametrize("is_complex,width", [(0, 4), (1, 8)])
    def test_sample_count_beyond_the_input_is_refused_before_allocating(self, is_complex, width):
        for count in (2 ** 64 - 1, 2 ** 61, 2 ** 40, 3):
            with pytest.raises(RuntimeError):
                vandrel.deserialization(self.record(is_complex, count, b"\0" * (2 * width)))

    def test_constructor_checks_apply_when_reading(self):
        with pytest.raises(RuntimeError) as e:
            vandrel.deserialization(self.record(0, 0))
        assert str(e.value) == "Custom envelope data must not be empty."
        for dt in (0.0, -1.0, math.nan):
            with pytest.raises(RuntimeError) as e:
                vandrel.deserialization(self.record(0, 1, b"\0\0\x80\x3f", dt=dt))
            assert str(e.value) == "Custom envelope dt must be positive."

    def test_round_trip_of_both_kinds(self):
        for data in (np.array([1.0, 2.0], dtype=np.float32),
                     np.array([1 + 2j, 3 - 4j], dtype=np.complex64)):
            env = vandrel.Custom(0.25, 0.5, data)
            back = vandrel.deserialization(vandrel.serialization(env))
            assert type(back) is vandrel.Custom
            assert repr(back) == repr(env) and back.is_complex() == env.is_complex()
            assert samples_of(back).tobytes() == data.tobytes()
            assert back.start() == 0.25 and back.end() == 2 * 0.5 + 0.25
