"""Running the suite against a module built with AddressSanitizer.

tools/sanitize.sh sets VANDREL_SANITIZE=1 and loads this file as a pytest
plugin (-p sanitize_support). Test files may import `SANITIZED` and
`skip_under_sanitizers` from it for tests that cannot run under the
sanitizers (tests that measure memory, for example: the sanitizer's
allocator keeps freed blocks in quarantine, so resident size is no guide).

As a plugin it does two things:

* It runs the leak check itself when the session ends, while the
  interpreter is still alive, and fails the session for every leaked block
  that the module allocated: one whose allocation stack passes through the
  module's code (its sources, its namespace or the binding library compiled
  into it). CPython also loses a few blocks of its own in a long run, which
  are no concern here; they are counted and named but do not fail the run.
  Suppression files cannot make this distinction, since a suppression
  matches any frame and interpreter frames sit below every allocation that
  the module makes.
* Child processes (examples, type checkers) inherit the sanitizer runtime,
  so memory errors in them are still fatal, but they do not check for
  leaks: their own interpreter's leftovers are not the module's.
"""
import ctypes
import gc
import os
import re
import tempfile
from pathlib import Path

import pytest

SANITIZED = os.environ.get("VANDREL_SANITIZE") == "1"

skip_under_sanitizers = pytest.mark.skipif(
    SANITIZED, reason="not meaningful under AddressSanitizer")

SOURCES = str(Path(__file__).resolve().parents[2] / "src")
# A frame that belongs to the module.
OURS = re.compile(r"vandrel|pybind11|" + re.escape(SOURCES))
LEAK = re.compile(r"^(Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object\(s\)")


def _runtime():
    """The sanitizer runtime's interface, or None when it is not loaded."""
    process = ctypes.CDLL(None)
    try:
        process.__lsan_do_recoverable_leak_check
    except AttributeError:
        return None
    return process


def leak_blocks(report):
    """The leak records of a LeakSanitizer report: (header, frames)."""
    blocks = []
    for line in report.splitlines():
        if LEAK.match(line):
            blocks.append((line, []))
        elif blocks and line.strip().startswith("#"):
            blocks[-1][1].append(line)
    return blocks


def pytest_configure(config):
    options = os.environ.get("ASAN_OPTIONS", "")
    os.environ["ASAN_OPTIONS"] = f"{options}:detect_leaks=0" if options else "detect_leaks=0"


@pytest.hookimpl(trylast=True)
def pytest_sessionfinish(session, exitstatus):
    runtime = _runtime()
    if runtime is None:
        return
    gc.collect()
    with tempfile.TemporaryDirectory() as tmp:
        runtime.__sanitizer_set_report_path(os.path.join(tmp, "leaks").encode())
        found = runtime.__lsan_do_recoverable_leak_check()
        runtime.__sanitizer_set_report_path(b"stderr")
        report = "".join(p.read_text() for p in Path(tmp).iterdir()) if found else ""
    blocks = leak_blocks(report)
    ours, theirs = [], []
    for header, frames in blocks:
        (ours if any(OURS.search(f) for f in frames) else theirs).append((header, frames))
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    write = reporter.write_line if reporter else print
    if reporter and blocks:
        reporter.write("\n")  # after the progress line
    if found and not blocks:
        write("LeakSanitizer found leaks, but its report could not be read")
        session.exitstatus = pytest.ExitCode.TESTS_FAILED
    if theirs:
        size = sum(int(LEAK.match(h).group(2)) for h, _ in theirs)
        write(f"LeakSanitizer: {size} bytes in {len(theirs)} records lost outside the module "
              "(interpreter, NumPy); not counted")
    if ours:
        for header, frames in ours:
            write(header)
            for f in frames:
                write(f)
        write(f"LeakSanitizer: {len(ours)} leak records in the module")
        session.exitstatus = pytest.ExitCode.TESTS_FAILED
