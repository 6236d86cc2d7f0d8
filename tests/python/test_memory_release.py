"""Memory follows what is alive.

Sums that extend one another share one store of terms; what a sum appended
there must go when that sum goes, even while the sum it extended lives on,
and every sum must keep seeing exactly its own terms. A large decode that
the caller has dropped (wave, cache and tree) must not stay resident.

Resident sizes are measured in a fresh child process (/proc/self/statm), so
that nothing else this session made or freed moves them.
"""
import copy
import os
import pickle
import random
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import vandrel
from sanitize_support import skip_under_sanitizers
from testkit.catalogue import CONSTRUCTIBLE

MB = 1 << 20

PRELUDE = """
import gc
import os

import numpy as np
import vandrel

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
"""


def child_figures(script):
    """Runs script in a fresh interpreter; returns the integers it prints."""
    done = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(script)],
                          capture_output=True, text=True, timeout=600, env=os.environ)
    assert done.returncode == 0, done.stderr
    return [int(x) for x in done.stdout.split()]


@skip_under_sanitizers
def test_terms_appended_by_a_dropped_sum_go_with_it():
    start, peak, after_del, after_search = child_figures("""
        pulse = vandrel.Gaussian(0.0, 1.0, 1.0)
        train = sum(pulse >> 10.0 * k for k in range(100))

        def big():
            return vandrel.Custom(0.0, 1.0, np.ones(2 << 20, np.float32))  # 8 MB of samples

        big()  # the allocators' and the C heap's first large blocks
        gc.collect()
        start = rss()
        seq = train + big()
        for _ in range(27):
            seq += big()
        peak = rss()
        del seq
        gc.collect()
        after_del = rss()
        # A greedy search: each candidate extends the train and is rejected.
        for _ in range(30):
            candidate = train + big()
            candidate += big()
            del candidate
        gc.collect()
        assert repr(train).count("EnvShift") == 100
        print(start, peak, after_del, rss())
    """)
    assert peak - start > 200 * MB  # the 28 pulses were resident
    assert after_del - start < 16 * MB
    assert after_search - start < 16 * MB


@skip_under_sanitizers
def test_a_dropped_large_decode_leaves_nothing_resident():
    start, peak, after_del, after_small = child_figures("""
        small = vandrel.Gaussian(50.0, 10.0, 1.0)
        vandrel.decode_envelope(small, vandrel.WaveCache(1.0))
        gc.collect()
        start = rss()
        wc = vandrel.WaveCache(1.0)
        env = vandrel.align(vandrel.Rect(0.0, 2.5e7, 1.0), [0.0, 2.5e7, 5e7, 7.5e7])
        t, wave = vandrel.decode_envelope(env, wc)  # 400 MB of samples
        assert wave.nbytes >= 4e8 and wave[12345678] == 1.0
        peak = rss()
        del wc, env  # the wave goes last, so that its block is the last one freed
        del t, wave
        gc.collect()
        after_del = rss()
        for k in range(5):
            vandrel.decode_envelope(small >> k, vandrel.WaveCache(1.0))
        print(start, peak, after_del, rss())
    """)
    assert peak - start > 400 * MB
    assert after_del - start < 64 * MB
    assert after_small - start < 64 * MB


# Sums that share stores, against lists of their terms: the large object of
# every class Python constructs, twice over, each at a place of its own.
# Pulses of different classes make the order of the terms visible in repr;
# decoding shows which pulses a sum holds.
PULSES = [row.make(args) >> 0.02 * k
          for k, (row, args) in enumerate([(row, args) for row in CONSTRUCTIBLE
                                           for args in row.large] * 2)]


def reference(terms):
    """A sum of terms built on a store of its own."""
    ref = copy.copy(terms[0]) + terms[1]
    for t in terms[2:]:
        ref += t
    return ref


def check(env, terms, wc):
    ref = reference(terms)
    assert type(env) is vandrel.EnvSum
    assert repr(env) == repr(ref)
    got, want = vandrel.decode_envelope(env, wc), vandrel.decode_envelope(ref, wc)
    assert got[0] == want[0] and np.array_equal(got[1], want[1])


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_sums_sharing_stores_see_exactly_their_own_terms(seed):
    rng = random.Random(seed)
    wc = vandrel.WaveCache(1e-3)
    live = {}  # name -> [sum, its terms]; no two names share a sum
    for step in range(250):
        names = list(live)
        op = rng.choice(["new", "add", "add", "iadd", "iadd", "drop", "drop", "self", "copy"]
                        if names else ["new"])
        a = rng.choice(names) if names else None
        other = rng.choice(names) if names and rng.random() < 0.3 else None
        x = rng.choice(PULSES)
        if op == "new":
            i, j = rng.sample(range(len(PULSES)), 2)
            live[f"s{step}"] = [PULSES[i] + PULSES[j], [PULSES[i], PULSES[j]]]
        elif op == "add" and len(live[a][1]) < 80:
            rhs, rhs_terms = (live[other][0], live[other][1]) if other else (x, [x])
            live[f"s{step}"] = [live[a][0] + rhs, live[a][1] + rhs_terms]
        elif op == "iadd" and len(live[a][1]) < 80:
            env, terms = live[a]
            rhs, rhs_terms = (live[other][0], list(live[other][1])) if other else (x, [x])
            same = env
            env += rhs
            assert env is same
            terms.extend(rhs_terms)
        elif op == "self" and len(live[a][1]) < 40:
            env, terms = live[a]
            env += env  # the terms as they were, once more
            terms.extend(list(terms))
        elif op == "drop":
            del live[a]
        elif op == "copy":
            env, terms = live[a]
            way = rng.choice([pickle.loads(pickle.dumps(env)), copy.deepcopy(env),
                              vandrel.deserialization(vandrel.serialization(env))])
            live[f"s{step}"] = [way, list(terms)]
        for env, terms in live.values():
            check(env, terms, wc)


# Memory that follows the results, each case in a fresh interpreter: what
# is resident once the results, trees and caches are gone, against before.
KEPT_WINDOWS = """
    pulse = vandrel.GaussianDRAG(0.0, 0.02, 1.0, 0.5, 0.0, 0.0)
    train = vandrel.mix(vandrel.align(pulse, 0.13 * np.arange(20000), np.ones(20000, np.complex64)),
                        0.1, 0.3, False)
    wc = vandrel.WaveCache(5e-4)
    t0, whole = vandrel.decode_envelope(train, wc)  # 5.2M samples, 42 MB
    edges = t0 + 5e-4 * np.round(np.linspace(0, len(whole), 1001))
    gc.collect()
    start = rss()
    windows = [vandrel.decode_envelope(train, wc, a, b)[1] for a, b in zip(edges[:-1], edges[1:])]
    peak = rss()
    bits = np.concatenate(windows).view(np.uint64)  # 40 KB windows, all kept
    assert np.array_equal(bits, whole.view(np.uint64)), "the windows differ from the whole decode"
    del windows, bits
    gc.collect()
    print(start, peak, rss())
"""

POOL = """
    gc.collect()
    start = rss()
    g = vandrel.Gaussian(0.0, 0.01, 1.0)
    train = vandrel.mix(vandrel.align(g, 0.05 * np.arange(300000), np.ones(300000, np.complex64)), 0.1, 0.0, False)
    result = vandrel.decode_envelope(train, vandrel.WaveCache(1e-3))  # 120 MB, not kept once freed
    shifted = [g >> 1e-3 * k for k in range(300000)]
    scaled = [g * complex(1.0, 1e-7 * k) for k in range(300000)]
    peak = rss()
    del train, result, shifted, scaled
    gc.collect()
    print(start, peak, rss())
"""

# Two million pulses, each a Python object of its own: the binding's table
# of live objects grows to tens of MB with them, and the last of the heap's
# pages they free come after the last 8 MB of nodes.
MANY_PULSES = """
    gc.collect()
    start = rss()
    g = vandrel.Gaussian(0.0, 0.01, 1.0)
    pulses = [g >> 1e-3 * k for k in range(2_000_000)]
    peak = rss()
    del pulses
    gc.collect()
    print(start, peak, rss())
"""

# Carriers one sample short of their pulses, each with its own df: the
# decode makes a ramp of 20,000 samples per pulse.
RAMPS = """
    import math
    res, tlen = 0.5, 9999.75
    count = lambda span: math.floor(span / res + 0.5)
    dt = next(k * 13.7 for k in range(1, 10000) if count((k * 13.7 + tlen) - k * 13.7) != count(tlen))
    gc.collect()
    start = rss()
    env = 0
    for k in range(1500):
        env += vandrel.mix(vandrel.Rect(0.0, tlen, 1.0) >> dt, 0.01 + k * 2.0 ** -40, 0.0, True)
    wc = vandrel.WaveCache(res)
    _, wave = vandrel.decode_envelope(env, wc)
    peak = max(rss(), start + wave.nbytes)  # the ramps are gone by now on a bounded memo
    del env, wc, wave
    gc.collect()
    print(start, peak, rss())
"""


@skip_under_sanitizers
# The bounds leave room for the spare regions and the kept block of
# bulk_allocator.h.
@pytest.mark.parametrize("script, grown, bound", [
    (KEPT_WINDOWS, 40 * MB, 16 * MB),
    (POOL, 200 * MB, 40 * MB),
    (MANY_PULSES, 200 * MB, 16 * MB),
    (RAMPS, 0, 16 * MB),
], ids=["kept windows", "nodes of trains and pulses", "two million pulses", "carrier ramps of a decode"])
def test_memory_goes_back_when_its_results_and_trees_die(script, grown, bound):
    start, peak, after = child_figures(script)
    assert peak - start >= grown  # what the case held was resident
    assert after - start < bound
