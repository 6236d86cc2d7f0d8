#!/usr/bin/env bash
# Builds the module and the C++ tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/asan, then runs the C++ tests and the
# whole Python suite against the sanitized module. Any memory error, any
# undefined behaviour and any leak of memory that the module allocated fails
# the run.
#
# Runs inside the toolchain (make sanitize takes care of that). Extra
# arguments go to pytest, e.g. tools/sanitize.sh tests/python/test_hostile_*.py.
# SANITIZE_JOBS sets the build's parallelism (default: the number of CPUs).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo="$PWD"
build=build/asan
began=$SECONDS

# The preset "sanitize" of CMakePresets.json builds in $build: every UBSan
# report fatal, frame pointers for the fast unwinder's whole stacks, and the
# module's own allocators (node pool, kept block, scratch region) running as
# in release with their free memory poisoned (src/core/sanitizer.h); the C++
# test PoisonedAllocatorsDeathTest checks that a use after free inside them
# is reported. The project's own -ffp-contract=off is added by CMake as always.
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --parallel "${SANITIZE_JOBS:-$(nproc)}"
built=$SECONDS

# The interpreter is not built with the sanitizers, so their runtimes must be
# loaded before anything else. libstdc++ goes along: the ASan runtime looks up
# the real __cxa_throw when it starts, and a C program like python3 would not
# have loaded libstdc++ by then.
preload="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so) $(gcc -print-file-name=libstdc++.so)"

# allocator_may_return_null: malloc answers an impossible request with NULL,
# as the plain allocator does, so NumPy raises MemoryError.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0"
# use_poisoned: the leak check follows pointers in poisoned memory too. The
# node pool links its free blocks through their first word while they are
# poisoned; without it, every free block but the first of a size would be
# reported as lost. Blocks are cleared when freed, so no stale pointer in
# them hides a leak.
export LSAN_OPTIONS="suppressions=$repo/tools/lsan.supp:print_suppressions=0:use_poisoned=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export VANDREL_SANITIZE=1

echo "== C++ tests"
"$build/vandrel_cpp_tests" --gtest_brief=1

echo "== Python tests"
# Sanitized frames are several times the size of release ones (red zones
# around every local), and the deep-tree tests walk 4000 nested sums, whose
# walk takes a handful of frames per level: the release build needs 3 to 4 MB
# of the default 8 MB for them, the sanitized one more.
ulimit -s $((64 * 1024)) 2>/dev/null || ulimit -s unlimited 2>/dev/null || true
# PYTHONMALLOC=malloc sends every Python allocation through the sanitizer's
# allocator, so a buffer handed between NumPy, Python and the module is
# checked on both sides. The faulthandler plugin is off so that a crash
# reaches the sanitizer, and output is captured at the Python level only, so
# that the sanitizer's report of a crash inside a test is not lost with the
# captured output. The sanitize_support plugin runs the leak check when the
# session ends, in place of the check at exit (see there why).
LSAN_OPTIONS="$LSAN_OPTIONS:leak_check_at_exit=0" PYTHONMALLOC=malloc \
    PYTHONPATH="$repo/$build:$repo/tests/python" LD_PRELOAD="$preload" \
    python3 -m pytest -p no:cacheprovider -p no:faulthandler -p sanitize_support --capture=sys \
    "${@:-tests/python}"

echo "sanitize: build $((built - began)) s, tests $((SECONDS - built)) s, total $((SECONDS - began)) s"
