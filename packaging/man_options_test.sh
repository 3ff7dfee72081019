#!/usr/bin/env bash
# Every program's usage output and its man page name the same options: each option the
# usage names is documented in the page, and each option of the page's synopsis is one the
# usage names (the help switches aside, which a help text need not list). A program that
# prints no usage has no options of its own in its synopsis.
#   usage: man_options_test.sh BIN_DIR MAN1_DIR
set -euo pipefail
bin=$(realpath "$1") man=$(realpath "$2")
failures=0
# Options: -name, --name, or /Name (tickrun's switches; "/?" too). "-Dproperty" is -D.
option_pattern='(^|[][ |("])(--?[A-Za-z][A-Za-z_]*|/[A-Z?][A-Za-z]*)'
options_in() { { grep -oE "$option_pattern" || true; } | sed -E 's/^[][ |("]//; s/^-D[a-z_]+$/-D/' | sort -u; }
# The page's text with roff's escaped minus as a plain one.
page_text() { sed 's/\\-/-/g' "$man/$1.1"; }
synopsis_options() { page_text "$1" | sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' | options_in; }

# program | command printing the usage | help switches the usage need not name
while IFS='|' read -r program command help_switches; do
  usage=$(cd /tmp && env -u DISPLAY bash -c "$command" 2>&1 || true)
  usage_options=$(options_in <<<"$usage")
  documented=$(page_text "$program" | options_in)
  for option in $usage_options; do
    grep -qxF -- "$option" <<<"$documented" ||
      { echo "FAIL: $program: its usage names $option, its man page does not"; failures=$((failures + 1)); }
  done
  for option in $(synopsis_options "$program"); do
    [[ " $help_switches " == *" $option "* ]] && continue
    grep -qxF -- "$option" <<<"$usage_options" ||
      { echo "FAIL: $program: the man page's synopsis names $option, its usage does not"; failures=$((failures + 1)); }
  done
done <<EOF_TABLE
skiff|"$bin/skiff" -help|
tickrun|"$bin/tickrun" /?|/? --help
sluice|"$bin/sluice"|
skiffadmin|true|
authstore|true|
skiffjdk|true|
dsnsweep|true|
EOF_TABLE
[[ $failures -eq 0 ]] || exit 1
echo "usage and man pages name the same options"
