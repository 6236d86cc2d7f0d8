"""Sphinx extension of the vandrel documentation.

- ``.. vandrel-class:: NAME`` and ``.. vandrel-function:: NAME`` write the
  reference entry of a class or function: the signature from the type stubs
  (python/vandrel.pyi), the docstrings of the built module as they stand,
  then the page's own text (the directive's content).
- Every public name of the module must have an entry; a missing one is a
  warning, so a build with -W fails on it.
- ``:error:`Type: message``` quotes an error message of the module
  (tests/python/test_docs_errors.py checks each against the module).
- Figures of the benchmark come from the recorded run, docs/bench-results.json
  (bench_record.py reads it): ``:bench:`SECTION | ROW | PICK``` prints one
  figure as the report prints it (``| FORMAT | SCALE`` after the pick
  reformats it), ``.. bench-run::`` says when, where and at which commit
  the run was made, ``.. bench-report::`` prints the report (or the
  sections whose titles start with the content's lines), and
  ``.. bench-missed-targets::`` lists the targets the run missed, each with
  the explanation given in the content (a definition list whose terms are
  part of the target's text). A figure that is not in the file, a missed
  target without its explanation and an explanation of no missed target are
  warnings.
- The ``.. code-block:: python`` blocks of the user's guide run at build
  time, in order, one namespace per page, in a scratch folder. A block with
  ``:class: no-run`` is only shown; a block with ``:class: mypy`` is also
  type-checked with mypy against the installed stubs. A failing block is a
  warning at its page and line.
"""
import ast
import contextlib
import io
import os
import re
import subprocess
import sys
import tempfile
import traceback
from pathlib import Path

import bench_record
import vandrel
from docutils import nodes
from docutils.parsers.rst import Directive
from docutils.statemachine import StringList
from sphinx.util import logging

logger = logging.getLogger(__name__)

STUB = Path(vandrel.__file__).resolve().parent / "vandrel.pyi"

# The stubs' private aliases, as a reader of the reference wants to see them.
ALIASES = {
    "_Real": "float",
    "_Int": "int",
    "_Bool": "bool",
    "_Complex": "complex",
    "_Wave": "numpy.ndarray",
    "_RealArrayLike": "array_like",
    "_ComplexArrayLike": "array_like",
    "npt.ArrayLike": "array_like",
    "npt.NDArray[Any]": "numpy.ndarray",
    "Self": "Self",
}


def _stub_tree():
    return ast.parse(STUB.read_text())


def _annotation(node):
    if node is None:
        return ""
    text = ast.unparse(node)
    for alias, shown in ALIASES.items():
        text = re.sub(r"(?<![\w.])" + re.escape(alias) + r"(?![\w])", shown, text)
    return text


def _signature(func, skip_self):
    args = func.args.args[1:] if skip_self else func.args.args
    parts = [f"{a.arg}: {_annotation(a.annotation)}" for a in args if a.arg != "/"]
    ret = _annotation(func.returns)
    text = "(" + ", ".join(parts) + ")"
    if ret and ret != "None":
        text += " -> " + ret
    return text


def stub_class(name):
    for node in _stub_tree().body:
        if isinstance(node, ast.ClassDef) and node.name == name:
            return node
    raise LookupError(f"no class {name} in {STUB}")


def stub_functions(name, tree=None):
    """Every definition of a module function in the stubs (one per overload)."""
    found = [n for n in (tree or _stub_tree()).body if isinstance(n, ast.FunctionDef) and n.name == name]
    if not found:
        raise LookupError(f"no function {name} in {STUB}")
    return found


# A line that the binding layer generates: "name(args) -> type", possibly
# numbered ("1. name(...)"), and the "Overloaded function." header.
_GENERATED = re.compile(r"^(\d+\.\s+)?[A-Za-z_][\w.]*\(.*\)(\s*->\s*.*)?$")


def own_docstrings(obj):
    """The docstring texts that the module itself gives obj, one per
    overload, without the lines the binding layer generates."""
    doc = getattr(obj, "__doc__", None)
    if not doc:
        return []
    lines = doc.strip("\n").split("\n")
    pieces, current = [], []
    for line in lines:
        if line.strip() == "Overloaded function.":
            continue
        if _GENERATED.match(line.strip()):
            if any(s.strip() for s in current):
                pieces.append(current)
            current = []
            continue
        current.append(line)
    if any(s.strip() for s in current):
        pieces.append(current)
    return ["\n".join(p).strip("\n") for p in pieces]


def _quote(text, label):
    """The module's docstring as a block, its line breaks kept."""
    box = nodes.container(classes=["vandrel-docstring"])
    box += nodes.paragraph("", "", nodes.strong("", label))
    block = nodes.line_block()
    for line in text.split("\n"):
        block += nodes.line("", line)
    box += block
    return box


# The docstrings are fixed texts: the reference shows them as they are, under
# this label, with a line saying what holds where they are wrong.
HELP_LABEL = "as help() prints it"


def _resolve(dotted):
    obj = vandrel
    for part in dotted.split("."):
        obj = getattr(obj, part)
    return obj


class DocstringDirective(Directive):
    """``.. vandrel-docstring:: Class.method`` shows that object's own
    docstring (nothing when it has none)."""

    required_arguments = 1
    option_spec = {"overload": int, "label": str, "fix": str}

    def run(self):
        texts = own_docstrings(_resolve(self.arguments[0]))
        if "overload" in self.options:
            texts = texts[self.options["overload"] - 1:self.options["overload"]]
        label = self.options.get("label", "Docstring, " + HELP_LABEL)
        boxes = [_quote(t, label) for t in texts]
        if "fix" in self.options and boxes:
            fix = nodes.paragraph(classes=["vandrel-docstring-fix"])
            fix += nodes.strong("", "What holds: ")
            inline, messages = self.state.inline_text(self.options["fix"], self.lineno)
            fix += inline
            boxes[-1] += fix
            boxes += messages
        return boxes


def _fix_option(lines, options, key):
    """The fix option line of a generated docstring directive."""
    if key in options:
        lines.append(f"      :fix: {' '.join(options[key].split())}")


class ClassDirective(Directive):
    """``.. vandrel-class:: NAME``: signature from the stubs, the module's own
    class and constructor docstrings, then the content."""

    required_arguments = 1
    has_content = True
    option_spec = {"class-fix": str, "fix": str}

    def run(self):
        name = self.arguments[0]
        cls = getattr(vandrel, name)
        stub = stub_class(name)
        init = next((n for n in stub.body if isinstance(n, ast.FunctionDef) and n.name == "__init__"), None)
        has_constructor = init is not None and init.args.vararg is None
        signature = _signature(init, skip_self=True) if has_constructor else ""
        bases = ", ".join(f":class:`{b.__name__}`" for b in cls.__bases__ if b.__module__ == "vandrel")
        lines = [f".. py:class:: {name}{signature}", "   :module: vandrel", ""]
        if bases:
            lines += [f"   Bases: {bases}", ""]
        if not has_constructor:
            lines += ["   No Python constructor: calling the class raises :class:`TypeError`.", ""]
        if own_docstrings(cls):
            lines += [f"   .. vandrel-docstring:: {name}", f"      :label: Class docstring, {HELP_LABEL}"]
            _fix_option(lines, self.options, "class-fix")
            lines += [""]
        if has_constructor and own_docstrings(cls.__init__):
            lines += [f"   .. vandrel-docstring:: {name}.__init__",
                      f"      :label: Constructor docstring, {HELP_LABEL}"]
            _fix_option(lines, self.options, "fix")
            lines += [""]
        lines += ["   " + line if line else "" for line in self.content]
        node = nodes.container()
        source, _ = self.state_machine.get_source_and_line(self.lineno)
        self.state.nested_parse(StringList(lines, source=source), self.content_offset, node)
        return node.children


class FunctionDirective(Directive):
    """``.. vandrel-function:: NAME``: one signature per overload from the
    stubs, the module's own docstring of each overload, then the content."""

    required_arguments = 1
    has_content = True
    option_spec = {"fix": str, "fix-1": str, "fix-2": str, "fix-3": str}

    def run(self):
        name = self.arguments[0]
        overloads = stub_functions(name)
        texts = own_docstrings(getattr(vandrel, name))
        sigs = [f"{name}{_signature(f, skip_self=False)}" for f in overloads]
        lines = [f".. py:function:: {sigs[0]}"] + [f"                 {s}" for s in sigs[1:]]
        lines += ["   :module: vandrel", ""]
        for i, text in enumerate(texts, 1):
            label = f"Docstring of overload {i}" if len(texts) > 1 else "Docstring"
            lines += [f"   .. vandrel-docstring:: {name}", f"      :label: {label}, {HELP_LABEL}"]
            if len(texts) > 1:
                lines += [f"      :overload: {i}"]
                _fix_option(lines, self.options, f"fix-{i}")
            else:
                _fix_option(lines, self.options, "fix")
            lines += [""]
        lines += ["   " + line if line else "" for line in self.content]
        node = nodes.container()
        source, _ = self.state_machine.get_source_and_line(self.lineno)
        self.state.nested_parse(StringList(lines, source=source), self.content_offset, node)
        return node.children


def check_reference(app, env):
    """Every class and function of the module has its reference entry."""
    objects = env.get_domain("py").objects
    public = [n for n in dir(vandrel) if not n.startswith("_")]
    for name in public:
        if f"vandrel.{name}" not in objects:
            logger.warning(f"the reference has no entry for vandrel.{name}", type="vandrel", subtype="reference")


def error_role(name, rawtext, text, lineno, inliner, options=None, content=None):
    """:error:`Type: message`: a message the module raises, quoted. The type
    stays in the source, where the test of quoted errors reads it."""
    kind, sep, message = text.partition(": ")
    if not sep or not kind.isidentifier():
        msg = inliner.reporter.warning(f"write :error:`Type: message`, not {text!r}", line=lineno)
        return [inliner.problematic(rawtext, rawtext, msg)], [msg]
    return [nodes.literal(rawtext, f'"{message}"', classes=["error-text"])], []


# ---- figures of the recorded benchmark run --------------------------------

def _record(env):
    """The recorded run; a page that quotes it is read again when it changes."""
    path = Path(env.app.confdir) / "bench-results.json"
    env.note_dependency(str(path))
    return bench_record.load(path)


def bench_role(name, rawtext, text, lineno, inliner, options=None, content=None):
    """:bench:`SECTION | ROW | PICK [| FORMAT | SCALE]`: one figure of the run."""
    env = inliner.document.settings.env
    fields = [f.strip() for f in text.split("|")]
    try:
        if len(fields) not in (3, 4, 5):
            raise bench_record.RecordError("give SECTION | ROW | PICK [| FORMAT | SCALE]")
        section, row, pick = fields[:3]
        pick = int(pick) if pick.isdigit() else pick
        shown = _record(env).figure_text(section, row, pick)
        if len(fields) > 3:
            scale = float(fields[4]) if len(fields) > 4 else 1.0
            shown = format(float(shown) * scale, fields[3])
    except (bench_record.RecordError, ValueError) as err:
        msg = inliner.reporter.warning(f"bench figure {text!r}: {err}", line=lineno)
        return [inliner.problematic(rawtext, rawtext, msg)], [msg]
    return [nodes.inline(rawtext, shown, classes=["bench-figure"])], []


class BenchRunDirective(Directive):
    """When, where and at which commit the quoted run was made."""

    def run(self):
        env = self.state.document.settings.env
        record = _record(env)
        d = record.data
        load = d["load_average_1min"]
        built = d["versions"].get("vandrel") or "built from the checkout"
        text = (f"Recorded {d['recorded'][:10]} at {d['recorded'][11:16]} UTC with ``{d['command']}`` on "
                f"{record.machine_text()}, at commit ``{d['commit']}`` (vandrel {built}, NumPy "
                f"{d['versions']['numpy']}, Python {record.machine['python']}). The load average was "
                f"{load['start']:.1f} at the start and {load['end']:.1f} at the end of the run, on "
                f"{record.machine['cores']} cores shared with other work; the run took {d['minutes']:g} minutes.")
        node = nodes.paragraph()
        self.state.nested_parse(StringList([text]), self.content_offset, node)
        return node.children


class BenchReportDirective(Directive):
    """The printed report of the quoted run, whole or by sections."""

    has_content = True

    def run(self):
        record = _record(self.state.document.settings.env)
        starts = [line.strip() for line in self.content if line.strip()]
        if not starts:
            lines = record.lines
        else:
            lines = []
            try:
                for start in starts:
                    title, rows = record.section(start)
                    lines += [title] + rows
            except bench_record.RecordError as err:
                return [self.state.document.reporter.warning(str(err), line=self.lineno)]
        block = nodes.literal_block("\n".join(lines), "\n".join(lines))
        block["language"] = "text"
        return [block]


class BenchMissedDirective(Directive):
    """The targets that the quoted run missed, from the file, each followed
    by its explanation from the content."""

    has_content = True

    def run(self):
        record = _record(self.state.document.settings.env)
        reporter = self.state.document.reporter
        holder = nodes.container()
        self.state.nested_parse(self.content, self.content_offset, holder)
        explained = {}
        for item in holder.findall(nodes.definition_list_item):
            term = item.next_node(nodes.term).astext()
            explained[term] = item.next_node(nodes.definition).children
        targets = record.targets()
        missed = [t for t in targets if t.met is False]
        out = [nodes.paragraph("", f"The run printed {len(targets)} targets and missed {len(missed)} of them:")]
        listing = nodes.bullet_list()
        used = set()
        problems = []
        for t in missed:
            item = nodes.list_item()
            item += nodes.paragraph("", "", nodes.strong("", t.text()))
            terms = [term for term in explained if term in t.text()]
            if len(terms) != 1:
                problems.append(reporter.warning(
                    f"missed target without exactly one explanation ({len(terms)}): {t.text()}", line=self.lineno))
            for term in terms:
                used.add(term)
                item += [child.deepcopy() for child in explained[term]]
            listing += item
        for term in explained:
            if term not in used:
                problems.append(reporter.warning(f"explanation of no missed target: {term!r}", line=self.lineno))
        if missed:
            out.append(listing)
        return out + problems


# ---- the guide's code runs at build time ---------------------------------

def _mypy(code, where):
    with tempfile.TemporaryDirectory() as scratch:
        path = Path(scratch) / "snippet.py"
        path.write_text(code)
        result = subprocess.run(
            [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--python-executable", sys.executable,
             str(path)],
            capture_output=True, text=True, cwd=scratch,
        )
    if result.returncode != 0:
        logger.warning(f"mypy rejects this block:\n{result.stdout}{result.stderr}", location=where)


def run_page_code(app, doctree):
    docname = app.env.docname
    if not docname.startswith(app.config.vandrel_run_code_in):
        return
    blocks = [n for n in doctree.findall(nodes.literal_block)
              if n.get("language") == "python" and "no-run" not in n.get("classes", [])]
    if not blocks:
        return
    namespace = {"__name__": "__guide__"}
    old = os.getcwd()
    with tempfile.TemporaryDirectory() as scratch:
        os.chdir(scratch)
        try:
            for block in blocks:
                code = block.astext()
                where = (docname, block.line)
                if "mypy" in block.get("classes", []):
                    _mypy(code, where)
                try:
                    # What the blocks print is for the reader, not the build log.
                    with contextlib.redirect_stdout(io.StringIO()):
                        exec(compile(code, f"{docname}:{block.line}", "exec"), namespace)
                except Exception:
                    logger.warning("this block fails:\n" + traceback.format_exc(limit=-3), location=where)
                    return
        finally:
            os.chdir(old)
            import matplotlib.pyplot as plt
            plt.close("all")


def setup(app):
    app.add_config_value("vandrel_run_code_in", "guide/", "env")
    app.add_directive("vandrel-docstring", DocstringDirective)
    app.add_directive("vandrel-class", ClassDirective)
    app.add_directive("vandrel-function", FunctionDirective)
    app.add_role("bench", bench_role)
    app.add_role("error", error_role)
    app.add_directive("bench-run", BenchRunDirective)
    app.add_directive("bench-report", BenchReportDirective)
    app.add_directive("bench-missed-targets", BenchMissedDirective)
    app.connect("doctree-read", run_page_code)
    app.connect("env-check-consistency", check_reference)
    return {"version": "1", "parallel_read_safe": False, "parallel_write_safe": True}
