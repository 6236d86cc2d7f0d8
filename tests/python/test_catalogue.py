"""The catalogue of the classes (testkit/catalogue.py) against the module.

Every per-class table of the tests, benchmarks and fuzz seeds reads its
classes from the catalogue, so a class the module registers but the
catalogue lacks would go untested everywhere at once: the rows must name
exactly the module's classes, in its order. Each row's type code,
constructor column and docstrings are checked against the class here; its
records, cache keys and copies in test_shape_records.py and test_pickle.py.
"""
import pytest

import vandrel
from testkit.catalogue import FREE_CODE, ROWS


def registered():
    """The envelope classes of the module, in the order it registers them."""
    bases = (vandrel.AbstractEnvelope, vandrel.Envelope)
    return [name for name, value in vars(vandrel).items()
            if isinstance(value, type) and issubclass(value, vandrel.AbstractEnvelope)
            and value not in bases]


def test_every_class_has_a_row():
    names = [row.name for row in ROWS]
    missing = [name for name in registered() if name not in names]
    assert not missing, f"give {missing} a row in testkit/catalogue.py"
    assert names == registered()


@pytest.mark.parametrize("row", ROWS, ids=lambda row: row.name)
def test_row_builds_its_class_under_its_code(row):
    env = row.make()
    assert type(env) is row.cls
    assert vandrel.serialization(env)[8] == row.code != FREE_CODE
    if row.constructible:
        assert type(row.cls(*row.small)) is row.cls
    else:
        with pytest.raises(TypeError):
            row.cls(*row.small)


@pytest.mark.parametrize("row", ROWS, ids=lambda row: row.name)
def test_docstrings(row):
    if row.docs is None:
        assert row.cls.__doc__ is None
        return
    class_doc, init_doc = row.docs
    assert row.cls.__doc__ == class_doc
    assert init_doc in row.cls.__init__.__doc__
