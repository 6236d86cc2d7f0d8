#!/usr/bin/env bash
# Runs the fuzz target for $1 seconds (further arguments go to libFuzzer)
# over the corpus and the seeds, and fails when the run found anything:
# libFuzzer's fork mode with -ignore_crashes=1 goes on past a finding and
# exits 0, so every input the run left in build/fuzz/artifacts is listed and
# counts as a failure (slow units, which libFuzzer also leaves there, are
# listed by it and do not).
set -u
seconds=$1
shift
mkdir -p build/fuzz/corpus build/fuzz/artifacts
marker=$(mktemp build/fuzz/.run.XXXXXX)
build/fuzz/fuzz/vandrel_fuzz_reader -max_total_time="$seconds" -max_len=65536 \
    -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 "$@" \
    -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus build/fuzz/seeds
status=$?
# Slow units are reports, not findings.
found=$(find build/fuzz/artifacts -type f -newer "$marker" ! -name 'slow-unit-*' | sort)
rm -f "$marker"
if [ -n "$found" ]; then
    echo "fuzz: this run left $(echo "$found" | wc -l) input(s) in build/fuzz/artifacts:" >&2
    echo "$found" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then echo "fuzz: the target exited with status $status" >&2; fi
exit "$status"
