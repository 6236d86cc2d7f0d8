# Every target runs inside the toolchain: the host itself when its python3
# is 3.14 with NumPy, pybind11 >= 3 and libcerf, otherwise a Debian-testing
# root that tools/toolchain.sh builds once per machine and user (root or an
# ordinary user, who needs no root for it).
SHELL := /bin/bash
# The toolchain's command prefix, looked up when a recipe first uses it and
# kept for the rest of the run: targets that need no toolchain (clean) never
# run the lookup. When there is no toolchain (tools/toolchain.sh has said
# why), the prefix is `false`, so that no recipe runs on the host instead.
RUN = $(eval RUN := $(shell tools/toolchain.sh || echo false))$(RUN)
BUILD := build/release
VENV := out/venv
# The checkout's root is on the path for the helpers in testkit/.
PY := PYTHONPATH=$(CURDIR)/$(BUILD):$(CURDIR) MPLBACKEND=Agg python3

.PHONY: all build venv wheel test test-layers test-gate test-cpp test-python test-package test-launcher test-rootless test-wheel test-docs docs demo bench clean toolchain

all: build

toolchain:
	@tools/toolchain.sh >/dev/null

# pip installs the checkout into $(VENV), building the module and the C++
# tests in $(BUILD): the one compile that every target below uses.
build:
	$(RUN) tools/build.sh

# A Python with vandrel installed; tools/python runs it from any folder.
venv: build

# Each test step exits with its runner's status (tools/test_step.sh).
test-cpp: build
	$(RUN) tools/test_step.sh cpp $(BUILD)

# The Python suite runs against the package that pip installed.
test-python: build
	$(RUN) tools/test_step.sh python $(CURDIR)/$(VENV)/bin/python tests/python

# The folders of src/ include one way, in the order of src/layers.txt.
test-layers:
	$(RUN) tools/layer_check.sh

# Plants a failing C++ and a failing Python test in a scratch folder and
# checks that the steps above report them.
test-gate:
	$(RUN) tools/gate_check.sh

# The installed package: where it lives, that it decodes, that mypy finds
# its stubs.
test-package: build
	$(RUN) tools/package_check.sh $(VENV)

# On the host: tools/python runs a user's script in a folder outside the
# checkout (it enters the toolchain root itself).
test-launcher: build
	tools/launcher_check.sh

# As an ordinary user: the launcher check and one test module through
# tools/python, in a copy of the checkout, with the user's own toolchain
# root. Run by root, it makes that user (useradd) or reuses it.
test-rootless: build
	tools/rootless_check.sh

# The binary wheel for CPython 3.14 on x86-64 Linux, libcerf inside it, and
# the sdist, in out/dist.
wheel: build
	$(RUN) tools/wheel.sh

# The wheel installs with pip --no-index into a clean Python 3.14 without a
# compiler, pybind11 or libcerf (a second root), and the Python suite passes
# against it there.
test-wheel: wheel
	tools/wheel_check.sh

# The documentation site, warnings as errors: the reference of every class
# and function, the guide's code blocks run and the gallery executed.
docs: build
	$(RUN) tools/docs.sh

test-docs: docs

test: test-layers test-gate test-cpp test-python test-package test-launcher test-rootless test-wheel test-docs

demo: build
	$(RUN) bash -c '$(PY) examples/demo.py --out out/demo.png'

clean:
	rm -rf build out

# Decode benchmarks with ratios against NumPy, measured side by side.
# BENCH_FLAGS passes options, for example BENCH_FLAGS="--section cost" for
# the rows of costly decodes beside their twins alone. A full run also
# writes its report, machine and commit to BENCH_RESULTS; the documentation
# quotes the copy in docs/bench-results.json. The commit and the huge page
# mode are read here, on the host, which the toolchain root does not show.
BENCH_FLAGS ?=
BENCH_RESULTS ?= out/bench-results.json
bench: build
	$(RUN) bash -c 'BENCH_COMMIT="$(shell git describe --always --dirty --abbrev=12)" \
	  BENCH_THP="$(shell cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null)" \
	  $(PY) bench/bench.py --results $(BENCH_RESULTS) $(BENCH_FLAGS)'

# Fuzzes the stream reader: builds the sanitized target with clang (preset
# "fuzz" of CMakePresets.json), writes the seed corpus with the release
# module, then runs for FUZZ_SECONDS. Any
# crash, leak, timeout, sanitizer report or exceeded budget (the target
# holds every decode to CPU time and heap growth proportional to its work
# and output, see fuzz/budget.h) fails the target and leaves the
# input in build/fuzz/artifacts. The target times its decodes in CPU time;
# libFuzzer's own timeout is wall time and only catches runaways, so it is
# generous enough for a loaded machine.
# FUZZ_FLAGS passes further libFuzzer options, for example
# FUZZ_FLAGS="-fork=1 -ignore_crashes=1" to go on past findings; the target
# still fails then, listing every input the run left (fuzz/run.sh).
FUZZ_SECONDS ?= 60
FUZZ_FLAGS ?=
.PHONY: fuzz
fuzz: build
	$(RUN) bash -c 'cmake --preset fuzz >/dev/null \
	  && cmake --build --preset fuzz --parallel 2 \
	  && $(PY) fuzz/seeds.py build/fuzz/seeds \
	  && fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_FLAGS)'

# Builds the module and the C++ tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/asan (preset "sanitize") and runs both
# test suites against them; any memory error, native leak or undefined
# behaviour fails the target.
.PHONY: sanitize
sanitize:
	$(RUN) tools/sanitize.sh
