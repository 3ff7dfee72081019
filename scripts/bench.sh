#!/usr/bin/env bash
# Runs every benchmark program of build/bench; each prints our figure beside the
# peer's, measured in the same run. Pass names to run only those. Only regular
# executable files are benchmarks (CMake keeps its own folders there too).
set -euo pipefail
cd "$(dirname "$0")/../build/bench" 2>/dev/null || { echo "bench: build first (make build)" >&2; exit 1; }
names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for f in *; do
    [[ -f "$f" && -x "$f" ]] && names+=("$f")
  done
fi
for b in "${names[@]}"; do
  if [[ ! -f "$b" || ! -x "$b" ]]; then
    echo "bench: no benchmark named $b" >&2
    exit 1
  fi
  echo "== $b"
  "./$b"
done
