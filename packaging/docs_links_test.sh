#!/usr/bin/env bash
# Every relative link of README.md and the pages under docs/ names a file or folder that
# exists (a page moved or renamed leaves no dead link behind).
#   usage: docs_links_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
dead=0
for page in README.md docs/*.md; do
  dir=$(dirname "$page")
  # Markdown links and images: ](target) or ](target#anchor); web and mail links aside.
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z "$target" ]] && continue
    if [[ ! -e "$dir/$target" ]]; then
      echo "FAIL: $page links to $target, which does not exist"
      dead=$((dead + 1))
    fi
  done < <(grep -oE '\]\([^) ]+\)' "$page" | sed -E 's/^\]\(//; s/\)$//' | grep -vE '^(https?|mailto):' || true)
done
[[ $dead -eq 0 ]] || exit 1
echo "every relative link of README.md and docs/ resolves"
