"""Prints the Python surface of the vandrel module as plain text.

For every name of the module, in the module's own order: its kind; for a
class its bases and MRO, its docstring, every attribute defined on it (with
its docstring, which for pybind11 functions holds the signature lines of
every overload in registration order, and its __text_signature__), whether
calling it builds an object, and whether an instance pickles; for a function
the same docstring and signature lines; and what restoring an object from
another class's state raises. Two builds with the same Python
surface print the same text, so comparing dumps (cmp) checks that a change
kept the surface.

    python3 tools/surface_dump.py > surface.txt
"""

import inspect
import pickle
import re
import struct

import numpy as np
import vandrel


def text(value):
    """A value as one line (docstrings keep their newlines escaped), without
    the addresses that some reprs carry."""
    return re.sub(r" at 0x[0-9a-f]+", " at <address>", repr(value))


def signature_of(obj):
    try:
        return str(inspect.signature(obj))
    except (TypeError, ValueError) as err:
        return f"<no signature: {type(err).__name__}>"


def dump_callable(lines, indent, obj):
    lines.append(f"{indent}doc: {text(getattr(obj, '__doc__', None))}")
    lines.append(f"{indent}text_signature: {text(getattr(obj, '__text_signature__', None))}")
    lines.append(f"{indent}signature: {signature_of(obj)}")


# One instance of every class that has objects, built the way users build
# them, for the pickle column.
def sample_instances():
    g = vandrel.Gaussian(0.0, 1.0, 0.5)
    d = vandrel.GaussianDRAG(0.0, 1.0, 1.0, 0.3, 0.01, 0.0)
    mixed = vandrel.mix(g, 0.1, 0.0, True)
    objects = [
        vandrel.WaveCache(0.5),
        g,
        d,
        vandrel.CosineDRAG(0.0, 1.0, 1.0, 0.3, 0.01, 0.0),
        vandrel.Triangle(0.0, 1.0, 1.0, True),
        vandrel.Rect(0.0, 1.0, 1.0),
        vandrel.Flattop(0.0, 2.0, 0.5, 0.5, 1.0),
        vandrel.RippleRect(0.0, 2.0, 1.0, 0.5, 0.1, 0.1, 0.1, 0.1),
        vandrel.PowerSineCosine(0.0, 1.0, 1.0, 2, 1, 1.0, 0.0),
        vandrel.GaussianXPower(0.0, 1.0, 1.0, 2),
        vandrel.Custom(0.0, 0.5, np.arange(4, dtype=np.float32)),
        mixed,
        g >> 1.0,
        g * 0.5,
        g * 0.5j,
        g + d,
    ]
    # A carrier is made only inside a mix; a stream of one MixExp record
    # (start, end, df, phase, dynamical) gives one on its own.
    objects.append(vandrel.deserialization(struct.pack("<QBddddB", 1, 10, 0.0, 1.0, 0.1, 0.0, 1)))
    return {type(o): o for o in objects}


def pickles(obj):
    try:
        restored = pickle.loads(pickle.dumps(obj))
    except Exception as err:  # noqa: BLE001 - the failure is the fact reported
        return f"no ({type(err).__name__}: {err})"
    same = type(restored) is type(obj) and repr(restored) == repr(obj)
    return "yes" if same else f"changed ({type(restored).__name__}, {restored!r})"


def wrong_state(cls):
    """What restoring an object of cls from another class's state raises."""
    if "__setstate__" not in vars(cls):
        return "no __setstate__"
    other = vandrel.Rect(0.0, 1.0, 1.0) if cls is vandrel.Gaussian else vandrel.Gaussian(0.0, 1.0, 1.0)
    try:
        cls.__new__(cls).__setstate__(vandrel.serialization(other))
    except Exception as err:  # noqa: BLE001 - the failure is the fact reported
        return f"{type(err).__name__}: {err}"
    return "accepted"


def constructs(cls):
    try:
        cls()
    except TypeError as err:
        return f"TypeError: {err}"
    return "yes, without arguments"


def main():
    instances = sample_instances()
    lines = [f"module doc: {text(vandrel.__doc__)}"]
    for name, value in vars(vandrel).items():
        if name.startswith("__") and name not in ("__doc__",):
            lines.append(f"{name}: {type(value).__name__}")
            continue
        if isinstance(value, type):
            lines.append(f"{name}: class")
            lines.append(f"  qualname: {value.__module__}.{value.__qualname__}")
            lines.append(f"  bases: {[b.__qualname__ for b in value.__bases__]}")
            lines.append(f"  mro: {[c.__qualname__ for c in value.__mro__]}")
            lines.append(f"  doc: {text(value.__doc__)}")
            lines.append(f"  call with no arguments: {constructs(value)}")
            for attr, member in vars(value).items():
                lines.append(f"  {attr}: {type(member).__name__}")
                if callable(member) or isinstance(member, (staticmethod, classmethod)):
                    dump_callable(lines, "    ", member)
                elif attr == "__doc__":
                    continue
                else:
                    lines.append(f"    value: {text(member)}")
            obj = instances.get(value)
            lines.append(f"  pickles: {pickles(obj) if obj is not None else 'no instance'}")
            lines.append(f"  restore from another class's state: {wrong_state(value)}")
        elif callable(value):
            lines.append(f"{name}: {type(value).__name__}")
            dump_callable(lines, "  ", value)
        else:
            lines.append(f"{name}: {type(value).__name__} {text(value)}")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
