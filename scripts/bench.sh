#!/usr/bin/env bash
# Runs every benchmark the build names in build/bench/benchmarks.txt (programs, and the
# provider's launcher script); each prints our figure beside the peer's, measured in the
# same run. Pass names to run only those.
set -euo pipefail
cd "$(dirname "$0")/../${KIT_BUILD_DIR:-build}/bench" 2>/dev/null ||
  { echo "bench: build first (make build)" >&2; exit 1; }
names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  [[ -f benchmarks.txt ]] || { echo "bench: no benchmarks.txt; configure and build again" >&2; exit 1; }
  mapfile -t names < benchmarks.txt
fi
for b in "${names[@]}"; do
  if [[ ! -f "$b" || ! -x "$b" ]]; then
    echo "bench: no benchmark named $b (the known ones: $(tr '\n' ' ' < benchmarks.txt))" >&2
    exit 1
  fi
  echo "== $b"
  "./$b"
done
