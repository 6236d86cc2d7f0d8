"""The type stubs in python/vandrel.pyi against the built module.

mypy's stubtest checks that every public name exists on both sides and that
nothing is left out. It cannot read the signatures of native functions, so a
second check compares every overload's argument names and types, the class
bases and the docstrings with the signature lines the binding layer writes
into each docstring. A last check runs mypy over a little user code, once
where everything must pass and once where every marked line must fail.
"""
import ast
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import vandrel

pytest.importorskip("mypy")

STUB_DIR = Path(__file__).resolve().parents[2] / "python"
STUB = STUB_DIR / "vandrel.pyi"


def tool_env():
    """Environment for a child process: the stubs on MYPYPATH and the very
    module this test imported first on PYTHONPATH."""
    env = dict(os.environ)
    module_dir = str(Path(vandrel.__file__).resolve().parent)
    paths = [module_dir] + [str(Path(p).resolve()) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(paths)
    env["MYPYPATH"] = str(STUB_DIR)
    return env


def plain_config(tmp_path):
    """A configuration of mypy's defaults, so no project setting applies."""
    path = tmp_path / "mypy.ini"
    path.write_text("[mypy]\n")
    return str(path)


def test_stubtest_finds_no_difference(tmp_path):
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "vandrel", "--mypy-config-file", plain_config(tmp_path)],
        cwd=tmp_path, env=tool_env(), capture_output=True, text=True, timeout=600,
    )
    assert result.returncode == 0, result.stdout + result.stderr


# ---------------------------------------------------------------------------
# Signatures, bases and docstrings against the binding layer's docstrings.

# How each argument and result type that the binding layer prints is spelled
# in the stubs. A type missing here means the interface changed: update the
# stubs, then this table.
PARAM_TYPES = {
    "typing.SupportsFloat | typing.SupportsIndex": "_Real",
    "typing.SupportsInt | typing.SupportsIndex": "_Int",
    "complex | typing.SupportsComplex | typing.SupportsFloat | typing.SupportsIndex": "_Complex",
    "bool": "_Bool",
    "bytes": "bytes",
    "numpy.ndarray": "npt.NDArray[Any]",
    "vandrel.AbstractEnvelope": "AbstractEnvelope",
    "vandrel.WaveCache": "WaveCache",
    "typing.Annotated[numpy.typing.ArrayLike, numpy.float64]": "npt.ArrayLike",
    "typing.Annotated[numpy.typing.ArrayLike, numpy.float32]": "_RealArrayLike",
    "typing.Annotated[numpy.typing.ArrayLike, numpy.complex64]": "_ComplexArrayLike",
}
RESULT_TYPES = {
    "None": {"None"},
    "bool": {"bool"},
    "float": {"float"},
    "str": {"str"},
    "bytes": {"bytes"},
    "tuple": {"tuple[float, _Wave]", "tuple[Any, ...]"},
    "list[vandrel.AbstractEnvelope]": {"list[AbstractEnvelope]"},
    # The stubs narrow where the result's class is known.
    "vandrel.AbstractEnvelope": {"AbstractEnvelope", "Self", "EnvSum"},
}


def split_top_level(text):
    """Splits at commas that are not inside brackets."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def runtime_overloads(obj, name):
    """[(params, result, doc)] from a native callable's docstring, where
    params is [(name, type)] without self and the '/' marker; None when the
    object carries no binding-layer signature."""
    doc = obj.__doc__ or ""
    lines = doc.split("\n")
    sig = re.compile(rf"^(?:\d+\. )?{re.escape(name)}\((.*)\) -> (.+)$")
    if len(lines) > 1 and lines[1] == "Overloaded function.":
        starts = [i for i, line in enumerate(lines) if re.match(rf"^\d+\. {re.escape(name)}\(", line)]
    elif sig.match(lines[0]):
        starts = [0]
    else:
        return None
    result = []
    for k, i in enumerate(starts):
        m = sig.match(lines[i])
        params = []
        for p in split_top_level(m.group(1)):
            if p == "/":
                continue
            pname, _, ptype = p.partition(": ")
            params.append((pname, ptype))
        if params and params[0][0] == "self":
            params = params[1:]
        end = starts[k + 1] if k + 1 < len(starts) else len(lines)
        text = "\n".join(lines[i + 1:end]).strip()
        result.append((params, m.group(2), text))
    return result


def parse_stub():
    tree = ast.parse(STUB.read_text())
    classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
    functions = {}
    for n in tree.body:
        if isinstance(n, ast.FunctionDef):
            functions.setdefault(n.name, []).append(n)
    return classes, functions


CLASSES, FUNCTIONS = parse_stub()


def stub_methods(class_name, method):
    """The stub's definitions of a method, looked up through the stub's bases."""
    node = CLASSES[class_name]
    defs = [n for n in node.body if isinstance(n, ast.FunctionDef) and n.name == method]
    if defs:
        return defs
    for base in node.bases:
        if isinstance(base, ast.Name) and base.id in CLASSES:
            found = stub_methods(base.id, method)
            if found:
                return found
    return []


def compare(where, runtime, stubs, is_method):
    assert stubs, f"{where}: missing from the stubs"
    assert len(stubs) == len(runtime), f"{where}: {len(stubs)} stub overloads, {len(runtime)} at run time"
    if len(stubs) > 1:
        for node in stubs:
            assert any(ast.unparse(d) == "overload" for d in node.decorator_list), f"{where}: not an @overload"
    for k, ((params, result, text), node) in enumerate(zip(runtime, stubs), 1):
        label = f"{where} (overload {k})" if len(runtime) > 1 else where
        a = node.args
        assert a.vararg is None and a.kwarg is None and not a.kwonlyargs, f"{label}: *args, **kwargs or keyword-only"
        assert not a.defaults, f"{label}: the module has no default arguments"
        positional = a.posonlyargs + a.args
        if is_method:
            positional = positional[1:]
        assert len(positional) == len(params), f"{label}: {ast.unparse(a)} against {params}"
        for i, (arg, (pname, ptype)) in enumerate(zip(positional, params)):
            if re.fullmatch(r"arg\d+", pname):
                # The binding layer names no argument here: positional only.
                assert i < len(a.posonlyargs) - int(is_method), f"{label}: {arg.arg} should be positional-only"
            else:
                assert arg.arg == pname and i >= len(a.posonlyargs) - int(is_method), (
                    f"{label}: argument {arg.arg!r} should be {pname!r}, positional or keyword")
            assert ptype in PARAM_TYPES, f"{label}: unknown argument type {ptype!r}"
            assert ast.unparse(arg.annotation) == PARAM_TYPES[ptype], (
                f"{label}: {arg.arg} is {ast.unparse(arg.annotation)}, expected {PARAM_TYPES[ptype]}")
        assert result in RESULT_TYPES, f"{label}: unknown result type {result!r}"
        assert ast.unparse(node.returns) in RESULT_TYPES[result], f"{label}: result {ast.unparse(node.returns)}"
        if text:
            doc = ast.get_docstring(node) or ""
            assert doc.startswith(text), f"{label}: the stub's docstring should begin with the module's:\n{text}"


def module_classes():
    return sorted(n for n, v in vars(vandrel).items() if isinstance(v, type))


def module_functions():
    return sorted(n for n, v in vars(vandrel).items() if type(v).__name__ == "builtin_function_or_method")


def test_stubs_declare_exactly_the_module_names():
    declared = {n for n in CLASSES if not n.startswith("_")} | set(FUNCTIONS)
    assert declared == set(module_classes()) | set(module_functions())


@pytest.mark.parametrize("name", module_functions())
def test_function_signatures(name):
    compare(name, runtime_overloads(getattr(vandrel, name), name), FUNCTIONS.get(name, []), is_method=False)


@pytest.mark.parametrize("name", module_classes())
def test_class_bases_docstrings_and_methods(name):
    cls = getattr(vandrel, name)
    node = CLASSES[name]
    runtime_bases = [b.__name__ for b in cls.__bases__ if b.__module__ == "vandrel"]
    assert [ast.unparse(b) for b in node.bases] == runtime_bases, f"{name}: bases differ"
    if cls.__doc__:
        assert ast.get_docstring(node) == cls.__doc__, f"{name}: class docstring differs"

    own = {n for n, v in vars(cls).items() if type(v).__name__ == "instancemethod"}
    stub_own = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    checked = 0
    for method in sorted((own | stub_own) - {"_pybind11_conduit_v1_"}):
        runtime = getattr(cls, method, None)
        overloads = runtime_overloads(runtime, method) if runtime is not None else None
        if overloads is None:
            continue  # stub-only typing markers and the constructor stand-ins; stubtest covers them
        compare(f"{name}.{method}", overloads, stub_methods(name, method), is_method=True)
        checked += 1
    assert checked >= len(own - {"_pybind11_conduit_v1_"})


# ---------------------------------------------------------------------------
# User code through mypy.

GOOD = '''
import copy
import pickle

import numpy as np

import vandrel
from vandrel import Gaussian, GaussianDRAG, WaveCache, decode_envelope

g = Gaussian(0.001, 0.0001, 0.5)
g_kw = Gaussian(t0=0.0, w=1.0, amp=np.float32(0.5))
d = GaussianDRAG(0.002, 0.0001, 1.0, 0.3, 0.01, 0.0)
s = g + (d >> 0.0005)
s += g * 2.0
s += 1j * g
same: Gaussian = g + 0
also_same: Gaussian = 0 + g
copied: Gaussian = g.copy()
shallow: Gaussian = copy.copy(g)
total = sum([g, g_kw])
wc = WaveCache(1e-5)
start_time, wave = decode_envelope(s, wc)
t2, w2 = decode_envelope(env=s, wc=wc, start=0.0, end=0.003)
peak: float = start_time + float(np.abs(wave).max()) + float(w2.real.sum())
train = vandrel.align(g, np.arange(10) * 1e-3)
train += g
real_amps = vandrel.align(g, [0.0, 1e-3], [1.0, 0.5])
complex_amps = vandrel.align(g, [0.0, 1e-3], np.array([1j, 0.5]))
blocks: list[vandrel.AbstractEnvelope] = vandrel.split(train, [0.0, 0.005], [0.005, 0.02])
m = vandrel.mix(train, 0.1, 0.0, dynamical=True)
c = vandrel.Custom(0.0, 1e-5, np.ones(5, dtype=np.float32))
restored = pickle.loads(pickle.dumps(c))
state: bytes = vandrel.serialization(m)
back = vandrel.deserialization(state)
tri = vandrel.Triangle(0.0, 1.0, 1.0, np.bool_(True))
psc = vandrel.PowerSineCosine(0.0, 1.0, 1.0, 2, np.int32(0), 1.0, 0.0)
ok: bool = isinstance(m, vandrel.AbstractEnvelope) and m.is_complex() and m.end() > m.start()
'''

# Each line marked with an error code must fail with that code; no other.
BAD = '''
import numpy as np
import vandrel
g = vandrel.Gaussian(0.0, 1.0)  # call-arg
vandrel.GaussianXPower(0.0, 1.0, 1.0, 2.0)  # arg-type
vandrel.EnvSum()  # abstract
vandrel.Envelope()  # abstract
vandrel.Custom(0.0, 1.0, [1.0, 2.0])  # arg-type
vandrel.Gaussian(t0=0.0, width=1.0, amp=1.0)  # call-arg
g + "x"  # operator
g * g  # operator
g >> g  # operator
vandrel.decode_envelope(g, None)  # call-overload
vandrel.deserialization(bytearray(b"x"))  # arg-type
vandrel.mix(g, 0.1, 0.0)  # call-arg
vandrel.WaveCache("1e-5")  # arg-type
r = vandrel.Rect(0.0, 1.0, 1.0)
r += 1.0  # arg-type
'''


def test_mypy_accepts_good_and_rejects_bad_user_code(tmp_path):
    """The good code includes the process-pool example, which is annotated
    throughout like user code that is checked strictly."""
    (tmp_path / "good.py").write_text(textwrap.dedent(GOOD))
    (tmp_path / "bad.py").write_text(textwrap.dedent(BAD))
    example = Path(__file__).resolve().parents[2] / "examples" / "parallel_channels.py"
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--config-file", plain_config(tmp_path),
         "--cache-dir", str(tmp_path / "cache"), "good.py", "bad.py", str(example)],
        cwd=tmp_path, env=tool_env(), capture_output=True, text=True, timeout=600,
    )
    assert result.returncode in (0, 1) and not result.stderr, result.stdout + result.stderr
    errors = {}
    for line in result.stdout.splitlines():
        m = re.match(r"^(.+?)\.py:(\d+): error: .*\[([\w-]+)\]$", line)
        if m:
            errors.setdefault((Path(m.group(1)).name, int(m.group(2))), set()).add(m.group(3))
    expected = {}
    for number, line in enumerate(textwrap.dedent(BAD).splitlines(), 1):
        m = re.search(r"#\s*([\w-]+)$", line)
        if m:
            expected[("bad", number)] = m.group(1)
    for key, code in expected.items():
        assert code in errors.get(key, set()), f"bad.py:{key[1]} should fail with [{code}]\n{result.stdout}"
    unexpected = {k: v for k, v in errors.items() if k not in expected}
    assert not unexpected, result.stdout
