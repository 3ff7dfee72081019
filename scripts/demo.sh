#!/usr/bin/env bash
# make demo: the whole supervision cycle of skiff on a real JDK, step by step, with the
# kit's libraries at work inside the server through the JNI bridge: a page signed with a
# key the Cinder provider generated, and an admin page whose password the realm checks
# over PAM (a throwaway account under nss_wrapper and pam_wrapper: nothing on the machine
# changes).
# Expects `make build` to have run (the Makefile's demo target does that first).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KIT_BUILD_DIR:-build}
root=$PWD/$build/demo-root  # absolute: skiff makes the root its current directory
export JAVA_HOME=${JAVA_HOME:-/usr/lib/jvm/default-java}
unset SKIFF_HOME JAVA_EXE CLASSPATH

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
fail() { printf '\ndemo: FAILED: %s\n' "$*" >&2; exit 1; }

work=$(mktemp -d /tmp/skiff-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT

step "1. Install the kit as a server root: cmake --install $build --prefix $root"
rm -rf "$root"
cmake --install "$build" --prefix "$root" >/dev/null
ls -l "$root/bin" "$root/lib"

step "2. Compile the demo server's classes into $root/classes (against the kit's jars)"
javac -cp "$root/lib/cinder.jar:$root/lib/realm.jar" -d "$root/classes" \
  $(find examples/demo-root -name '*.java')
find "$root/classes" -name '*.class' | sed 's/^/   /'

step "3. A throwaway account for the admin page: nss_wrapper and pam_wrapper (pam_matrix)"
account=demo
password=open-sesame
{ getent passwd "$(id -u)" || true; echo "$account:x:4242:4242:Demo admin:$work:/bin/sh"; } \
  > "$work/passwd"
{ getent group "$(id -g)" || true; echo "$account:x:4242:"; } > "$work/group"
echo "$account:$password:skiff" > "$work/passdb"
mkdir "$work/pam.d"
matrix="$(pkg-config --variable=modules pam_wrapper)/pam_matrix.so passdb=$work/passdb"
printf 'auth required %s\naccount required %s\n' "$matrix" "$matrix" > "$work/pam.d/skiff"
# A service without a file of its own falls back to "other": refuse everyone, as Debian does.
printf 'auth required pam_deny.so\naccount required pam_deny.so\n' > "$work/pam.d/other"
preload="$(realpath "$(gcc -print-file-name=libnss_wrapper.so)"):$(realpath "$(gcc -print-file-name=libpam_wrapper.so)")"
echo "   account $account (password $password) in $work/passwd, PAM service skiff in $work/pam.d"
echo "   LD_PRELOAD=$preload"

step "4. Start $root/bin/skiff -verbose (JAVA_HOME=$JAVA_HOME, LD_LIBRARY_PATH=$root/lib for the bridge); it lists its settings:"
# skiff puts every jar of $root/lib on the class path (cinder.jar, realm.jar); the VM it
# starts inherits the environment, so LD_LIBRARY_PATH lets System.loadLibrary find
# libcinder_jni.so and libserver_jni.so, and the wrappers reach the realm's PAM calls.
env LD_LIBRARY_PATH="$root/lib" LD_PRELOAD="$preload" \
  NSS_WRAPPER_PASSWD="$work/passwd" NSS_WRAPPER_GROUP="$work/group" \
  PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR="$work/pam.d" \
  "$root/bin/skiff" -verbose 2>&1 &
skiff=$!

for _ in $(seq 300); do
  [[ -s "$root/http.port" ]] && break
  kill -0 "$skiff" 2>/dev/null || fail "skiff ended before the server answered"
  sleep 0.1
done
[[ -s "$root/http.port" ]] || fail "the server did not start"
port=$(cat "$root/http.port")
url=http://127.0.0.1:$port
fetch() { curl --noproxy '*' -s "$@"; }

step "5. The session key file $root/sk.txt (mode $(stat -c %a "$root/sk.txt")): $(cat "$root/sk.txt")"

step "6. Fetch $url/ from the server"
page=$(fetch -i "$url/")
printf '%s\n' "$page" | sed 's/^/   /'
[[ "$page" == *"200 OK"* ]] || fail "the page was not served"

step "7. Check the page's MD5withRSA signature with the openssl command line"
fetch -o "$work/page" "$url/page"
fetch -o "$work/page.sig" "$url/page.sig"
fetch -o "$work/key.pem" "$url/key.pem"
sed 's/^/   /' "$work/key.pem"
echo "   \$ openssl dgst -md5 -verify key.pem -signature page.sig page"
verified=$(openssl dgst -md5 -verify "$work/key.pem" -signature "$work/page.sig" "$work/page")
echo "   $verified"
[[ "$verified" == "Verified OK" ]] || fail "openssl did not verify the signature"

step "8. The admin page, password checked by NTUser.checkCrypt over PAM"
status_line() { fetch -i "$@" "$url/admin" | head -n 1 | tr -d '\r'; }
wrong=$(status_line -u "$account:not-the-password")
echo "   $account with a wrong password: $wrong"
right=$(status_line -u "$account:$password")
echo "   $account with the right password: $right"
[[ "$wrong" == *" 401 "* ]] || fail "a wrong password was not refused with 401"
[[ "$right" == *" 200 "* ]] || fail "the right password was not accepted with 200"

step "9. Interrupt skiff (SIGINT, as Ctrl+C does): it runs the stop command with the session key"
kill -INT "$skiff"
status=0
wait "$skiff" || status=$?

step "10. After the stop"
[[ ! -e "$root/sk.txt" ]] || fail "sk.txt is still there"
echo "   sk.txt is gone"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "the server still answers"; fi
echo "   nothing answers on port $port any more"
echo "   skiff ended with status $status"
[[ $status -eq 0 ]] || fail "skiff ended with status $status"
rm -f "$root/http.port"
step "Demo complete: start, serve a signed page, check passwords, interrupt, stop with the key, clean end."
