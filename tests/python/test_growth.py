"""Resident memory stays flat while envelopes of every class are built,
decoded, pickled, copied and dropped over and over.

Shared handles, capsules, caches and any pooling of small objects must give
back everything a round made once the round's objects are gone. The payloads
are made large on purpose (long Custom data, decoded buffers of thousands of
samples, a fresh WaveCache per round filled with several shapes) so that
anything a round keeps by mistake adds up to megabytes. Error paths are
taken every round too, since a leak on an exception path is the easiest to
miss.
"""
import copy
import os
import pickle
import threading

import numpy as np
import pytest

import vandrel
from sanitize_support import skip_under_sanitizers
from testkit.catalogue import CARRIER, CONSTRUCTIBLE, FREE_CODE, ROWS


PAGE = os.sysconf("SC_PAGE_SIZE")
MB = 1 << 20
# Allowed growth after warm-up. With nothing kept the growth is zero to a
# page or two; anything a round keeps is multiplied by hundreds of rounds.
LIMIT = 2 * MB
RES = 1e-5
REAL_DATA = np.sin(np.linspace(0.0, 20.0, 3000)).astype(np.float32)
COMPLEX_DATA = np.exp(1j * np.linspace(0.0, 20.0, 3000)).astype(np.complex64)


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def primitives(i):
    """The large objects of every class Python constructs (spans of a few
    thousand samples at the finest resolution, long Custom data); the start
    moves with i so that the rounds do not all hit the same offsets."""
    dt = (i % 7) * 3e-6
    return [row.make((args[0] + dt,) + args[1:]) for row in CONSTRUCTIBLE for args in row.large]


def composites(prims):
    """The composite classes and the batch functions over prims."""
    g, h = prims[0], prims[-1]
    s = sum(prims[:4])
    s += h
    s += s
    out = [s, g * 2.0, h * (0.5 - 1j), g >> 3e-4, s >> -1e-4,
           vandrel.mix(g, 40.0, 0.2, True), vandrel.mix(s, 40.0, 0.2, False) >> 2e-5]
    out.append(vandrel.align(s, np.array([0.0, 0.05, 0.1])))
    out.append(vandrel.align(g, [0.0, 0.03], np.array([1.0, -0.5], np.float32)))
    out.append(vandrel.align(h, [0.0, 0.03], [1j, 0.5]))
    out.extend(vandrel.split(g + (h >> 0.1), [-1.0, 0.05], [0.05, 1.0]))
    return out


def expect_error(exc, call, *args):
    try:
        call(*args)
    except exc:
        return
    raise AssertionError(f"{call} did not raise {exc}")


def failures(g, wc):
    """Calls that fail inside the module, each after allocating something."""
    expect_error(RuntimeError, vandrel.decode_envelope, g, wc, 1.0, 2.0)
    expect_error(RuntimeError, vandrel.decode_envelope, g, wc, -2.0, -1.0)
    expect_error(RuntimeError, vandrel.deserialization, vandrel.serialization(g + g)[:-3])
    expect_error(RuntimeError, vandrel.deserialization, b"\x02" + bytes(7) + bytes([FREE_CODE]) * 30)
    expect_error(RuntimeError, vandrel.Gaussian.__new__(vandrel.Gaussian).__setstate__,
                 vandrel.serialization(g * 2.0))
    expect_error(ValueError, g.__add__, 1.0)
    expect_error(ValueError, vandrel.WaveCache, 0.0)
    expect_error(ValueError, vandrel.decode_envelope, vandrel.Gaussian(0.0, -1.0, 1.0), wc)
    expect_error(RuntimeError, vandrel.Custom, 0.0, 0.0, REAL_DATA)
    expect_error(RuntimeError, vandrel.Custom, 0.0, 1e-5, COMPLEX_DATA.reshape(2, -1))
    expect_error(RuntimeError, vandrel.split, g + g, [0.0, 1.0], [1.0])
    expect_error(RuntimeError, vandrel.align, g, [0.0, 1.0], [1.0])


def one_round(i):
    wc = vandrel.WaveCache(RES)
    prims = primitives(i)
    everything = prims + composites(prims)
    everything.append(CARRIER.make())
    for env in everything:
        state = pickle.dumps(env)
        for other in (pickle.loads(state), copy.copy(env), copy.deepcopy(env), env.copy(),
                      vandrel.deserialization(vandrel.serialization(env))):
            assert repr(other) == repr(env)
        if type(env).__name__ == "MixExp":
            continue  # a carrier is sampled only inside an EnvMix
        t, wave = vandrel.decode_envelope(env, wc)
        view = wave[1::2]
        del wave
        assert view.base is not None
        vandrel.decode_envelope(env, wc, t - 1e-4, t + 0.02)
    failures(prims[0], wc)
    repr(wc)


def light_round(i):
    """Many small objects, as a long pulse train makes them."""
    g = vandrel.Gaussian(0.001 + (i % 5) * 1e-6, 0.0001, 1.0)
    train = vandrel.mix(vandrel.align(g, np.arange(50) * 1e-3, np.ones(50, np.float32)), 3.0, 0.0, True)
    vandrel.decode_envelope(pickle.loads(pickle.dumps(train)).copy() + g, vandrel.WaveCache(1e-4))


class Worker:
    """A long-lived thread that runs what it is given."""

    def __init__(self):
        self.jobs = []
        self.ready = threading.Condition()
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        while True:
            with self.ready:
                while not self.jobs:
                    self.ready.wait()
                job, done = self.jobs.pop()
            job()
            done.set()

    def run(self, job):
        done = threading.Event()
        with self.ready:
            self.jobs.append((job, done))
            self.ready.notify()
        done.wait()


def handover_round(worker):
    """A producer thread builds a pulse train, a worker thread decodes and
    drops it."""
    def round_(i):
        box = [vandrel.align(vandrel.Gaussian(0.001, 0.0001, 1.0) * 0.5, np.arange(200) * 1e-3)]

        def consume():
            vandrel.decode_envelope(box.pop(), vandrel.WaveCache(1e-4))

        worker.run(consume)

    return round_


def thread_round(i):
    """A thread that lives for one decode."""
    def work():
        g = vandrel.Gaussian(0.001, 0.0001, 1.0)
        vandrel.decode_envelope(vandrel.mix(vandrel.align(g, [0.0, 1e-3]), 2.0, 0.0, True),
                                vandrel.WaveCache(1e-4))

    t = threading.Thread(target=work)
    t.start()
    t.join()


def growth(rounds, warm_up=50, run=one_round):
    """RSS growth over `rounds` rounds after `warm_up` rounds."""
    for i in range(warm_up):
        run(i)
    before = rss()
    for i in range(rounds):
        run(i)
    return rss() - before


def test_round_covers_every_class():
    """The loop reaches every class the module has, so the growth test below
    checks all of them once they are built."""
    seen = set()
    prims = primitives(0)
    for env in prims + composites(prims) + [CARRIER.make()]:
        seen.add(type(env).__name__)
    assert {row.name for row in ROWS} <= seen


def test_rounds_run():
    """Every kind of round runs. Under the sanitizers this is what is checked
    (their allocator quarantines freed memory, so RSS says nothing there, and
    their leak check sees whatever a round loses)."""
    handover = handover_round(Worker())
    for i in range(3):
        one_round(i)
        light_round(i)
        handover(i)
        thread_round(i)


@skip_under_sanitizers
def test_rss_stays_flat():
    # A round makes about a hundred envelopes, decodes some tens of thousands
    # of samples, fills a fresh cache and pickles everything: one cache,
    # buffer or Custom data vector kept per round would exceed the limit.
    grown = growth(300)
    assert grown < LIMIT, f"RSS grew by {grown / MB:.1f} MB over 300 rounds"


@skip_under_sanitizers
def test_rss_stays_flat_for_small_objects():
    # About two hundred small nodes per round: a few dozen bytes kept per
    # node would exceed the limit.
    grown = growth(20000, warm_up=500, run=light_round)
    assert grown < LIMIT, f"RSS grew by {grown / MB:.1f} MB over 20000 rounds"


@skip_under_sanitizers
def test_objects_made_on_one_thread_and_dropped_on_another():
    grown = growth(3000, warm_up=100, run=handover_round(Worker()))
    assert grown < LIMIT, f"RSS grew by {grown / MB:.1f} MB over 3000 rounds"


@skip_under_sanitizers
def test_short_lived_threads():
    grown = growth(2000, warm_up=50, run=thread_round)
    assert grown < LIMIT, f"RSS grew by {grown / MB:.1f} MB over 2000 threads"
