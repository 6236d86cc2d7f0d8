"""Running the suite against a module built with AddressSanitizer.

tools/sanitize.sh sets VANDREL_SANITIZE=1 and loads this file as a pytest
plugin (-p sanitize_support). Test files may import `SANITIZED` and
`skip_under_sanitizers` from it for tests that cannot run under the
sanitizers (tests that measure memory, for example: the sanitizer's
allocator keeps freed blocks in quarantine, so resident size is no guide).

As a plugin it does two things:

* The leak check runs when the session ends, while the interpreter is still
  alive. Everything the interpreter owns is reachable then, so only blocks
  that nothing points to are reported: native objects that were lost. The
  check at process exit would also see what CPython deliberately leaves
  behind at finalisation, so it is switched off by running this one.
* Child processes (examples, type checkers) inherit the sanitizer runtime,
  so memory errors in them are still fatal, but they do not run a leak check
  at exit: their own interpreter's exit leftovers are not the module's.
"""
import ctypes
import gc
import os

import pytest

SANITIZED = os.environ.get("VANDREL_SANITIZE") == "1"

skip_under_sanitizers = pytest.mark.skipif(
    SANITIZED, reason="not meaningful under AddressSanitizer")


def _runtime():
    """The sanitizer runtime's interface, or None when it is not loaded."""
    process = ctypes.CDLL(None)
    try:
        process.__lsan_do_leak_check
    except AttributeError:
        return None
    return process


def pytest_configure(config):
    options = os.environ.get("ASAN_OPTIONS", "")
    os.environ["ASAN_OPTIONS"] = f"{options}:detect_leaks=0" if options else "detect_leaks=0"


@pytest.hookimpl(trylast=True)
def pytest_unconfigure(config):
    runtime = _runtime()
    if runtime is None:
        return
    gc.collect()
    # Reports and exits with the sanitizer's exit code when something leaked;
    # afterwards the check at process exit no longer runs.
    runtime.__lsan_do_leak_check()
