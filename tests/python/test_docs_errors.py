"""Every error the documentation quotes is raised by the module, with the type
the page gives and the very text it quotes, in the case the page names.

ERRORS holds one row per quoted error: the code of the case, the exception
type and the message. The pages mark a quoted message with the role
:error:`Type: message`, and the snippets of the README and the guide print
one after ``except Type as err: print(err)  # message``; both must be rows
of ERRORS.
"""
import re
from pathlib import Path

import numpy as np
import pytest

import vandrel

ROOT = Path(__file__).resolve().parents[2]

# Names the cases use: a 60-long Gaussian at 0 on a 1-wide grid, a train of
# two such pulses 100 apart, and a deep tree of nested carriers.
SETUP = """
g = vandrel.Gaussian(0.0, 10.0, 1.0)
two = g + (g >> 100.0)
wc = vandrel.WaveCache(1.0)
"""

ERRORS = [
    # constructors and operators
    ("g + 1", ValueError, "Cannot add a non-zero constant to an envelope"),
    ("vandrel.WaveCache(0.0)", ValueError, "WaveCache resolution must be positive."),
    ("vandrel.WaveCache(float('nan'))", ValueError, "WaveCache resolution must be positive."),
    ("vandrel.WaveCache(1e-6)", ValueError, "WaveCache resolution is too small."),
    ("vandrel.WaveCache(1e300)", ValueError, "WaveCache resolution is too large."),
    ("vandrel.Custom(0.0, 1.0, np.zeros((2, 2)))", RuntimeError, "Custom envelope data must be a 1-D array."),
    ("vandrel.Custom(0.0, 1.0, np.array([]))", RuntimeError, "Custom envelope data must not be empty."),
    ("vandrel.Custom(0.0, 0.0, np.ones(4))", RuntimeError, "Custom envelope dt must be positive."),
    ("vandrel.Custom(0.0, 1.0, np.array(['a', 'b']))", RuntimeError,
     "Custom envelope data must be a numeric 1-D array."),
    ("vandrel.Custom(0.0, 1.0, np.arange(8.0)[::2])", RuntimeError,
     "NDArray must be c contiguous. Warp the NDArray with np.ascontiguousarray"),
    ("vandrel.EnvSum()", TypeError, "vandrel.EnvSum: No constructor defined!"),
    ("vandrel.align(None, [0.0])", TypeError, "env must be an envelope, not None"),
    # decode
    ("vandrel.decode_envelope(g, wc, 1000.0, 1100.0)", RuntimeError, "Input start > env.end()!"),
    ("vandrel.decode_envelope(g, wc, -1100.0, -1000.0)", RuntimeError, "Input end < env.start()!"),
    ("vandrel.decode_envelope(g, wc, float('nan'), 10.0)", ValueError, "Decode window start is not a number."),
    ("vandrel.decode_envelope(g, wc, 0.0, float('nan'))", ValueError, "Decode window end is not a number."),
    ("vandrel.decode_envelope(g, wc, -1e300, 1e300)", ValueError, "Decode window is out of range."),
    ("vandrel.decode_envelope(g, wc, 10.0, -10.0)", ValueError, "Decode window end lies before its start."),
    ("vandrel.decode_envelope(g >> 1e20, wc)", ValueError, "Time 1e+20 does not fit a 64-bit count of quanta."),
    ("vandrel.decode_envelope(g >> float('nan'), wc)", ValueError, "Time nan does not fit a 64-bit count of quanta."),
    ("vandrel.decode_envelope(g >> float('inf'), wc)", ValueError, "Time inf does not fit a 64-bit count of quanta."),
    ("vandrel.decode_envelope(vandrel.Gaussian(0.0, 1e20, 1.0), wc)", ValueError,
     "Shape parameter 1e+20 does not fit a 64-bit count of quanta."),
    ("vandrel.decode_envelope(vandrel.Rect(0.0, -5.0, 1.0), wc)", ValueError, "Envelope sample count is negative."),
    ("vandrel.decode_envelope(vandrel.Rect(0.0, float('inf'), 1.0), wc)", ValueError,
     "Envelope sample count is out of range."),
    ("vandrel.decode_envelope(vandrel.Gaussian(float('inf'), 1.0, 1.0), wc)", ValueError,
     "Time inf does not fit a 64-bit count of quanta."),
    ("vandrel.decode_envelope(vandrel.align(g, []), wc)", RuntimeError,
     "EnvSum has no children: an empty sum has no span and no samples."),
    ("vandrel.decode_envelope(g + (g >> 1e13), vandrel.WaveCache(1e-5))", MemoryError, "std::bad_alloc"),
    # align, mix
    ("vandrel.align(g, [0.0, 1.0, 2.0], [1.0, 2.0])", RuntimeError, "dt and amp must have the same size."),
    ("vandrel.align(g, np.arange(8.0)[::2])", RuntimeError,
     "NDArray must be c contiguous. Warp the NDArray with np.ascontiguousarray"),
    ("m = g\nfor _ in range(5000):\n    m = vandrel.mix(m, 0.1, 0.0, True)", RuntimeError,
     "Envelope tree is too deep: more than 4000 nested composites."),
    # split
    ("vandrel.split(two, [0.0, 1.0], [1.0])", RuntimeError, "starts and ends must have the same size."),
    ("vandrel.split(two, [float('nan')], [1.0])", ValueError, "Block edges must not be NaN."),
    ("vandrel.split(two, [-40.0, 50.0], [50.0, float('nan')])", ValueError, "Block edges must not be NaN."),
    ("vandrel.split(two, [-40.0], [40.0])", RuntimeError, "Block can not cover the envelope!"),
    ("vandrel.split(two, [-40.0, 0.0], [0.0, 200.0])", RuntimeError,
     "Block can not cover the envelope! Block edge falls in env duration."),
    ("vandrel.split(two, [-40.0, 200.0], [40.0, 300.0])", RuntimeError, "There is env not in any block!"),
    ("vandrel.split(two, [], [])", RuntimeError, "There is env not in any block!"),
    # the reader
    ("vandrel.deserialization(b'')", RuntimeError, "Malformed envelope stream: unexpected end of data."),
    ("vandrel.deserialization(bytes(8))", RuntimeError, "Malformed envelope stream: no nodes."),
    ("vandrel.deserialization(b'\\x01' + bytes(7) + b'\\x63')", RuntimeError, "Unknown envelope type."),
    ("import pickle\nfn, args, state = pickle.loads(pickle.dumps(g)).__reduce_ex__(2)[:3]\n"
     "vandrel.Rect.__new__(vandrel.Rect).__setstate__(state)", RuntimeError,
     "Pickle deserialization failed: expected Rect"),
    ("import pickle\npickle.dumps(wc)", TypeError, "cannot pickle 'vandrel.WaveCache' object"),
]


@pytest.mark.parametrize("code, kind, message", ERRORS, ids=[row[0].splitlines()[-1][:60] for row in ERRORS])
def test_quoted_error_is_raised(code, kind, message):
    namespace = {"vandrel": vandrel, "np": np}
    exec(SETUP, namespace)
    with pytest.raises(Exception) as caught:
        exec(code, namespace)
    assert type(caught.value) is kind
    assert str(caught.value) == message


def quoted_errors():
    """(where, type, message) of every error the README and the pages quote."""
    found = []
    pages = [ROOT / "README.md"] + sorted((ROOT / "docs").rglob("*.rst"))
    for page in pages:
        text = page.read_text()
        for m in re.finditer(r":error:`(\w+): (.+?)`", text):
            found.append((page.name, m.group(1), m.group(2)))
        for m in re.finditer(r"except (\w+) as err:\n\s*print\(err\)\s*# (.+)\n", text):
            found.append((page.name, m.group(1), m.group(2).strip()))
    return found


def test_every_quoted_error_is_a_row():
    rows = {(kind.__name__, message) for _, kind, message in ERRORS}
    quoted = quoted_errors()
    assert len(quoted) >= 20, "the errors page quotes its messages with :error:"
    assert [q for q in quoted if q[1:] not in rows] == []


def test_pages_quote_messages_through_the_role():
    """A message of the sources that a page quotes in plain text would go
    unchecked: each page quotes them with :error: (or prints them)."""
    sources = [p for p in (ROOT / "src").rglob("*") if p.suffix in (".cpp", ".h")]
    messages = {m for p in sources for m in re.findall(r'throw std::\w+\(\s*"([^"]{12,})"\)', p.read_text())}
    assert "Input start > env.end()!" in messages
    unmarked = []
    for page in sorted((ROOT / "docs").rglob("*.rst")):
        text = re.sub(r":error:`[^`]*`", "", page.read_text())
        text = re.sub(r"# .*", "", text)            # what a snippet prints
        unmarked += [(page.name, m) for m in messages if f'"{m}"' in text]
    assert unmarked == []
