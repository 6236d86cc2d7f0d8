"""Binary envelope format: layout, sharing, and refusal of malformed streams."""

import hashlib
import pickle
import struct

import numpy as np
import pytest

import vandrel
from testkit.catalogue import FREE_CODE, ROWS


def u64(n):
    return struct.pack("<Q", n)


def u32(*ix):
    return b"".join(struct.pack("<I", i) for i in ix)


GAUSS = b"\x00" + struct.pack("<ddf", 0.001, 0.0001, 1.0)
SHIFT = b"\x0c" + struct.pack("<d", 0.001)
CARRIER = b"\x0a" + struct.pack("<dddd", 0.0, 0.0006, 5.0, 0.25) + b"\x01"


@pytest.fixture
def g():
    return vandrel.Gaussian(0.001, 0.0001, 1.0)


def node_types(stream):
    """Type bytes of the records, in table order (for streams of fixed-size records)."""
    sizes = {0: 21, 10: 34, 11: 1, 12: 9}
    n, pos, out = struct.unpack_from("<Q", stream)[0], 8, []
    for _ in range(n):
        t = stream[pos]
        out.append(t)
        if t == 13:
            pos += 10 if stream[pos + 1] else 6
        elif t == 14:
            pos += 9
        else:
            pos += sizes[t]
    return out, pos


def test_lone_gaussian_is_29_bytes(g):
    assert vandrel.serialization(g) == u64(1) + GAUSS
    assert GAUSS[-4:] == bytes.fromhex("0000803f")


def test_shared_child_is_written_once(g):
    data = vandrel.serialization(g + g)
    assert data == u64(2) + b"\x0e" + u64(2) + GAUSS + u32(1, 1)
    assert len(data) == 46
    # Read back, the two children are one node again, so it writes the same.
    assert vandrel.serialization(vandrel.deserialization(data)) == data


def test_composite_records_and_link_order(g):
    m = vandrel.mix(g, 5.0, 0.25, True)
    data = vandrel.serialization(m)
    carrier = b"\x0a" + struct.pack("<dddd", g.start(), g.end(), 5.0, 0.25) + b"\x01"
    assert data == u64(3) + b"\x0b" + GAUSS + carrier + u32(1, 2)

    assert vandrel.serialization(g * 0.1) == (
        u64(2) + b"\x0d\x00" + struct.pack("<f", 0.1) + GAUSS + u32(1))
    assert vandrel.serialization(g * (0.5 - 2j)) == (
        u64(2) + b"\x0d\x01" + struct.pack("<ff", 0.5, -2.0) + GAUSS + u32(1))
    assert vandrel.serialization(g >> 0.001) == u64(2) + SHIFT + GAUSS + u32(1)


def test_depth_first_pre_order_first_visit_wins(g):
    h = vandrel.Gaussian(0.002, 0.0001, 0.5)
    s = (g >> 0.001) + h + vandrel.mix(g, 1.0, 0.0, False) + (h >> 0.002)
    data = vandrel.serialization(s)
    types, end = node_types(data)
    # sum, shift, g, h, mix, carrier, shift; g and h are not repeated.
    assert types == [14, 12, 0, 0, 11, 10, 12]
    # sum -> 1 3 4 6; shift -> g; mix -> g, carrier; shift -> h
    assert data[end:] == u32(1, 3, 4, 6, 2, 2, 5, 3)


def test_lone_carrier_and_unreached_nodes():
    carrier = vandrel.deserialization(u64(1) + CARRIER)
    assert type(carrier) is vandrel.MixExp
    assert vandrel.serialization(carrier) == u64(1) + CARRIER
    # Node 1 is not reached from the root: it is read, checked and dropped.
    back = vandrel.deserialization(u64(2) + GAUSS + SHIFT + u32(0))
    assert vandrel.serialization(back) == u64(1) + GAUSS


def drive_train(n):
    """GaussianDRAG pulses aligned with complex amplitudes and mixed."""
    k = np.arange(n)
    dt = 0.05 * k + (k * 7 % 50) * 1e-5
    amp = ((0.5 + (k % 11) / 22) * np.exp(1j * 0.37 * k)).astype(np.complex64)
    pulse = vandrel.GaussianDRAG(0.0, 0.02, 1.0, 0.5, 0.0, 0.0)
    return vandrel.mix(vandrel.align(pulse, dt, amp), 0.1, 0.3, False)


def flux_loop(n):
    """Two shared pulses shifted and scaled, added one by one."""
    acc = 0
    p = vandrel.Flattop(0.0, 0.04, 0.005, 0.005, 1.0)
    r = vandrel.Rect(0.1, 0.05, -0.3)
    for i in range(n):
        acc += (p >> (0.3 * i)) * (0.5 + (i % 7) / 14)
        acc += r >> (0.3 * i) if i % 3 else (r >> (0.3 * i)) * complex(0.25, -0.5)
    return acc


def pulses_then_customs(n):
    """A thousand short pulses, then n Customs of 1 MB each: the stream's
    first part is far lighter per term than the rest."""
    g = vandrel.Gaussian(0.0, 0.02, 1.0)
    acc = 0
    for i in range(1000):
        acc += g >> (0.1 * i)
    data = (np.arange(131072) % 251).astype(np.complex64) * np.complex64(0.5 - 0.25j)
    for i in range(n):
        acc += vandrel.Custom(100.0 + 2.0 * i, 1e-5, data)
    return acc


@pytest.mark.parametrize("build, n, size, digest", [
    (drive_train, 1000, 74062, "c6b89cdab8e606718283095a8affe1119ee065ac14f4d9bfbb6c1588075bf10a"),
    (flux_loop, 300, 14675, "fc645d3ac69e0b3d468cca94fc8c48e929e750657b530aae28bc7494c6ab3148"),
    # Streams of several MB, written straight into the bytes object.
    (drive_train, 100_000, 7_400_062, "9ccd7f2d7e393b0fb5ffe8ba60e70008b9366a4735d988cacb9d93af235767f9"),
    (flux_loop, 90_000, 4_380_075, "0b0c0ab1a422d4c3bd1504ecd7bea31a633e412667660ff0162075c20420983b"),
    # Streams longer than the C library's heap serves, written in place into
    # a bytes object sized on a guess: about right for an even train, too
    # short where the heavy terms come last (the bytes object then grows).
    (drive_train, 500_000, 37_000_062, "3a29d2306c780eee757cb71dcf4dab3f73eca04ad4edde6c0196c9ca20b6b948"),
    (pulses_then_customs, 60, 62_933_398, "2169fabc160a150298ceb35fb00f2a89c5e23ad5c6d3fb7a52de6cbce02babb1"),
])
def test_fixed_trains_keep_their_bytes(build, n, size, digest):
    env = build(n)
    data = vandrel.serialization(env)
    assert len(data) == size
    assert hashlib.sha256(data).hexdigest() == digest
    assert pickle.loads(pickle.dumps(env, protocol=5)).__getstate__() == data


def test_trailing_bytes_are_ignored(g):
    data = vandrel.serialization(g + g)
    assert vandrel.serialization(vandrel.deserialization(data + b"\xff" * 7)) == data


def test_empty_sum_is_accepted():
    data = u64(1) + b"\x0e" + u64(0)
    s = vandrel.deserialization(data)
    assert type(s) is vandrel.EnvSum
    assert repr(s) == "EnvSum()"
    assert vandrel.serialization(s) == data


def test_deep_chain_round_trips():
    depth = 20000
    data = u64(depth + 1) + SHIFT * depth + GAUSS + u32(*range(1, depth + 1))
    assert vandrel.serialization(vandrel.deserialization(data)) == data


MALFORMED = {
    "empty input": (b"", "end of data"),
    "no nodes": (u64(0), "no nodes"),
    "huge node count": (u64(2**64 - 1) + GAUSS, "node count"),
    "first free type": (u64(1) + bytes([FREE_CODE]), "Unknown envelope type."),
    # The format's own example of an unknown type, for as long as no class
    # has taken its code.
    **({"unknown type": (u64(1) + b"\x0f", "Unknown envelope type.")}
       if 15 not in {row.code for row in ROWS} else {}),
    "type 255": (u64(1) + b"\xff" + bytes(40), "Unknown envelope type."),
    "truncated record": (u64(1) + GAUSS[:-1], "end of data"),
    "truncated prod factor": (u64(2) + b"\x0d\x01\x00\x00", "end of data"),
    "missing links": (u64(2) + SHIFT + GAUSS, "links exceed"),
    "truncated links": (u64(2) + b"\x0e" + u64(2) + GAUSS + u32(1) + b"\x01", "links exceed"),
    "index not below N": (u64(2) + SHIFT + GAUSS + u32(2), "out of range"),
    "huge child count": (u64(2) + b"\x0e" + u64(2**62) + GAUSS + u32(1), "count exceeds"),
    # Each sum's count fits what is left, but all of them together do not.
    "child counts add up": (u64(3) + (b"\x0e" + u64(6)) * 2 + GAUSS + u32(2) * 6, "links exceed"),
    "sum holds itself": (u64(2) + b"\x0e" + u64(2) + GAUSS + u32(1, 0), "cycle"),
    "shift cycle": (u64(3) + SHIFT + SHIFT + GAUSS + u32(1, 0), "cycle"),
    "mix holds itself": (u64(2) + b"\x0b" + CARRIER + u32(0, 1), "cycle"),
    "cycle not reached from root": (u64(3) + GAUSS + SHIFT + SHIFT + u32(2, 1), "cycle"),
    "carrier is not a MixExp": (u64(2) + b"\x0b" + GAUSS + u32(1, 1), "carrier"),
    # Each check reports only once every earlier one has passed on every node.
    "bad carrier, then a link out of range": (
        u64(3) + b"\x0b" + GAUSS + SHIFT + u32(1, 1, 5), "out of range"),
    "bad carrier, then a cycle": (
        u64(4) + b"\x0b" + GAUSS + SHIFT + SHIFT + u32(1, 1, 3, 2), "carrier"),
    "cycle, then too many unfolded nodes": (
        u64(32) + (b"\x0e" + u64(2)) * 29 + GAUSS + SHIFT + SHIFT
        + b"".join(u32(i + 1, i + 1) for i in range(29)) + u32(31, 30), "cycle"),
}


@pytest.mark.parametrize("name", list(MALFORMED))
def test_malformed_streams_are_refused(name):
    data, message = MALFORMED[name]
    with pytest.raises(RuntimeError, match=message):
        vandrel.deserialization(data)


@pytest.mark.parametrize("kind, width", [(0, 4), (1, 8)])
def test_custom_sample_count_beyond_input_is_refused(kind, width):
    head = u64(1) + b"\x09" + struct.pack("<dd", 0.0, 1e-5) + bytes([kind])
    with pytest.raises(RuntimeError):
        vandrel.deserialization(head + u64(2**61) + bytes(width * 4))
    with pytest.raises(RuntimeError):
        vandrel.deserialization(head + u64(5) + bytes(width * 4))


@pytest.mark.parametrize("arg", [bytearray(u64(1) + GAUSS), memoryview(u64(1) + GAUSS),
                                 (u64(1) + GAUSS).hex(), None])
def test_deserialization_takes_only_bytes(arg):
    with pytest.raises(TypeError):
        vandrel.deserialization(arg)


def test_serialization_refuses_none():
    with pytest.raises(TypeError):
        vandrel.serialization(None)


@pytest.mark.parametrize("depth", [29, 64])
def test_streams_that_unfold_exponentially_are_refused(depth):
    """Sums whose two children are one node: a few hundred bytes that would
    take 2**depth steps to walk."""
    g = b"\x00" + struct.pack("<ddf", 0.001, 0.0001, 1.0)
    records = (b"\x0e" + struct.pack("<Q", 2)) * depth + g
    links = b"".join(struct.pack("<II", i + 1, i + 1) for i in range(depth))
    with pytest.raises(RuntimeError, match="unfold"):
        vandrel.deserialization(struct.pack("<Q", depth + 1) + records + links)


def test_long_shared_trains_still_read():
    """A sum holding one deep mixed pulse many times is what the operators
    build; it unfolds large but within the bound."""
    m = vandrel.Gaussian(0.001, 0.0001, 1.0)
    for _ in range(200):
        m = vandrel.mix(m, 1.0, 0.0, True)
    s = sum([m] * 300)
    back = vandrel.deserialization(vandrel.serialization(s))
    assert vandrel.serialization(back) == vandrel.serialization(s)
