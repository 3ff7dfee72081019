#!/usr/bin/env bash
# Builds the .deb of a finished build with cpack, unpacks it with dpkg-deb -x into a
# temporary folder and runs the installed programs from there, as an owner would after
# installing the package (nothing of the build tree is on any path).
#   usage: package_test.sh CPACK_CONFIG VERSION JAVA
set -euo pipefail
config=$1 version=$2 java=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/skiff-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(echo "$work"/out/skiff_*.deb)
[[ -f "$deb" ]] || { echo "no .deb made"; cat "$work/cpack.log"; exit 1; }

# The control data: computed dependencies, the JDK recommended, the version.
info=$(dpkg-deb -I "$deb")
grep -q "^ Version: $version$" <<<"$info" || fail "control: no Version $version"
grep -Eq '^ Depends: .*libc6' <<<"$info" || fail "control: Depends not computed: $info"
grep -Eq '^ Recommends: .*default-jdk-headless' <<<"$info" || fail "control: no JDK recommended"
if dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./opt/skiff/\|^\./$\|^\./opt/$'; then
  fail "files outside /opt/skiff"
fi

dpkg-deb -x "$deb" "$work/root"
root=$work/root/opt/skiff
cd "$work"
unset SKIFF_HOME JAVA_HOME JAVA_EXE CLASSPATH DISPLAY LD_LIBRARY_PATH

for program in skiff skiffadmin authstore skiffjdk sluice tickrun dsnsweep; do
  [[ -x "$root/bin/$program" ]] || fail "bin/$program missing"
  readelf -p .note.skiff.version "$root/bin/$program" 2>/dev/null | grep -q "$version" ||
    fail "bin/$program carries no version note $version"
done
for library in cinder server; do
  readelf -d "$root/lib/lib$library.so" | grep -q "SONAME.*lib$library.so.${version%%.*}\]" ||
    fail "lib$library.so has no soname lib$library.so.${version%%.*}"
  readelf -p .note.skiff.version "$root/lib/lib$library.so" | grep -q "$version" ||
    fail "lib$library.so carries no version note"
done
for file in lib/libcinder_jni.so lib/libserver_jni.so lib/cinder.jar lib/realm.jar \
            share/man/man7/cinder-provider.7 share/doc/skiff/README.md \
            share/doc/skiff/docs/packaging.md share/doc/skiff/examples/tickrun/events.tab; do
  [[ -f "$root/$file" ]] || fail "$file missing"
done
grep -qx "ExecStart=/opt/skiff/bin/skiff" "$root/lib/systemd/system/skiff.service" ||
  fail "the unit does not start /opt/skiff/bin/skiff"

# Every man page renders with no warning from man or groff.
for page in "$root"/share/man/man*/*; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "man -l $(basename "$page"): $warnings"
done

# skiff -help: the usage and help on standard error, status 0.
status=0
"$root/bin/skiff" -help 2>"$work/skiff.err" >/dev/null || status=$?
[[ $status -eq 0 ]] || fail "skiff -help ended with $status"
grep -q '^Usage: skiff ' "$work/skiff.err" || fail "skiff -help printed no usage"

# tickrun /? with no display: the help on standard output, status 0.
status=0
"$root/bin/tickrun" /? >"$work/tickrun.out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "tickrun /? ended with $status"
grep -q '/ContinueOnError' "$work/tickrun.out" || fail "tickrun /? printed no help"

# dsnsweep against a temporary odbc.ini: both data sources of the SQL Server driver go,
# another one stays.
mkdir "$work/odbc"
printf '[SQL Server]\nDriver = /opt/sqlserver/lib/libsqlsrv.so\n' >"$work/odbc/odbcinst.ini"
printf '[pelta]\nDriver = SQL Server\n\n[lumometa]\nDriver = SQL Server\n\n[keep]\nDriver = Other\n' \
  >"$work/odbc/odbc.ini"
ODBCSYSINI=$work/odbc "$root/bin/dsnsweep" >"$work/dsnsweep.out" 2>&1 || fail "dsnsweep failed"
grep -q 'Succeed removing pelta data source!' "$work/dsnsweep.out" ||
  fail "dsnsweep: $(cat "$work/dsnsweep.out")"
if grep -q 'pelta\|lumometa' "$work/odbc/odbc.ini"; then fail "dsnsweep left a data source"; fi
grep -q '^\[keep\]' "$work/odbc/odbc.ini" || fail "dsnsweep removed another data source"

# The provider in a JVM, with the installed jar and the installed bridge only.
"$java" -Djava.library.path="$root/lib" -cp "$root/lib/cinder.jar" \
  "$here/testdata/ProviderCheck.java" >"$work/java.out" 2>&1 || true
grep -qx 'provider ok' "$work/java.out" || fail "provider: $(cat "$work/java.out")"

[[ $failures -eq 0 ]] || exit 1
echo "package $(basename "$deb"): installed programs, libraries and pages check out"
