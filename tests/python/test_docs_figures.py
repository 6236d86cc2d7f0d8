"""The README's performance figures are those of the recorded bench run,
docs/bench-results.json, which the performance page prints (the site reads
its own figures from the file when it is built).

QUOTES says where each quoted figure stands in the report; a quoted figure
must be the recorded one rounded to the digits quoted. Every other number
of the README's Performance section must be a setting of the workloads, and
the missed targets it lists must be those of the file.
"""
import json
import re
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "docs" / "_ext"))
import bench_record  # noqa: E402

README = ROOT / "README.md"

W1 = r"W1 drive train"
M1 = r"W1 train of 1000000 pulses"
# (the figure as the README quotes it: a pattern whose group is the figure;
#  the section, row and pick of the report, or None, None and the key of the
#  run's load average; the factor from the report's unit to the README's)
QUOTES = [
    (r"load average\s+([\d.]+) at the start", None, None, "start", 1),
    (r"decoded\s+once, one-shot: ([\d.]+) ms", W1, "vandrel build + cold decode", 4, 1),
    (r"ms and (\d+) page faults", W1, "vandrel build + cold decode", 5, 1),
    (r"faults, ([\d.]+) times faster than A and", W1, "A / (build + cold decode)", 2, 1),
    (r"A and\s+([\d.]+) of the memory floor B", W1, "(build + cold decode) / B", 2, 1),
    (r"in CPU time ([\d.]+) times faster", W1, "CPU ms", "A / both", 1),
    (r"than A and ([\d.]+) of B", W1, "CPU ms", "both / B", 1),
    (r"train takes (\d+) bytes per pulse", r"W1 train of 200000 pulses, built in", "bytes per pulse, RSS growth", 0, 1),
    (r"A million pulses build in ([\d.]+) s", M1, "build: align + mix", 0, 1e-3),
    (r"samples\) in ([\d.]+) s of wall time", M1, "decode, cold cache", 0, 1e-3),
    (r"one-shot, in ([\d.]+) s and", M1, "CPU time", 0, 1e-3),
    (r"s and ([\d.]+) s of CPU\s+time", M1, "CPU time", 1, 1e-3),
    (r"warm decode is ([\d.]+) times faster than A", W1, "A / warm decode", 0, 1),
    (r"fresh pages, ([\d.]+) times", W1, "A / warm decode", 1, 1),
    (r"200,000-pulse train takes ([\d.]+) ms", r"W1 window of 1000 samples, 200000 pulses", "the window", 0, 1),
    (r"whole decode takes (\d+) ms", r"W1 window of 1000 samples, 200000 pulses", "one whole decode", 0, 1),
    (r"windows takes ([\d.]+) of one whole decode", r"W1 sweep of 200000 pulses",
     "200 consecutive windows, each dropped", "sweep / whole", 1),
    (r"and ([\d.]+) with all 200 kept", r"W1 sweep of 200000 pulses", "200 consecutive windows, all kept",
     "sweep / whole", 1),
    (r"million-pulse train takes ([\d.]+) s", "S3 segments", "split + 1000 blocks", 0, 1e-3),
    (r"new cache takes ([\d.]+) s", "S3 segments", "one whole decode", 0, 1e-3),
    (r"and (\d+) MB beyond the train", "S3 segments", "split + 1000 blocks", "+", 1),
    (r"the whole decode needs (\d+) MB", "S3 segments", "one whole decode", "+", 1),
]

# Numbers of the section that describe the workloads and the machine, not
# results of the run.
SETTINGS = {"2", "10,000", "1,000", "200,000", "200", "100", "17", "7", "23.5"}


@pytest.fixture(scope="module")
def record():
    return bench_record.load()


def performance_section():
    text = README.read_text()
    start = text.index("## Performance")
    end = text.find("\n## ", start + 1)
    return text[start:] if end < 0 else text[start:end]


def decimals(figure):
    return len(figure.split(".")[1]) if "." in figure else 0


def quoted_figures(text):
    """(figure as quoted, its span, where it stands in the report) of QUOTES."""
    out = []
    for pattern, section, row, pick, scale in QUOTES:
        found = list(re.finditer(pattern, text))
        assert len(found) == 1, f"{len(found)} matches of {pattern!r} in the README's Performance section"
        out.append((found[0].group(1), found[0].span(1), (section, row, pick, scale)))
    return out


def test_readme_figures_are_the_recorded_ones(record):
    wrong = []
    for figure, _, (section, row, pick, scale) in quoted_figures(performance_section()):
        if section is None:
            value = record.data["load_average_1min"][pick]
        else:
            value = record.figure(section, row, pick) * scale
        if abs(float(figure) - value) > 0.5 * 10 ** -decimals(figure) + 1e-9:
            wrong.append(f"README says {figure}, the run {value:g} ({section} / {row} / {pick})")
    assert wrong == []


def test_every_number_of_the_section_is_checked_or_a_setting():
    text = performance_section()
    checked = [span for _, span, _ in quoted_figures(text)]
    # The listed targets are checked whole, by the test below.
    checked += [m.span() for m in re.finditer(r"`[^`]*\(target [^`]*`", text)]
    unchecked = [m.group(0) for m in re.finditer(r"(?<![\w.])\d[\d,]*(?:\.\d+)?(?![\w.])", text)
                 if not any(a <= m.start() and m.end() <= b for a, b in checked)
                 and m.group(0).rstrip(",") not in SETTINGS]
    assert unchecked == []


def test_readme_lists_the_missed_targets(record):
    text = performance_section()
    listed = set(re.findall(r"`([^`]*\(target [≤≥][^`]*\))`", text))
    missed = {t.text() for t in record.missed()}
    assert listed == missed
    counted = re.search(r"(\d+) of the (\d+) printed targets are missed", text)
    assert counted and (int(counted.group(1)), int(counted.group(2))) == (len(missed), len(record.targets()))


def test_readme_names_the_recorded_machine(record):
    text = performance_section()
    m = record.machine
    assert f"{m['cores']}-core" in text
    assert ("virtual machine" in text) == m["virtual_machine"]
    assert f"{m['memory_gb']:g} GB" in text
    assert f"`{m['transparent_huge_pages']}`" in text


REPORT = [
    "W1 drive train, 10 GaussianDRAG, 100 samples",
    "  vandrel build + cold decode       5.84       0    32.85      56     6.79      45  target: one-shot faults <= 50",
    "  A / warm decode                                 63.3x            14.2x                -  target: drop >= 50, keep >= 40",
    "  bytes per pulse, RSS growth over the build       221  (target <= 256)",
    "  200 windows, all kept        12.00 ms  sweep / whole = 1.60  (target <= 1.5)  peak 9 MB",
]


@pytest.mark.parametrize("extra, expected", [
    (None, [("one-shot faults", 45.0, True), ("drop", 63.3, True), ("keep", 14.2, False),
            ("figure", 221.0, True), ("sweep / whole", 1.6, False)]),
    ("  a row with a target of another form   3.0  (aim: target below 2)", bench_record.RecordError),
])
def test_targets_are_read_from_both_forms_of_the_report(tmp_path, extra, expected):
    path = tmp_path / "results.json"
    path.write_text(json.dumps({"report": REPORT + ([extra] if extra else []), "machine": {}}))
    record = bench_record.load(path)
    if isinstance(expected, type):
        with pytest.raises(expected):
            record.targets()
    else:
        assert [(t.name, t.value, t.met) for t in record.targets()] == expected
