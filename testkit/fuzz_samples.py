"""The objects that the fuzz seeds are written from: one of every class
Python constructs and every sample kind, named for the seed files."""
from testkit.catalogue import CONSTRUCTIBLE, one_of_each


def seed_primitives():
    """{name: object}: each constructible class's small object from the
    catalogue (Custom's also with complex samples, as "Custom_complex"),
    but a Gaussian of amplitude 1, which every composite seed is built on,
    so that the seeds keep the bytes the corpus grew from."""
    out = {}
    for row, label, args in one_of_each(CONSTRUCTIBLE):
        if row.name == "Gaussian" and not label:
            args = (0.001, 0.0001, 1.0)
        out[row.name + (f"_{label}" if label else "")] = row.make(args)
    return out
