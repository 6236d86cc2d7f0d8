"""One row per class that the module registers, in the order it registers
them (the order of the type table).

A row says how to build a small object of the class (and, for the classes
Python constructs, large ones: spans of thousands of samples at the finest
resolution), the names of its constructor's parameters and which of them
are floats, its type code, the record it writes, its span, its cache key,
its docstrings and whether Python can construct it. Every test, benchmark and
fuzz table that goes over the classes reads them from here, so a new class
is covered by its row; tests/python/test_catalogue.py fails while the rows
and the module's classes differ.
"""
import hashlib
import math
import struct
from dataclasses import dataclass
from functools import reduce
from operator import add
from typing import Any, Callable

import numpy as np

import vandrel

TIME = 1e-5  # the quantum of times and widths in cache keys
FINE = 1e-8  # the quantum of dimensionless shape parameters and carrier spans


def count(value, quantum):
    """llround(value / quantum), for values away from a half."""
    r = value / quantum
    return int(math.copysign(math.floor(abs(r) + 0.5), r))


def u64(n):
    return struct.pack("<Q", n)


@dataclass(frozen=True)
class Row:
    name: str                      # the Python class name
    group: str                     # "shape", "custom", "carrier" or "composite"
    code: int                      # the record's type byte
    build: Callable[..., Any]      # an object from its arguments
    small: tuple                   # the arguments of a small object
    record: Callable[..., bytes]   # the object's own record, type byte first, from its arguments
    params: tuple = ()             # the constructor's parameter names
    floats: tuple = ()             # the parameters that are floats
    more: tuple = ()               # (label, arguments) of further small objects: other kinds,
                                   # signs, flags and values that round
    large: tuple = ()              # arguments of large objects
    span: Callable[..., tuple] | None = None  # (start, end, is_complex) from the arguments
    key: Callable[..., tuple] | None = None   # the cache key's elements from the arguments
    keyed: Callable[..., Any] | None = None   # what to decode to see the key (default: the object)
    docs: tuple | None = None      # (class docstring, text in __init__'s docstring)
    constructible: bool = False    # whether Python builds it with cls(*arguments)

    @property
    def cls(self):
        return getattr(vandrel, self.name)

    def make(self, args=None):
        return self.build(*(self.small if args is None else args))

    def examples(self):
        """(label, arguments) of the small object and of each further one."""
        return (("", self.small),) + tuple(self.more)


def case_ids(rows_and_args):
    """Test ids for (row, label, arguments) cases: the class name, and the
    label after a dash."""
    return [row.name + (f"-{label}" if label else "") for row, label, _ in rows_and_args]


def cases(rows):
    """(row, label, arguments) of every example of every row."""
    return [(row, label, args) for row in rows for label, args in row.examples()]


# --- the parametric shapes ---------------------------------------------------

def shape(name, code, params, layout, span, key, small, large, more=(), docs=None):
    """A shape whose record is its type byte and its fields packed with
    `layout`, in the order of its constructor's parameters."""
    return Row(
        name=name, group="shape", code=code, small=small, large=(large,), more=more, key=key,
        span=span,
        build=lambda *args: getattr(vandrel, name)(*args),
        record=lambda *args: bytes([code]) + struct.pack(layout, *args),
        params=params, floats=tuple(p for p, f in zip(params, layout[1:]) if f in "df"),
        docs=docs, constructible=True)


def _drag_key(t0, w, amp, coef, df, phase):
    return (count(w, TIME), count(coef, FINE), count(df, TIME))


DRAG = ("t0", "w", "amp", "coef", "df", "phase")


def _gaussian_span(t0, w, *rest):
    """Three widths on either side of the centre."""
    return t0 - w * 3, w * 3 + t0, False


def _block_span(t0, tlen, *rest):
    return t0, t0 + tlen, False


SHAPES = [
    shape("Gaussian", 0, ("t0", "w", "amp"), "<ddf", _gaussian_span,
          lambda t0, w, amp: (count(w, TIME),),
          small=(0.001, 0.0001, 0.8), large=(0.01, 0.002, 0.8),
          more=(("rounded", (1.5e-3, 1.23456e-4, 0.75)),),
          docs=("Gaussian envelope.",
                "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and "
                "amp is the amplitude.")),
    shape("GaussianDRAG", 1, DRAG, "<ddfddd", lambda *args: _gaussian_span(*args)[:2] + (True,),
          _drag_key,
          small=(0.001, 0.0001, 0.8, 0.2, 50.0, 0.3), large=(0.01, 0.002, 0.8, 0.2, 50.0, 0.3),
          more=(("rounded", (1.5e-3, 1.23456e-4, 0.75, 0.3333, -12.34567, 0.5)),
                ("small-df", (0.002, 0.00011, 1.0, 0.3, 0.01234, 9.0))),
          docs=("Gaussian envelope shaped with DRAG.",
                "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and "
                "amp is the amplitude.\nMathmatical formula: [Gaussin(t0, w, amp) + i * coef * "
                "GaussinDeriv(t0, w, amp)] * exp(i * (-2* pi * df * t + phase))")),
    shape("CosineDRAG", 2, DRAG, "<ddfddd",
          lambda t0, w, *rest: (t0 - w * 0.5, w * 0.5 + t0, True), _drag_key,
          small=(0.001, 0.0002, 0.8, 0.2, 50.0, 0.3), large=(0.01, 0.01, 0.8, 0.2, 50.0, 0.3),
          more=(("rounded", (1.5e-3, 1.23456e-4, 0.75, 0.3333, -12.34567, 0.5)),
                ("negative", (0.002, 0.00011, 1.0, -0.3, -1234.5, 9.0))),
          docs=("Cosine envelope shaped with DRAG.",
                "Parameters:\nt0 is the center of Cosine, w is the width of Cosine, and amp is "
                "the amplitude.\nMathmatical formula: [Cosine(t0, w, amp) + i * coef * "
                "CosineDeriv(t0, w, amp)] * exp(i * (-2* pi * df * t + phase))")),
    shape("Triangle", 3, ("t0", "tlen", "amp", "fall"), "<ddf?", _block_span,
          lambda t0, tlen, amp, fall: (count(tlen, TIME), int(fall)),
          small=(0.0005, 0.0003, 0.7, True), large=(0.005, 0.01, 0.7, True),
          more=(("rounded", (1.5e-3, 3.21e-4, 0.75, True)),
                ("rising", (1.5e-3, 3.21e-4, 0.75, False))),
          docs=("Triangle envelope.",
                "Parameters:\nt0 is the start of Triangle, tlen is the duriation, amp is the "
                "amplitude and fall indicates whether the Triangle is falling or rising.")),
    shape("Rect", 4, ("t0", "tlen", "amp"), "<ddf", _block_span,
          lambda t0, tlen, amp: (count(tlen, TIME),),
          small=(0.0002, 0.0004, 0.5), large=(0.002, 0.01, 0.5),
          more=(("rounded", (1.5e-3, 3.21e-4, 0.75)),),
          docs=("Rectangle envelope.",
                "Parameters:\nt0 is the start of Rectangle, tlen is the duriation, and amp is "
                "the amplitude.")),
    shape("Flattop", 5, ("t0", "tlen", "w_left", "w_right", "amp"), "<ddddf",
          lambda t0, tlen, wl, wr, amp: (t0 - wl * 3, (t0 + tlen) + wr * 3, False),
          lambda t0, tlen, wl, wr, amp: (count(wl, TIME), count(wr, TIME), count(tlen, TIME)),
          small=(0.0002, 0.0004, 0.00005, 0.00008, 0.9), large=(0.002, 0.01, 0.0005, 0.0008, 0.9),
          more=(("rounded", (1.5e-3, 3.21e-4, 4.4e-5, 6.6e-5, 0.75)),),
          docs=("Rectangular envelope convolved with Gaussian kernel.",
                "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
                "amplitude.\nw_left(w_right) is the width of Gaussian kernel to convolve the "
                "left(right) edge of Rect.")),
    shape("RippleRect", 6,
          ("t0", "tlen", "amp", "w", "ripple0", "ripple1", "ripple2", "ripple3"), "<ddfddddd",
          lambda t0, tlen, amp, w, *ripples: (t0 - w * 3, (t0 + tlen) + w * 3, False),
          lambda t0, tlen, amp, w, r0, r1, r2, r3: (count(r0, TIME), count(r1, TIME),
                                                    count(r2, TIME), count(r3, TIME),
                                                    count(w, TIME), count(tlen, TIME)),
          small=(0.0002, 0.0004, 0.9, 0.00005, 0.1, 0.05, 0.02, 0.01),
          large=(0.002, 0.01, 0.9, 0.0005, 0.1, 0.05, 0.02, 0.01),
          more=(("rounded", (1.5e-3, 3.21e-4, 0.75, 4.4e-5, 0.11, 0.052, 0.023, 0.0114)),
                ("negative", (0.1, 0.00023, 1.0, 0.00002, 0.1, -0.2, 0.3, 0.4))),
          docs=("Rectangular envelope with ripples convolved with Gaussian kernel.",
                "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
                "amplitude.\nripple0, ripple1, ripple2, ripple3 describe the ripples of the "
                "Rect.\nw is the width of Gaussian kernel to convolve the Rect.")),
    shape("PowerSineCosine", 7, ("t0", "tlen", "amp", "m", "n", "k", "phase"), "<ddfiidd",
          _block_span,
          lambda t0, tlen, amp, m, n, k, phase: (count(tlen, TIME), m, n, count(k, FINE),
                                                 count(phase, FINE)),
          small=(0.0001, 0.0004, 1.0, 2, 1, 1.0, 0.0), large=(0.001, 0.01, 1.0, 2, 1, 1.0, 0.0),
          more=(("rounded", (1.5e-3, 3.21e-4, 0.75, 3, 2, 1.25, 0.2)),
                ("negative", (0.1, 0.00023, 1.0, -2, 3, 1.5, -0.25))),
          docs=("Envelope with sin and cos power functions.",
                "Parameters:\nt0 is the start, tlen is the duration, amp is the amplitude.\n"
                "Mathmatical formula: (sin(k*pi*t/T+phase)^m)*(cos(k*pi*t/T+phase)^n)")),
    shape("GaussianXPower", 8, ("t0", "w", "amp", "m"), "<ddfi", _gaussian_span,
          lambda t0, w, amp, m: (count(w, TIME), m),
          small=(0.001, 0.0001, 1.0, 2), large=(0.01, 0.002, 1.0, 2),
          more=(("rounded", (1.5e-3, 1.23456e-4, 0.75, 3)),
                ("negative", (0.1, 0.00002, 1.0, -4))),
          docs=("Gaussian envelope multiplied by x^m.",
                "Parameters:\nt0 is the center, w is the width at half maximum, amp is the "
                "amplitude.\nMathmatical formula: Gaussian(t0, w) * x^m")),
]


# --- Custom: sample data ------------------------------------------------------

def _custom_record(start, dt, data):
    kind = 1 if np.iscomplexobj(data) else 0
    return b"\x09" + struct.pack("<dd", start, dt) + bytes([kind]) + u64(len(data)) + data.tobytes()


def _custom_key(start, dt, data):
    """The four 64-bit words of the SHA-256 of the samples and their step."""
    kind = 1 if np.iscomplexobj(data) else 0
    message = struct.pack("<dBQ", dt, kind, len(data)) + data.tobytes()
    return struct.unpack("<4q", hashlib.sha256(message).digest())


_T = np.linspace(0.0, 1.0, 16)
_LONG = np.linspace(0.0, 20.0, 3000)

CUSTOM = Row(
    name="Custom", group="custom", code=9, build=lambda *args: vandrel.Custom(*args),
    small=(0.0003, 0.00002, np.sin(3 * _T).astype(np.float32)),
    more=(("complex", (0.0003, 0.00002, (np.cos(3 * _T) + 1j * np.sin(3 * _T)).astype(np.complex64))),),
    large=((0.003, 2e-6, np.sin(_LONG).astype(np.float32)),
           (0.004, 3e-6, np.exp(1j * _LONG).astype(np.complex64))),
    record=_custom_record, key=_custom_key,
    span=lambda start, dt, data: (start, len(data) * dt + start, bool(np.iscomplexobj(data))), params=("start", "dt", "data"), floats=("start", "dt"),
    docs=("Custom envelope from arbitrary waveform data.",
          "Custom envelope from arbitrary waveform.\nParameters:\nstart is the start time, dt is "
          "the sample interval of the input data, and data is a 1-D numeric array "
          "(float32/float64/complex64/complex128 and other integer or boolean dtypes are "
          "accepted via promotion)."),
    constructible=True)


# --- the carrier: only a stream builds one alone ------------------------------

def _carrier_record(start, end, df, phase, dynamical):
    return b"\x0a" + struct.pack("<dddd?", start, end, df, phase, dynamical)


CARRIER = Row(
    name="MixExp", group="carrier", code=10,
    build=lambda *args: vandrel.deserialization(u64(1) + _carrier_record(*args)),
    small=(0.0, 0.0006, 5.0, 0.25, True),
    more=(("rounded", (0.0, 0.00123456, 12.34567, 0.25, True)),),
    record=_carrier_record, params=("start", "end", "df", "phase", "dynamical"),
    floats=("start", "end", "df", "phase"),
    key=lambda start, end, df, phase, dynamical: (count(df, TIME), count(end - start, FINE)),
    # A carrier is decoded only inside an EnvMix, which makes it over its
    # child's span.
    keyed=lambda start, end, df, phase, dynamical: vandrel.mix(
        vandrel.Rect(start, end - start, 1.0), df, phase, dynamical))


# --- the composites: built by operators and module functions -------------------

_G = vandrel.Gaussian(0.001, 0.0001, 0.8)
_H = vandrel.Gaussian(0.0014, 0.0002, -0.4)

COMPOSITES = [
    Row(name="EnvMix", group="composite", code=11, build=vandrel.mix,
        small=(_H, 80.0, 0.2, False),
        more=(("dynamical", (_G, 12.34567, 0.25, True)),),
        record=lambda child, df, phase, dynamical: b"\x0b"),
    Row(name="EnvShift", group="composite", code=12, build=lambda child, dt: child >> dt,
        small=(_G, 0.00031), record=lambda child, dt: b"\x0c" + struct.pack("<d", dt)),
    Row(name="RealEnvProd", group="composite", code=13, build=lambda child, f: child * f,
        small=(vandrel.mix(_G, 10.0, 0.0, True), 2.0),
        record=lambda child, f: b"\x0d\x00" + struct.pack("<f", f)),
    Row(name="COMPLEXEnvProd", group="composite", code=13, build=lambda child, z: child * z,
        small=(_H, 0.5 + 1j),
        record=lambda child, z: b"\x0d\x01" + struct.pack("<ff", z.real, z.imag)),
    Row(name="EnvSum", group="composite", code=14, build=lambda *terms: reduce(add, terms),
        # A mix of shifted pulses, a product and a pulse shared with them.
        small=(vandrel.mix(_G >> 0.0001, 30.0, 0.1, True), vandrel.mix(_H >> 0.0001, 30.0, 0.1, True),
               _G * 1j, _G),
        record=lambda *terms: b"\x0e" + u64(len(terms))),
]

ROWS = SHAPES + [CUSTOM, CARRIER] + COMPOSITES
BY_NAME = {row.name: row for row in ROWS}
CONSTRUCTIBLE = [row for row in ROWS if row.constructible]
KEYED = [row for row in ROWS if row.key is not None]

# The first type byte that no class has: what a reader must refuse as an
# unknown type.
FREE_CODE = min(set(range(256)) - {row.code for row in ROWS})


def one_of_each(rows):
    """(row, label, arguments) of each row's small object, and of each
    further example whose samples are of the other kind (Custom's complex
    data): one object per class and sample kind."""
    out = []
    for row in rows:
        small = row.make().is_complex()
        out += [(row, label, args) for label, args in row.examples()
                if not label or row.make(args).is_complex() != small]
    return out


def every_object():
    """One object of every class and sample kind, in catalogue order."""
    return [row.make(args) for row, _, args in one_of_each(ROWS)]
