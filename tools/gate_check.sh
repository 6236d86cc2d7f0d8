#!/usr/bin/env bash
# Proves that the test steps of `make test` report failures: drives
# tools/test_step.sh over a one-line failing GoogleTest case and a one-line
# failing pytest case (and over passing twins, so a step that always fails is
# caught too, and a C++ build folder without tests) in a scratch folder,
# without touching the real build; and tools/layer_check.sh over a copy of
# src/ with a planted back-include.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

expect() {  # expect <pass|fail> <label> <command>...
    local want="$1" label="$2"
    shift 2
    local status=0
    "$@" >"$scratch/out.txt" 2>&1 || status=$?
    if { [ "$want" = fail ] && [ "$status" -eq 0 ]; } || { [ "$want" = pass ] && [ "$status" -ne 0 ]; }; then
        echo "gate check: $label should $want but exited $status; its output:" >&2
        tail -n 15 "$scratch/out.txt" >&2
        failures=$((failures + 1))
    fi
}

# C++: two one-line GoogleTest binaries registered in a hand-written CTest file.
for kind in pass fail; do
    mkdir -p "$scratch/cpp_$kind"
    body='SUCCEED();'
    [ "$kind" = fail ] && body='FAIL() << "planted failure";'
    printf '#include <gtest/gtest.h>\nTEST(Planted, Case) { %s }\n' "$body" > "$scratch/cpp_$kind/planted.cpp"
    g++ -std=c++20 -o "$scratch/cpp_$kind/planted" "$scratch/cpp_$kind/planted.cpp" -lgtest_main -lgtest -pthread
    printf 'add_test(planted "%s")\n' "$scratch/cpp_$kind/planted" > "$scratch/cpp_$kind/CTestTestfile.cmake"
    expect "$kind" "the C++ step over a ${kind}ing test" "$here/test_step.sh" cpp "$scratch/cpp_$kind"
done

# A build folder that registers no test at all (a build without the C++
# tests) must not pass either.
mkdir -p "$scratch/cpp_none"
: > "$scratch/cpp_none/CTestTestfile.cmake"
expect fail "the C++ step over a build without tests" "$here/test_step.sh" cpp "$scratch/cpp_none"

# Python: two one-line pytest files.
mkdir -p "$scratch/py"
echo 'def test_planted(): assert True' > "$scratch/py/test_pass.py"
echo 'def test_planted(): assert False, "planted failure"' > "$scratch/py/test_fail.py"
for kind in pass fail; do
    expect "$kind" "the Python step over a ${kind}ing test" \
        "$here/test_step.sh" python python3 -q -p no:cacheprovider "$scratch/py/test_$kind.py"
done

# Layers: the include check passes on a copy of src/ and fails once a
# header of a lower layer includes a higher one, in either include style.
cp -r "$here/../src" "$scratch/src"
expect pass "the layer check over src/" "$here/layer_check.sh" "$scratch/src"
cp "$scratch/src/shapes/rect.h" "$scratch/rect.h"
echo '#include "../composite/env_sum.h"' >> "$scratch/src/shapes/rect.h"
expect fail "the layer check over shapes including composite" "$here/layer_check.sh" "$scratch/src"
cp "$scratch/rect.h" "$scratch/src/shapes/rect.h"
echo '#include "serial/serial.h"' >> "$scratch/src/core/quanta.h"
expect fail "the layer check over core including serial" "$here/layer_check.sh" "$scratch/src"

if [ "$failures" -ne 0 ]; then
    echo "gate check: $failures of 8 checks failed" >&2
    exit 1
fi
echo "gate check: planted failures turn the C++ and Python steps and the layer check red; 8 passed, 0 failed"
