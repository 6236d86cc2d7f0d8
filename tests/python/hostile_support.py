"""Helpers shared by the tests of hostile and degenerate input
(test_hostile_*.py).

Every case either gives a defined result or raises a clear Python exception
(MemoryError for an allocation that cannot be made), never crashes, hangs or
overflows the native stack, and leaves every object it was given as it was:
after each failure the inputs are serialized and decoded again and compared
with what they gave before (check_robust).

Cases that could crash or hang the interpreter itself (uninitialised objects,
streams that would take exponential time) run in a child process with a time
limit (run_child), so that a fault shows as a failing test and not as a dead
test run.
"""
import math
import os
import pickle
import struct
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest

import vandrel
from testkit.catalogue import every_object

# What a failing call may raise; anything else, or a crash, is a fault.
CLEAR = (ValueError, RuntimeError, MemoryError, OverflowError, TypeError)
RES = 1e-5
NAN, INF = math.nan, math.inf


def attempt(call, *args):
    """The call's result, or the clear exception it raised."""
    try:
        return call(*args)
    except CLEAR as e:
        assert str(e), f"{type(e).__name__} raised without a message"
        return e


def fingerprint(outcome):
    """A comparable form of a result or an exception."""
    if isinstance(outcome, BaseException):
        return (type(outcome), str(outcome))
    if isinstance(outcome, tuple) and len(outcome) == 2 and isinstance(outcome[1], np.ndarray):
        t, wave = outcome
        return ("wave", struct.pack("<d", t), wave.dtype.str, wave.tobytes())
    if isinstance(outcome, (vandrel.AbstractEnvelope, list)):
        envs = outcome if isinstance(outcome, list) else [outcome]
        return [(type(e), vandrel.serialization(e)) for e in envs]
    if isinstance(outcome, float) and math.isnan(outcome):
        return "nan"
    return outcome


def decodable(env):
    """Whether the envelope spans a small, finite stretch near time zero, so
    that decoding it (or a sum of it with a pulse there) stays cheap."""
    s, e = attempt(env.start), attempt(env.end)
    return (isinstance(s, float) and isinstance(e, float) and -1.0 <= s <= 1.0
            and -1.0 <= e <= 1.0 and e - s <= 0.1)


def probes(env, wc, decode=True):
    """Everything one may ask of an envelope; each gives a result or a clear
    error. With decode false, only what computes no samples."""
    cheap = {
        "start": lambda: env.start(),
        "end": lambda: env.end(),
        "is_complex": lambda: env.is_complex(),
        "repr": lambda: repr(env),
        "copy": lambda: env.copy(),
        "bytes": lambda: vandrel.deserialization(vandrel.serialization(env)),
        "pickle": lambda: pickle.loads(pickle.dumps(env)),
    }
    if not decode:
        return cheap
    return cheap | {
        "decode": lambda: vandrel.decode_envelope(env, wc),
        "window": lambda: vandrel.decode_envelope(env, wc, -3e-4, 3e-3),
        "shifted": lambda: vandrel.decode_envelope(env >> 1e-4, wc),
        "scaled": lambda: vandrel.decode_envelope(env * (0.5 - 0.5j), wc),
        "summed": lambda: vandrel.decode_envelope(env + vandrel.Gaussian(0.001, 0.0001, 1.0), wc),
        "mixed": lambda: vandrel.decode_envelope(vandrel.mix(env, 40.0, 0.3, False), wc),
        "aligned": lambda: vandrel.decode_envelope(vandrel.align(env, [0.0, 1e-4], [1.0, 1j]), wc),
    }


def check_robust(env):
    """Runs every probe twice around the others and checks the envelope and
    the outcomes did not change."""
    wc = vandrel.WaveCache(RES)
    before = (type(env), vandrel.serialization(env))
    first = {k: fingerprint(attempt(p)) for k, p in probes(env, wc).items()}
    assert (type(env), vandrel.serialization(env)) == before
    second = {k: fingerprint(attempt(p)) for k, p in probes(env, vandrel.WaveCache(RES)).items()}
    assert first == second
    return first


def every_class():
    """One object of every class and sample kind (testkit/catalogue.py)."""
    return every_object()


def run_child(script, timeout):
    """Runs `script` in a fresh interpreter that imports this vandrel and
    returns what it printed; a crash, or no answer within `timeout`
    seconds, fails the test."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(Path(vandrel.__file__).parent)]
                                        + env.get("PYTHONPATH", "").split(os.pathsep))
    try:
        done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], env=env,
                              capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        pytest.fail(f"no answer within {timeout} s; last steps: {(e.stdout or b'')[-300:]!r}")
    assert done.returncode == 0, f"crashed ({done.returncode}): {done.stdout[-500:]} {done.stderr[-3000:]}"
    return done.stdout
