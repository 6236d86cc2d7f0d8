"""Prints one fingerprint per random envelope tree: the SHA-256 of its
serialized bytes, and of every decode of it (whole and through a few windows,
each on a fresh cache) with the start time, dtype, sample bytes, the cache's
repr afterwards, or the exception's type and message.

Run it with two builds of the module and compare the outputs to show that a
change keeps every byte: for example

    PYTHONPATH=build/release:. python3 bench/decode_fingerprints.py 500 > after.txt

The trees mix every primitive, nested sums (through shifts, products and
mixes), Custom data, align and mix trains, sub-sample offsets, shapes whose
keys collide with different lengths, and non-finite amplitudes.
"""
import hashlib
import random
import struct
import sys

import vandrel as V
from testkit.random_trees import RES, tree


def outcome(call):
    try:
        return call()
    except Exception as e:  # every failure is a clear exception; keep which
        return e


def fingerprint(x, wc):
    h = hashlib.sha256()
    if isinstance(x, BaseException):
        h.update(f"{type(x).__name__}: {x}".encode())
    else:
        t, wave = x
        h.update(struct.pack("<d", t) + wave.dtype.str.encode() + wave.tobytes())
    h.update(repr(wc).encode())
    return h.hexdigest()[:16]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    for i in range(count):
        r = random.Random(seed * 1_000_003 + i)
        env = tree(r)
        res = r.choice(RES)
        parts = [hashlib.sha256(V.serialization(env)).hexdigest()[:16]]
        windows = [None, (env.start(), env.end()), (r.uniform(-3e-3, 3e-3), r.uniform(-3e-3, 3e-3)),
                   (-1e-2, 1e-2), (r.uniform(-1e-3, 0), r.uniform(0, 1e-3))]
        for window in windows:
            wc = V.WaveCache(res)
            x = outcome(lambda: V.decode_envelope(env, wc, *(window or ())))
            parts.append(fingerprint(x, wc))
        print(i, *parts)


if __name__ == "__main__":
    main()
