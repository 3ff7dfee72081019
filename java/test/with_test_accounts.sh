#!/bin/sh
# with_test_accounts.sh PAM_MATRIX NSS_WRAPPER PAM_WRAPPER COMMAND...: runs COMMAND with
# nss_wrapper and pam_wrapper preloaded over accounts of its own (a passwd and group file,
# and a PAM service "skiff" whose pam_matrix holds the passwords), so the realm's look-ups
# and logons run without root and without touching the machine's accounts.
set -eu
pam_matrix=$1 nss_wrapper=$2 pam_wrapper=$3
shift 3
dir=$(mktemp -d /tmp/realm_java_test.XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/pam.d"
cat > "$dir/passwd" <<'END'
root:x:0:0:root:/root:/bin/sh
alice:x:1000:1000:Alice:/home/alice:/bin/sh
svc:x:999:999:service:/var/lib/svc:/usr/sbin/nologin
bob:x:1001:1001:Bob:/srv/users/bob:/bin/sh
nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin
carol:x:60000:60000:Carol::/bin/sh
END
printf 'root:x:0:\nusers:x:100:alice,bob,carol\n' > "$dir/group"
printf 'alice:wonderland:skiff\n' > "$dir/passdb"
module="$pam_matrix passdb=$dir/passdb"
printf 'auth required %s\naccount required %s\n' "$module" "$module" > "$dir/pam.d/skiff"
printf 'auth required pam_deny.so\naccount required pam_deny.so\n' > "$dir/pam.d/other"
export NSS_WRAPPER_PASSWD="$dir/passwd" NSS_WRAPPER_GROUP="$dir/group"
export PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR="$dir/pam.d"
# pam_wrapper 1.1.4 reads the switch under uid_wrapper's name; set both.
export PAM_WRAPPER_DISABLE_DEEPBIND=1 UID_WRAPPER_DISABLE_DEEPBIND=1
unset SKIFF_REALM_PAM_SERVICE
LD_PRELOAD="$nss_wrapper:$pam_wrapper" "$@"
