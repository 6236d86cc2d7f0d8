"""Each class's record and cache key, field by field, from the catalogue.

A shape's writer, reader, copy, cache key and Python constructor all come
from one list of its fields (src/shapes/shape_fields.h). These tables pin
what that list must keep producing, for every class of the catalogue
(testkit/catalogue.py) and each of its examples: the record's layout (every
field in its place, with its width), the cache key's elements in their
order and quanta, and which parameter an error names when several cannot
be counted.
"""
import re

import pytest

import vandrel as V
from cache_dump import cache_entries
from testkit.catalogue import KEYED, ROWS, case_ids, cases, u64

RECORDS = cases(ROWS)
KEYS = cases(KEYED)


@pytest.mark.parametrize("row,label,args", RECORDS, ids=case_ids(RECORDS))
def test_record_fields_in_order(row, label, args):
    env = row.make(args)
    record = row.record(*args)
    assert record[0] == row.code
    stream = V.serialization(env)
    if row.group == "composite":
        # The root's record comes first; its children's records and the
        # links follow.
        assert stream[8:8 + len(record)] == record
    else:
        assert stream == u64(1) + record
    if row.group == "shape":
        assert repr(env) == row.name


@pytest.mark.parametrize("row,label,args", KEYS, ids=case_ids(KEYS))
def test_cache_key_elements_in_order(row, label, args):
    env = row.make(args)
    wc = V.WaveCache(1e-5)
    kind = "complex" if env.is_complex() else "real"
    if row.keyed is None:
        V.decode_envelope(env, wc)
        assert cache_entries(wc) == {(kind, repr(env), 0): [row.key(*args)]}
    else:
        V.decode_envelope(row.keyed(*args), wc)
        found = [keys for (_, name, _), keys in cache_entries(wc).items() if name == row.name]
        assert found == [[row.key(*args)]]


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
