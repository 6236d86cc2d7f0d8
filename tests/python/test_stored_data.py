"""Envelopes stored by earlier builds keep loading: every stream and pickle
under tests/data (gzip-compressed) reads back to the same class, writes back
to the very same bytes and decodes, on a fresh cache, to the samples
recorded when it was written (bit for bit on the toolchain that wrote them;
elsewhere within float32 rounding, since the last bits come from the math
library)."""
import gzip
import hashlib
import json
import pickle
import struct
import sys
from pathlib import Path

import numpy as np
import pytest

import vandrel

DATA = Path(__file__).resolve().parents[1] / "data"
MANIFEST = json.loads((DATA / "manifest.json").read_text())
CASES = MANIFEST["cases"]
sys.path.insert(0, str(DATA))
from stored_toolchain import toolchain  # noqa: E402


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def check_decode(env, case):
    start, wave = vandrel.decode_envelope(env, vandrel.WaveCache(case["resolution"]))
    assert (start, str(wave.dtype), len(wave)) == (case["start_time"], case["dtype"], case["length"])
    if toolchain() == case["toolchain"]:
        digest = sha256(struct.pack("<d", start) + str(wave.dtype).encode() + wave.tobytes())
        assert digest == case["samples_sha256"]
    else:
        wide = wave.astype(np.complex128)
        scale = max(case["max_abs"], 1e-30) * np.sqrt(len(wave))
        assert np.allclose([wide.sum().real, wide.sum().imag], case["sum"], rtol=1e-5, atol=1e-5 * scale)
        assert np.isclose(np.sqrt(np.sum(np.abs(wide) ** 2)), case["l2"], rtol=1e-5)
        assert np.isclose(np.abs(wide).max(), case["max_abs"], rtol=1e-5)


def test_every_class_that_pickles_is_stored():
    picklable = {name for name in dir(vandrel)
                 if isinstance(getattr(vandrel, name), type) and "__setstate__" in vars(getattr(vandrel, name))}
    stored = {case["class"] for case in CASES.values()}
    assert picklable <= stored, f"no stored data for {sorted(picklable - stored)}"


@pytest.mark.parametrize("name", sorted(CASES))
def test_stream_loads_and_writes_back(name):
    case = CASES[name]
    stream = gzip.decompress((DATA / "streams" / f"{name}.bin.gz").read_bytes())
    assert sha256(stream) == case["stream_sha256"], "the stored file itself changed"
    env = vandrel.deserialization(stream)
    assert type(env).__name__ == case["class"]
    assert vandrel.serialization(env) == stream
    check_decode(env, case)


@pytest.mark.parametrize("protocol", sorted(CASES["gaussian"]["pickle_sha256"]))
@pytest.mark.parametrize("name", sorted(CASES))
def test_pickle_loads_and_writes_back(name, protocol):
    case = CASES[name]
    blob = gzip.decompress((DATA / "pickles" / f"{name}.p{protocol}.pkl.gz").read_bytes())
    assert sha256(blob) == case["pickle_sha256"][protocol], "the stored file itself changed"
    env = pickle.loads(blob)
    assert type(env).__name__ == case["class"]
    assert sha256(vandrel.serialization(env)) == case["stream_sha256"]
    assert pickle.dumps(env, protocol=int(protocol)) == blob
    check_decode(env, case)
