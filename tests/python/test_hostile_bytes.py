"""Hostile input to deserialization: every truncation of every class's
bytes, mutated bytes and random streams. Each is refused with
RuntimeError, or builds an envelope that answers everything one may ask
of it.
"""
import random
import struct

import pytest

import vandrel

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import attempt, decodable, every_class, probes  # noqa: E402
from testkit.catalogue import FREE_CODE  # noqa: E402


def test_every_truncation_of_every_class_is_refused():
    for env in every_class():
        data = vandrel.serialization(env)
        for cut in range(len(data)):
            with pytest.raises(RuntimeError):
                vandrel.deserialization(data[:cut])
        assert vandrel.serialization(vandrel.deserialization(data)) == data


def robust_stream(data):
    """Reads a stream; whatever it builds must answer every probe."""
    env = attempt(vandrel.deserialization, data)
    if isinstance(env, BaseException):
        assert isinstance(env, RuntimeError), env
        return False
    out = vandrel.serialization(env)
    assert vandrel.serialization(vandrel.deserialization(out)) == out
    wc = vandrel.WaveCache(1e-4)
    for probe in probes(env, wc, decodable(env)).values():
        attempt(probe)
    return True


def test_mutated_streams():
    rng = random.Random(5)
    built = 0
    for env in every_class():
        data = bytearray(vandrel.serialization(env))
        for pos in range(len(data)):
            for value in (0x00, 0xFF, data[pos] ^ 0x01, data[pos] ^ 0x80, rng.randrange(256)):
                mutated = bytearray(data)
                mutated[pos] = value
                built += robust_stream(bytes(mutated))
    assert built > 0


def test_random_streams():
    rng = random.Random(11)
    for _ in range(3000):
        n = rng.choice([1, 2, 3, 5, rng.randrange(1 << 64)])
        # Half of the bytes are codes of a class.
        body = bytes(rng.choice([rng.randrange(FREE_CODE), rng.randrange(256)])
                     for _ in range(rng.randrange(120)))
        robust_stream(struct.pack("<Q", n) + body)
