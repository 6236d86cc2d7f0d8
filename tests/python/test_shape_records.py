"""Each shape's record and cache key, field by field.

The writer, the reader, copy, the cache key and the Python constructor of a
shape all come from one list of its fields (src/shapes/shape_fields.h). These
tests pin what that list must keep producing: the record's layout (every
field in its place, with its width), the cache key's elements in their order
and quanta, and which parameter an error names when several cannot be
counted.
"""
import math
import re
import struct

import numpy as np
import pytest

import vandrel as V
from cache_dump import cache_entries

TIME = 1e-5  # kTimeQuantum
FINE = 1e-8  # kFineQuantum


def count(v, quantum):
    """llround(v / quantum) for values away from a half."""
    r = v / quantum
    return int(math.copysign(math.floor(abs(r) + 0.5), r))


# (class, arguments, record layout after the type byte, cache key)
CASES = [
    (V.Gaussian, (1.5e-3, 1.23456e-4, 0.75), "<ddf", lambda t0, w, amp: (count(w, TIME),)),
    (V.GaussianDRAG, (1.5e-3, 1.23456e-4, 0.75, 0.3333, -12.34567, 0.5), "<ddfddd",
     lambda t0, w, amp, coef, df, phase: (count(w, TIME), count(coef, FINE), count(df, TIME))),
    (V.CosineDRAG, (1.5e-3, 1.23456e-4, 0.75, 0.3333, -12.34567, 0.5), "<ddfddd",
     lambda t0, w, amp, coef, df, phase: (count(w, TIME), count(coef, FINE), count(df, TIME))),
    (V.Triangle, (1.5e-3, 3.21e-4, 0.75, True), "<ddf?",
     lambda t0, tlen, amp, fall: (count(tlen, TIME), int(fall))),
    (V.Triangle, (1.5e-3, 3.21e-4, 0.75, False), "<ddf?",
     lambda t0, tlen, amp, fall: (count(tlen, TIME), int(fall))),
    (V.Rect, (1.5e-3, 3.21e-4, 0.75), "<ddf", lambda t0, tlen, amp: (count(tlen, TIME),)),
    (V.Flattop, (1.5e-3, 3.21e-4, 4.4e-5, 6.6e-5, 0.75), "<ddddf",
     lambda t0, tlen, wl, wr, amp: (count(wl, TIME), count(wr, TIME), count(tlen, TIME))),
    (V.RippleRect, (1.5e-3, 3.21e-4, 0.75, 4.4e-5, 0.11, 0.052, 0.023, 0.0114), "<ddfddddd",
     lambda t0, tlen, amp, w, r0, r1, r2, r3: (count(r0, TIME), count(r1, TIME), count(r2, TIME),
                                               count(r3, TIME), count(w, TIME), count(tlen, TIME))),
    (V.PowerSineCosine, (1.5e-3, 3.21e-4, 0.75, 3, 2, 1.25, 0.2), "<ddfiidd",
     lambda t0, tlen, amp, m, n, k, phase: (count(tlen, TIME), m, n, count(k, FINE), count(phase, FINE))),
    (V.GaussianXPower, (1.5e-3, 1.23456e-4, 0.75, 3), "<ddfi",
     lambda t0, w, amp, m: (count(w, TIME), m)),
]
CODES = {"Gaussian": 0, "GaussianDRAG": 1, "CosineDRAG": 2, "Triangle": 3, "Rect": 4, "Flattop": 5,
         "RippleRect": 6, "PowerSineCosine": 7, "GaussianXPower": 8}


@pytest.mark.parametrize("cls,args,layout,key", CASES, ids=lambda c: getattr(c, "__name__", None))
def test_record_fields_in_order(cls, args, layout, key):
    env = cls(*args)
    record = bytes([CODES[cls.__name__]]) + struct.pack(layout, *args)
    assert V.serialization(env) == struct.pack("<Q", 1) + record
    assert V.serialization(V.deserialization(V.serialization(env))) == V.serialization(env)
    assert V.serialization(env.copy()) == V.serialization(env)
    assert repr(env) == cls.__name__


@pytest.mark.parametrize("cls,args,layout,key", CASES, ids=lambda c: getattr(c, "__name__", None))
def test_cache_key_elements_in_order(cls, args, layout, key):
    wc = V.WaveCache(1e-5)
    V.decode_envelope(cls(*args), wc)
    [(_, name, _)] = cache_entries(wc)
    assert name == cls.__name__
    assert list(cache_entries(wc).values()) == [[key(*args)]]


def test_carrier_record_and_key():
    g = V.Gaussian(1e-3, 1e-4, 1.0)
    m = V.mix(g, 12.34567, 0.25, True)
    stream = V.serialization(m)
    carrier = b"\x0a" + struct.pack("<dddd?", g.start(), g.end(), 12.34567, 0.25, True)
    assert carrier in stream
    wc = V.WaveCache(1e-5)
    V.decode_envelope(m, wc)
    keys = {k[1]: v for k, v in cache_entries(wc).items()}
    assert keys["MixExp"] == [(count(12.34567, TIME), count(g.end() - g.start(), FINE))]


def test_custom_record():
    data = np.array([0.5, -1.0, 2.0], dtype=np.float32)
    env = V.Custom(2e-4, 1e-5, data)
    record = b"\x09" + struct.pack("<dd", 2e-4, 1e-5) + b"\x00" + struct.pack("<Q", 3) + data.tobytes()
    assert V.serialization(env) == struct.pack("<Q", 1) + record
    cdata = (data + 1j * data[::-1]).astype(np.complex64)
    env = V.Custom(2e-4, 1e-5, cdata)
    record = b"\x09" + struct.pack("<dd", 2e-4, 1e-5) + b"\x01" + struct.pack("<Q", 3) + cdata.tobytes()
    assert V.serialization(env) == struct.pack("<Q", 1) + record


def uncountable(value):
    return "^" + re.escape(f"Shape parameter {value} does not fit a 64-bit count of quanta.") + "$"


# When several parameters cannot be counted, the error names the first in the
# key's order; a carrier counts its span before its frequency.
@pytest.mark.parametrize("env,named", [
    (V.RippleRect(0.0, 1e-4, 1.0, 1e300, 0.1, 2e300, 0.0, 0.0), "2e+300"),
    (V.RippleRect(0.0, 3e300, 1.0, 1e300, 0.1, 0.0, 0.0, 0.0), "1e+300"),
    (V.GaussianDRAG(0.0, 1e-4, 1.0, 1e300, 2e300, 0.0), "1e+300"),
    (V.GaussianDRAG(0.0, 1e-4, 1.0, 0.5, 2e300, 0.0), "2e+300"),
    (V.Flattop(0.0, 1e300, 1e-4, 2e300, 1.0), "2e+300"),
    (V.PowerSineCosine(0.0, 1e-4, 1.0, 1, 1, 1e300, 2e300), "1e+300"),
    (V.mix(V.Rect(0.0, 1e11, 0.0), 1e300, 0.0, True), "1e+11"),
    (V.mix(V.Rect(0.0, 1e9, 0.0), 1e300, 0.0, True), "1e+300"),
])
def test_uncountable_parameter_named(env, named):
    with pytest.raises(ValueError, match=uncountable(named)):
        V.decode_envelope(env, V.WaveCache(1e5))
