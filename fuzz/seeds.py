"""Writes a seed corpus for the stream-reader fuzz target.

Run with the built module and the checkout's root on the path:

    PYTHONPATH=build/release:. python3 fuzz/seeds.py OUT_DIR

Every file is one stream: valid trees of every envelope class of the
catalogue (testkit/catalogue.py), nested composites and
shared subtrees, written by the module itself, streams that once cost far
more memory or time than their output and the work they ask for, or
reached counts beyond 64 bits, plus a few
hand-made streams that the reader must refuse (cycles, a bad carrier,
truncations), which the fuzzer then checks for leaks on every run.
"""

import base64
import math
import os
import struct
import sys

import vandrel
from testkit.catalogue import FREE_CODE
from testkit.fuzz_samples import seed_primitives


def valid_streams():
    prims = seed_primitives()
    streams = {f"shape_{k}": vandrel.serialization(v) for k, v in prims.items()}
    g = prims["Gaussian"]
    other = next((v for k, v in prims.items() if k != "Gaussian"), g * 0.5)
    mixed = vandrel.mix(g, 200.0, 0.1, True)
    trees = {
        "sum_shared": g + g,
        "sum_mixed": g + (other >> 0.0002),
        "real_prod": g * 0.5,
        "complex_prod": g * (0.5 - 1j),
        "shift": g >> 0.00037,
        "env_mix": mixed,
        "env_mix_static": vandrel.mix(other, -120.0, 1.0, False),
        "nested": vandrel.mix((g + other) * 2.0 >> 0.0001, 30.0, 0.0, False) + mixed * 1j,
        "shared_two_parents": (g >> 0.0001) + (g * 3.0) + ((g >> 0.0002) * 1j),
        "align_like": sum(g >> (k * 0.0003) for k in range(6)),
    }
    streams.update({k: vandrel.serialization(v) for k, v in trees.items()})
    # A lone carrier: Python cannot build one, so its record is written here.
    streams["mix_exp"] = u64(1) + CARRIER
    streams.update(deep_streams(vandrel.serialization(g)[8:]))
    return streams


def deep_streams(leaf, depth=4200):
    """Chains a little deeper than any recursive walk accepts."""
    shift = b"\x0c" + struct.pack("<d", 1e-6)
    shifts = u64(depth + 1) + shift * depth + leaf + u32(*range(1, depth + 1))
    # Every EnvMix shares the one carrier at the end of the table.
    mixes = (u64(depth + 2) + b"\x0b" * depth + leaf + CARRIER
             + b"".join(u32(i + 1, depth + 1) for i in range(depth)))
    return {"deep_shifts": shifts, "deep_mixes": mixes}


def u64(n):
    return struct.pack("<Q", n)


def u32(*ix):
    return b"".join(struct.pack("<I", i) for i in ix)


def gauss(t0, w, amp=1.0):
    return b"\x00" + struct.pack("<ddf", t0, w, amp)


CARRIER = b"\x0a" + struct.pack("<dddd", 0.0, 0.0006, 5.0, 0.0) + b"\x01"


def malformed_streams():
    g = gauss(0.001, 0.0001)
    carrier = CARRIER
    shift = b"\x0c" + struct.pack("<d", 0.001)
    return {
        "bad_self_sum": u64(2) + b"\x0e" + u64(2) + g + u32(0, 1),
        "bad_shift_cycle": u64(3) + shift + shift + g + u32(1, 0),
        "bad_mix_cycle": u64(2) + b"\x0b" + carrier + u32(0, 1),
        "bad_carrier": u64(2) + b"\x0b" + g + u32(1, 1),
        "bad_unreached_cycle": u64(3) + g + shift + shift + u32(2, 1),
        "bad_truncated_links": u64(2) + b"\x0e" + u64(2) + g + u32(1),
        "bad_index": u64(2) + shift + g + u32(2),
        "bad_type": u64(1) + bytes([FREE_CODE]),
        "empty_sum": u64(1) + b"\x0e" + u64(0),
    }


def canonical(data):
    """The stream as the module writes the tree that data reads as (a
    found input may carry bytes the reader ignores)."""
    return vandrel.serialization(vandrel.deserialization(data))


def hostile_streams():
    """Valid streams that once cost far more than their output, or reached
    arithmetic beyond 64-bit counts."""
    k = 200
    return {
        # A sum of 200 references to one nested sum of two far-apart pulses:
        # each reference spans a million samples at a resolution of 1e-5.
        "nested_sum_bomb": (u64(4) + b"\x0e" + u64(k) + b"\x0e" + u64(2)
                            + gauss(0.001, 1e-4) + gauss(10.001, 1e-4)
                            + u32(1) * k + u32(2, 3)),
        # Times and shape parameters whose count of quanta needs more than
        # 64 bits.
        "time_beyond_quanta": vandrel.serialization(vandrel.Gaussian(1e14, 10.0, 1.0)),
        "width_beyond_quanta": vandrel.serialization(vandrel.Gaussian(0.0, 1e14, 1.0)),
        "width_far_beyond_quanta": vandrel.serialization(vandrel.Gaussian(0.0, 3e14, 1.0)),
        # A pulse at zero, whose windows the target also asks with bounds
        # that are not numbers.
        "window_nan": vandrel.serialization(vandrel.Gaussian(0.0, 1e-4, 1.0)),
        # A pulse of zero width near -4.1e13, where a grid step of 1e-3 is
        # below the spacing of doubles: a window from the wave's own start
        # to a bound that is not a number may report the start first.
        "window_nan_far": canonical(base64.b64decode(
            "AQAAAAAAAAAAEM2qPULCwsLCwsLCwsIwKqkzP/Fo44i1+PQ+ARAAAAAAAAAAAADvvA7kfz+n/////2i+EdW+"
            "t8doPwKoxTy/KOssPxBdW7/m9wM/fDVxcb+DkT+rPiZwfb/DJnB9v8OBED4=")),
    }


def rect(t0, tlen, amp=1.0):
    return b"\x04" + struct.pack("<ddf", t0, tlen, amp)


def carrier(start, end, df, phase=0.0, dynamical=True):
    return b"\x0a" + struct.pack("<dddd", start, end, df, phase) + bytes([dynamical])


def sum_record(count):
    return b"\x0e" + u64(count)


def shared_mix_train(pulse, refs):
    """A sum holding one mixed pulse refs times. pulse is a mix that the
    module built (EnvMix, EnvShift, Rect, MixExp in the writer's order)."""
    data = vandrel.serialization(pulse)
    assert data[:8] == u64(4) and data[8] == 0x0B and data[9] == 0x0C, "not a mix of a shifted shape"
    records, links = data[8:-12], struct.unpack("<3I", data[-12:])
    return (u64(5) + sum_record(refs) + records + u32(1) * refs
            + u32(*(i + 1 for i in links)))


def half_sample_mix(tlen, res, df):
    """mix(Rect(0, tlen, 1) >> dt, df, 0, True) for the first dt whose
    shifted span rounds to one sample less than the Rect's own at res, so
    that the carrier made for the pulse is one sample short of it."""
    count = lambda span: math.floor(span / res + 0.5)
    pulse = vandrel.Rect(0.0, tlen, 1.0)
    for k in range(1, 100000):
        dt = k * 0.0137
        if count((dt + tlen) - dt) != count(tlen):
            return vandrel.mix(pulse >> dt, df, 0.0, True)
    raise ValueError(f"no shift makes a span of {tlen} round differently at {res}")


def mix_chain(refs, depth, tlen, carrier_span=0.0, df=0.01):
    """A sum of refs links to one chain of depth mixes over Rect(0, tlen),
    every mix sharing one carrier that spans [0, carrier_span]."""
    n = depth + 3
    chain = b"".join(u32(i + 1, depth + 2) for i in range(1, depth + 1))
    return (u64(n) + sum_record(refs) + b"\x0b" * depth + rect(0.0, tlen)
            + carrier(0.0, carrier_span, df) + u32(1) * refs + chain)


def nested_sums(depth, tlen):
    """depth sums, each the only child of the one above, over Rect(0, tlen)."""
    return (u64(depth + 1) + sum_record(1) * depth + rect(0.0, tlen)
            + u32(*range(1, depth + 1)))


def nested_over_dag(depth, levels, leaves, tlen=0.0):
    """depth one-child sums over a DAG of levels sums, each holding the one
    below twice, over a sum of leaves links to Rect(0, tlen): the DAG
    unfolds to 2 ** levels * (leaves + 1) + 2 ** levels - 1 nodes."""
    n = depth + levels + 2
    bottom = depth + levels
    return (u64(n) + sum_record(1) * depth + sum_record(2) * levels + sum_record(leaves)
            + rect(0.0, tlen) + u32(*range(1, depth + 1))
            + b"".join(u32(i + 1, i + 1) for i in range(depth, bottom))
            + u32(bottom + 1) * leaves)


def shifted_sums(outer, inner, equal=False, leaves=2):
    """A sum of outer shifts of one sum, itself of inner shifts of a sum of
    leaves Rects of one time unit: the bottom sum is reached at outer * inner
    time offsets, all distinct unless equal (outer shifts whole units apart,
    inner ones 2**-12 apart, fewer than 4096 of them), over a span of about
    outer units."""
    shift = lambda dt: b"\x0c" + struct.pack("<d", 0.0 if equal else dt)
    n = 3 + outer + inner + leaves
    top, mid, bottom = 0, 1 + outer, 2 + outer + inner
    return (u64(n) + sum_record(outer) + b"".join(shift(float(k)) for k in range(outer))
            + sum_record(inner) + b"".join(shift(k * 2.0 ** -12) for k in range(inner))
            + sum_record(leaves) + b"".join(rect(0.5 * k, 1.0) for k in range(leaves))
            + u32(*range(1, outer + 1)) + u32(mid) * outer
            + u32(*range(mid + 1, mid + 1 + inner)) + u32(bottom) * inner
            + u32(*range(bottom + 1, bottom + 1 + leaves)))


def distinct_ramp_pulses(count, tlen, res, one_df=False):
    """count pulses at one place, each mix(Rect(0, tlen) >> dt) with a
    carrier one sample short at res (half_sample_mix), whose frequencies
    differ only in their low bits, or all share one."""
    pulse = vandrel.Rect(0.0, tlen, 1.0) >> half_sample_mix(tlen, res, 0.01).start()
    df = lambda k: 0.01 if one_df else 0.01 * (1.0 + k * 2.0 ** -40)
    return [vandrel.mix(pulse, df(k), 0.0, True) for k in range(count)]


def distinct_ramps(count, tlen, res, one_df=False):
    """The sum of distinct_ramp_pulses."""
    pulses = distinct_ramp_pulses(count, tlen, res, one_df)
    return vandrel.serialization(sum(pulses[1:], pulses[0]))


def cost_streams():
    """Streams whose decode once cost far more time or memory than the same
    work done once per distinct carrier and sum: the budget of the fuzz
    target must flag each of them when that cost comes back. Sized so that
    the work the decode must do is within what the target runs."""
    return {
        # One mixed pulse, 6400 times, whose carrier is one sample short at
        # a resolution of 1e-3: a fresh ramp per reference.
        "cost_carrier_per_reference": shared_mix_train(half_sample_mix(0.7995, 1e-3, 3.0), 6400),
        # 247 links to a chain of 109 mixes with a carrier of two samples.
        "cost_chain_of_short_carriers": mix_chain(247, 109, 0.398),
        # 155 nested one-child sums over 20,000 samples at 1e-3.
        "cost_nested_sum_chain": nested_sums(155, 19.998),
        # 256 nested one-child sums over a DAG that unfolds to 26,000
        # nodes, two samples out.
        "cost_nested_over_dag": nested_over_dag(256, 8, 100),
        # A sum reached at 62,500 distinct time offsets through two levels
        # of shifts: a decode that keeps its measurement at every one holds
        # memory for the unfolded tree.
        "cost_sums_at_distinct_offsets": canonical(shifted_sums(250, 250)),
        # 250 pulses whose carriers are one sample short at 1e-3, with
        # frequencies that differ in their low bits: a ramp each, which a
        # decode that holds them all keeps at once.
        "cost_distinct_ramps": distinct_ramps(250, 5.9995, 1e-3),
    }


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    streams = valid_streams()
    streams.update(hostile_streams())
    streams.update(cost_streams())
    for name, data in streams.items():
        back = vandrel.deserialization(data)
        assert vandrel.serialization(back) == data, name
    streams.update(malformed_streams())
    for name, data in streams.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    print(f"wrote {len(streams)} seeds to {out_dir}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/fuzz/seeds")
