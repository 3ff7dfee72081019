#!/usr/bin/env bash
# Installs the missing Debian packages of the groups of scripts/packages.txt named on the
# command line (build, test, package, m32, fuzz, demo; none: every group).
# Idempotent: when everything is present it does nothing and needs no root.
#   usage: scripts/setup.sh [GROUP...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wanted=" $* "
known=" "
group=""
missing=()
while read -r line; do
  [[ -z "$line" || "$line" == \#* ]] && continue
  if [[ "$line" =~ ^\[([a-z0-9]+)\]$ ]]; then
    group=${BASH_REMATCH[1]}
    known+="$group "
    continue
  fi
  [[ $# -eq 0 || "$wanted" == *" $group "* ]] || continue
  status=$(dpkg-query -W -f='${Status}' "$line" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$line")
done < "$here/packages.txt"
for name in "$@"; do
  [[ "$known" == *" $name "* ]] || { echo "setup: no package group $name (groups:$known)" >&2; exit 1; }
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi
echo "setup: installing missing packages: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "setup: these packages are missing and installing them needs root:" >&2
  echo "setup:   sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
