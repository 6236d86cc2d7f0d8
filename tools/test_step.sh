#!/usr/bin/env bash
# Runs one test step of `make test` and exits with the test runner's status.
#
#   tools/test_step.sh cpp <build dir>               ctest in that build dir
#   tools/test_step.sh python <module dir> <args>...  pytest with the module on the path
#
# Output stays short (the C++ step shows only its last lines), and pipefail
# keeps ctest's status from being replaced by that of the pipe's last command.
set -euo pipefail
step="${1:?step: cpp or python}"
dir="${2:?build or module directory}"
shift 2
case "$step" in
    cpp)
        cd "$dir"
        ctest --output-on-failure 2>&1 | tail -n 25
        ;;
    python)
        PYTHONPATH="$dir${PYTHONPATH:+:$PYTHONPATH}" MPLBACKEND=Agg python3 -m pytest "$@"
        ;;
    *)
        echo "test_step: unknown step '$step'" >&2
        exit 2
        ;;
esac
