# Every target runs inside the toolchain: the host itself when its python3
# is 3.14 with NumPy, pybind11 >= 3 and libcerf, otherwise a Debian-testing
# root that tools/toolchain.sh builds once per machine.
SHELL := /bin/bash
RUN := $(shell tools/toolchain.sh)
BUILD := build/release
PY := PYTHONPATH=$(CURDIR)/$(BUILD) MPLBACKEND=Agg python3

.PHONY: all build test test-cpp test-python test-package demo bench clean toolchain

all: build

toolchain:
	@tools/toolchain.sh >/dev/null

build:
	$(RUN) bash -c 'cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANDREL_BUILD_TESTS=ON >/dev/null && ninja -C $(BUILD)'

test-cpp: build
	$(RUN) bash -c 'cd $(BUILD) && ctest --output-on-failure 2>&1 | tail -n 25'

test-python: build
	$(RUN) bash -c '$(PY) -m pytest tests/python'

# pip install . into a fresh offline venv, then import and decode.
test-package:
	$(RUN) tools/package_check.sh

test: test-cpp test-python test-package

demo: build
	$(RUN) bash -c '$(PY) examples/demo.py --out out/demo.png'

clean:
	rm -rf build out

# Decode benchmarks with ratios against NumPy, measured side by side.
bench: build
	$(RUN) bash -c '$(PY) bench/bench.py'
