"""Reads the results file of a benchmark run (bench/results_file.py writes
it; docs/bench-results.json is the run that the documentation quotes).

A figure is found by where it stands in the printed report: the section
(a line at column 0, found by a regular expression that matches the start
of its title), the row (an indented
line, found by the start of its text) and a pick, either the position of the
number among the row's cells (counting "-" as an empty cell) or the words
that name it in the row ("window / whole" in "window / whole = 0.280").

Targets are read from the rows that print them, in the report's two forms:
"target: drop >= 50, keep >= 40" after a table row, whose cells are the
regimes (one ratio per regime, or ms and faults per regime), and
"(target <= 1.5)" after the figure it applies to. A row that mentions a
target in any other form is an error, so that no target goes unlisted.
"""
import json
import re
from dataclasses import dataclass
from pathlib import Path

DEFAULT = Path(__file__).resolve().parents[1] / "bench-results.json"

NUMBER = r"-?\d+(?:\.\d+)?(?:e[+-]?\d+)?"
# A number cell, or "-" standing alone for a cell without a figure.
_CELL = re.compile(rf"(?<![\w.,/])({NUMBER})x?(?![\w.,])|(?<=\s)-(?=\s|$)")
REGIMES = ("drop", "keep", "one-shot")
_REGIME_TARGET = re.compile(rf"^(drop|keep|one-shot)( faults)? (<=|>=) ({NUMBER})$")
_PAREN_TARGET = re.compile(rf"\(([^()]*?)target (<=|>=) ({NUMBER})( ms)?\)")


class RecordError(LookupError):
    pass


def cells(text):
    """The number cells of a piece of a row as printed, None for a "-" cell."""
    return [m.group(1) for m in _CELL.finditer(text)]


def _label(row):
    """A row's label: its text up to the first gap of two spaces."""
    return re.split(r"\s{2,}", row.strip(), maxsplit=1)[0]


@dataclass
class Target:
    section: str
    row: str
    name: str        # the regime, or the words that name the figure
    shown: str | None    # the figure as printed
    op: str
    limit: float

    @property
    def value(self):
        return None if self.shown is None else float(self.shown)

    @property
    def met(self):
        if self.value is None:
            return None
        return self.value <= self.limit if self.op == "<=" else self.value >= self.limit

    def text(self):
        """The target in a line: the section's title, the row's label (up to
        its first colon when a name follows), the figure's name, the figure
        and the target, for example "W1 drive train, 10000 GaussianDRAG,
        1000141 samples: A / warm decode, keep: 14.2 (target ≥ 40)"."""
        shown = "not measured" if self.shown is None else self.shown
        op = {"<=": "≤", ">=": "≥"}[self.op]
        name = "" if self.name == "figure" else f", {self.name}"
        section = re.sub(r"\s*\(median of \d+\)$", "", self.section)
        row = self.row if self.name == "figure" else self.row.split(":")[0]
        return f"{section}: {row}{name}: {shown} (target {op} {self.limit:g})"


class Record:
    def __init__(self, data):
        self.data = data
        self.lines = data["report"]
        self.sections = []          # (title, [rows])
        for line in self.lines:
            if line and not line[0].isspace():
                self.sections.append((line, []))
            elif self.sections and line.strip():
                self.sections[-1][1].append(line)

    @property
    def machine(self):
        return self.data["machine"]

    def section(self, pattern):
        """The section whose title matches the pattern (a regular
        expression searched from the title's start)."""
        found = [s for s in self.sections if re.match(pattern, s[0])]
        if len(found) != 1:
            raise RecordError(f"{len(found)} section titles of the report match {pattern!r}")
        return found[0]

    def row(self, section, start):
        title, rows = self.section(section)
        found = [r for r in rows if r.strip().startswith(start)]
        if len(found) != 1:
            raise RecordError(f"{len(found)} rows of {title!r} start with {start!r}")
        return found[0]

    def figure_text(self, section, row, pick):
        """The figure as the report prints it."""
        line = self.row(section, row)
        rest = line.strip()[len(row):]
        if isinstance(pick, int):
            found = [m for m in _CELL.finditer(rest)]
            if pick >= len(found) or found[pick].group(1) is None:
                raise RecordError(f"no figure {pick} in {line.strip()!r}")
            return found[pick].group(1)
        m = re.search(re.escape(pick) + rf"\s*=?\s*({NUMBER})", rest)
        if not m:
            raise RecordError(f"no figure {pick!r} in {line.strip()!r}")
        return m.group(1)

    def figure(self, section, row, pick):
        return float(self.figure_text(section, row, pick))

    def targets(self):
        """Every target the report prints, with the figure it applies to."""
        out = []
        for title, rows in self.sections:
            for line in rows:
                if "target" not in line:
                    continue
                found = self._regime_targets(title, line) or self._paren_targets(title, line)
                if not found and "skipped" in line:
                    m = re.search(rf"target: (.*?) (<=|>=) ({NUMBER})", line)
                    if m:
                        found = [Target(title, _label(line), m.group(1), None, m.group(2), float(m.group(3)))]
                if not found:
                    raise RecordError(f"a target in a form this reader does not know: {line.strip()!r}")
                out += found
        return out

    def missed(self):
        return [t for t in self.targets() if t.met is False]

    @staticmethod
    def _regime_targets(title, line):
        head, sep, spec = line.partition("target: ")
        if not sep:
            return []
        parts = [_REGIME_TARGET.match(p.strip()) for p in spec.split(",")]
        if not all(parts):
            return []
        label = _label(head)
        values = cells(head.strip()[len(label):])
        paired = len(values) == 2 * len(REGIMES)
        out = []
        for m in parts:
            regime, faults, op, limit = m.group(1), bool(m.group(2)), m.group(3), float(m.group(4))
            i = REGIMES.index(regime)
            if paired:
                value = values[2 * i + (1 if faults else 0)]
            elif len(values) == len(REGIMES) and not faults:
                value = values[i]
            else:
                raise RecordError(f"cannot tell the cells of {line.strip()!r}")
            out.append(Target(title, label, regime + (" faults" if faults else ""), value, op, limit))
        return out

    @staticmethod
    def _paren_targets(title, line):
        out = []
        for m in _PAREN_TARGET.finditer(line):
            before = line[:m.start()]
            values = cells(before)
            if not values or values[-1] is None:
                raise RecordError(f"no figure before the target in {line.strip()!r}")
            label = _label(before)
            named = re.search(rf"([^,]*?)\s*=\s*{NUMBER}\S*\s*$", before.rstrip())
            if named:
                name = re.split(r"\s{2,}|, ", named.group(1).strip())[-1]
                label = re.sub(rf",?\s*{re.escape(name)}\s*=\s*\S+$", "", label)
            else:
                name = "figure"
            out.append(Target(title, label, name, values[-1], m.group(2), float(m.group(3))))
        return out

    def machine_text(self):
        m = self.machine
        kind = "virtual machine" if m.get("virtual_machine") else "machine"
        return (f"a {m['cores']}-core {kind} ({m['processor']}, {m['memory_gb']:g} GB of memory, "
                f"Linux {m['kernel']}, transparent huge pages in {m['transparent_huge_pages']} mode)")


def load(path=DEFAULT):
    with open(path) as f:
        return Record(json.load(f))
