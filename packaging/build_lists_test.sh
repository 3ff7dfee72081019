#!/usr/bin/env bash
# Every C++ and Java source and every CMake fragment of the tree is named by a CMake file
# of its folder or of a folder above it: the build lists what it builds, so a file that
# none names (a new fragment after a merge, a test never compiled) is an error here rather
# than a silent gap. The demo server's classes (compiled by scripts/demo.sh) and the
# package test's own check program are not part of the build.
#   usage: build_lists_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
missing=0
declare -A lists_of  # folder -> the text of its CMakeLists.txt and fragments, read once
while IFS= read -r file; do
  name=$(basename "$file")
  dir=$(dirname "$file")
  named=no
  while :; do
    [[ -v "lists_of[$dir]" ]] || lists_of[$dir]=$(cat "$dir"/CMakeLists.txt "$dir"/*.cmake 2>/dev/null || true)
    if grep -qE "(^|[/ (\"])${name//./\\.}([ )\"]|$)" <<<"${lists_of[$dir]}"; then
      named=yes
      break
    fi
    [[ "$dir" == . ]] && break
    dir=$(dirname "$dir")
  done
  if [[ $named == no ]]; then
    echo "FAIL: $file is named by no CMakeLists.txt or fragment of its folder or above"
    missing=$((missing + 1))
  fi
done < <(find . \( -name 'build*' -o -name .git -o -path ./examples/demo-root -o -path ./packaging/testdata \) -prune \
           -o \( -name '*.cc' -o -name '*.cmake' -o -name '*.java' \) -type f -print | sed 's|^\./||' | sort)
[[ $missing -eq 0 ]] || exit 1
echo "every source and fragment is named by the build"
