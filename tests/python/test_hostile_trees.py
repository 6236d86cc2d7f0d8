"""Hostile tree shapes, mostly read from streams: chains deeper than the
walks allow, sums whose children are one shared node (2**64 paths), and
a sum that holds one sub-sum many times. Walks must refuse what is too
deep, never overflow the native stack, finish in time and keep the
memory of their output; the cases that could hang run in a child
process (see hostile_support).
"""
import copy
import pickle
import struct
import textwrap

import numpy as np
import pytest

import vandrel
from sanitize_support import SANITIZED, skip_under_sanitizers

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import RES, attempt, check_robust, probes, run_child  # noqa: E402

TOO_DEEP = "Envelope tree is too deep"


# --- deep and shared trees -------------------------------------------------

def chain_stream(record, depth, leaf=None):
    """A chain of `depth` one-child records over a Gaussian."""
    leaf = leaf or b"\x00" + struct.pack("<ddf", 0.001, 0.0001, 1.0)
    links = b"".join(struct.pack("<I", i + 1) for i in range(depth))
    return struct.pack("<Q", depth + 1) + record * depth + leaf + links


def mix_chain_stream(depth):
    """EnvMix over EnvMix ... over a Gaussian, each with its own carrier,
    numbered as the writer numbers them."""
    g = b"\x00" + struct.pack("<ddf", 0.001, 0.0001, 1.0)
    carrier = b"\x0a" + struct.pack("<dddd", 0.0007, 0.0013, 5.0, 0.25) + b"\x01"
    # Nodes: mixes 0..depth-1, the Gaussian, then the carriers of the
    # deepest mix first.
    records = b"\x0b" * depth + g + carrier * depth
    links = b"".join(struct.pack("<II", i + 1, 2 * depth - i) for i in range(depth))
    return struct.pack("<Q", 2 * depth + 1) + records + links


CHAINS = {
    "EnvShift": b"\x0c" + struct.pack("<d", 1e-5),
    "RealEnvProd": b"\x0d\x00" + struct.pack("<f", 1.5),
    "COMPLEXEnvProd": b"\x0d\x01" + struct.pack("<ff", 0.0, 1.0),
    "EnvSum": b"\x0e" + struct.pack("<Q", 1),
}


@pytest.mark.parametrize("depth", [3999, 4000, 4001, 100_000])
@pytest.mark.parametrize("kind", list(CHAINS) + ["EnvMix"])
def test_deep_streams(kind, depth):
    data = mix_chain_stream(depth) if kind == "EnvMix" else chain_stream(CHAINS[kind], depth)
    env = vandrel.deserialization(data)
    assert vandrel.serialization(env) == data
    assert vandrel.serialization(pickle.loads(pickle.dumps(env))) == data
    assert vandrel.serialization(copy.deepcopy(env)) == data
    wc = vandrel.WaveCache(RES)
    calls = dict(probes(env, wc))
    calls["mix-only"] = lambda: vandrel.mix(env, 1.0, 0.0, True)
    calls["align-only"] = lambda: vandrel.align(env, [0.0, 1.0], [1.0, 2.0])
    calls["split-only"] = lambda: vandrel.split(env, [0.0, 5.0], [5.0, 10.0])
    walks = ("start", "end", "repr", "decode", "copy")
    for name, call in calls.items():
        got = attempt(call)
        if isinstance(got, BaseException):
            assert isinstance(got, RuntimeError), (name, got)
        # Within the depth limit the walks work; far beyond it they refuse.
        if depth < 4000 and name in walks:
            assert not isinstance(got, BaseException), (name, got)
        if depth > 10_000 and name in walks:
            assert isinstance(got, RuntimeError) and TOO_DEEP in str(got), (name, got)
    assert vandrel.serialization(env) == data
    del env, calls, got


def test_mixing_in_a_loop_stops_at_the_depth_limit():
    m = vandrel.Gaussian(0.001, 0.0001, 1.0)
    made = 0
    with pytest.raises(RuntimeError, match=TOO_DEEP):
        for made in range(100_000):
            m = vandrel.mix(m, 10.0, 0.1, made % 2 == 0)
    assert 3000 <= made <= 4000
    # The deepest tree that could be built works everywhere.
    out = check_robust(m)
    for name in ("repr", "decode", "window", "copy", "bytes", "pickle"):
        assert out[name][0] is not RuntimeError, (name, out[name])
    assert m.is_complex()
    shifted = m
    for i in range(100_000):
        shifted = shifted >> 1e-9
    got = attempt(vandrel.decode_envelope, shifted, vandrel.WaveCache(RES))
    assert isinstance(got, RuntimeError) and TOO_DEEP in str(got) or got[1].size == 62
    del m, shifted


def dag_stream(depth):
    """Sums whose two children are one node: `depth` nodes, 2**depth paths."""
    g = b"\x00" + struct.pack("<ddf", 0.001, 0.0001, 1.0)
    records = (b"\x0e" + struct.pack("<Q", 2)) * depth + g
    links = b"".join(struct.pack("<II", i + 1, i + 1) for i in range(depth))
    return struct.pack("<Q", depth + 1) + records + links


def test_shared_nodes_do_not_make_walks_exponential():
    """A stream of 64 sums, each holding the next one twice, has 2**64 paths.
    Reading it, or anything asked of what was read, must finish."""
    script = f"""
        import copy, pickle, vandrel
        data = {dag_stream(64)!r}
        try:
            env = vandrel.deserialization(data)
        except RuntimeError:
            print("refused")
            raise SystemExit
        wc = vandrel.WaveCache(1e-5)
        for name, call in [("is_complex", env.is_complex), ("start", env.start), ("end", env.end),
                           ("repr", lambda: repr(env)), ("decode", lambda: vandrel.decode_envelope(env, wc)),
                           ("copy", env.copy), ("mul", lambda: env * 2.0), ("shift", lambda: env >> 1.0),
                           ("mix", lambda: vandrel.mix(env, 1.0, 0.0, True)),
                           ("split", lambda: vandrel.split(env, [0.0, 1.0], [1.0, 2.0])),
                           ("pickle", lambda: pickle.loads(pickle.dumps(env)))]:
            print(name, end=" ", flush=True)
            try:
                call()
            except (RuntimeError, MemoryError, ValueError) as e:
                print("refused", flush=True)
            else:
                print("answered", flush=True)
    """
    run_child(script, timeout=120 if SANITIZED else 30)


# --- nested sums in a stream -------------------------------------------------

def nested_sum_stream(k):
    """A sum that holds one sub-sum k times; the sub-sum spans 10 time units
    (1e6 samples at 1e-5) with a pulse at each end."""
    gauss = lambda t: b"\x00" + struct.pack("<ddf", t, 1e-4, 1.0)
    return (struct.pack("<Q", 4) + b"\x0e" + struct.pack("<Q", k) + b"\x0e" + struct.pack("<Q", 2)
            + gauss(0.001) + gauss(10.001) + struct.pack("<I", 1) * k + struct.pack("<II", 2, 3))


def test_shared_sub_sums_decode_exactly():
    k = 7
    env = vandrel.deserialization(nested_sum_stream(k))
    t, wave = vandrel.decode_envelope(env, vandrel.WaveCache(RES))
    t_sub, sub = vandrel.decode_envelope(
        vandrel.Gaussian(0.001, 1e-4, 1.0) + vandrel.Gaussian(10.001, 1e-4, 1.0), vandrel.WaveCache(RES))
    expected = np.zeros_like(sub)
    for _ in range(k):
        expected += sub  # float32 additions in the order of the children
    assert t == t_sub and wave.tobytes() == expected.tobytes()


@skip_under_sanitizers  # the sanitizer's shadow memory distorts the peak
def test_nested_sum_stream_decodes_in_memory_of_its_output():
    """An 876-byte stream whose decode once held 200 sub-sum buffers (800 MB)
    at once: the peak now follows the 4 MB output."""
    script = textwrap.dedent(f"""
        import resource, vandrel
        data = {nested_sum_stream(200)!r}
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        t, wave = vandrel.decode_envelope(vandrel.deserialization(data), vandrel.WaveCache(1e-5))
        print(wave.size, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
    """)
    size, grown_mb = map(int, run_child(script, timeout=300).split())
    assert size == 1_000_062
    assert grown_mb < 64, f"decode grew the process by {grown_mb} MB"
