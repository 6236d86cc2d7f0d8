#!/usr/bin/env bash
# Runs one test step of `make test` and exits with the test runner's status.
#
#   tools/test_step.sh cpp <build dir>                 ctest in that build dir
#   tools/test_step.sh python <interpreter> <args>...  pytest run by that interpreter
#
# make test runs the Python suite with the interpreter of the venv that the
# build installed vandrel into, so the suite imports the installed package.
#
# Output stays short (the C++ step shows only its last lines), and pipefail
# keeps ctest's status from being replaced by that of the pipe's last command.
set -euo pipefail
step="${1:?step: cpp or python}"
where="${2:?build directory or interpreter}"
shift 2
case "$step" in
    cpp)
        cd "$where"
        # A build without tests must not pass as one whose tests passed.
        ctest --output-on-failure --no-tests=error 2>&1 | tail -n 25
        ;;
    python)
        MPLBACKEND=Agg "$where" -m pytest "$@"
        ;;
    *)
        echo "test_step: unknown step '$step'" >&2
        exit 2
        ;;
esac
