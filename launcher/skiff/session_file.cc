#include "launcher/skiff/session_file.h"

#include <string.h>

#include "launcher/common/command_line.h"

bool make_session_key(Host &host, std::string *key, int *error) {
  // Secret: the octets drawn and the digits made of them. Digits are taken by
  // rejection so that each is uniform: an octet below 250 gives octet % 10 (25 octets
  // per digit); for the first digit an octet below 252 gives 1 + octet % 9 (28 octets
  // per digit). How many octets are dropped depends only on the dropped octets, never
  // on the digits kept; % by a constant compiles to multiplications, without branches.
  unsigned char pool[32];
  size_t used = sizeof pool;
  std::string digits;
  digits.reserve(kSessionKeyDigits);
  bool ok = true;
  while (ok && digits.size() < kSessionKeyDigits) {
    if (used == sizeof pool) {
      ok = host.random_bytes(pool, sizeof pool, error);
      used = 0;
      continue;
    }
    unsigned octet = pool[used++];
    if (digits.empty() && octet < 252) {
      digits.push_back(static_cast<char>('1' + octet % 9));
    } else if (!digits.empty() && octet < 250) {
      digits.push_back(static_cast<char>('0' + octet % 10));
    }
  }
  explicit_bzero(pool, sizeof pool);
  if (ok) {
    key->swap(digits);
  }
  explicit_bzero(digits.data(), digits.size());
  return ok;
}

void write_session_file(Launcher &launcher) {
  const LaunchSettings &s = launcher.settings;
  if (s.startServer || s.mainClassMode) {
    return;
  }
  Host &host = launcher.host;
  launcher.sessionFile = path_join(launcher.style, s.serverRoot, {"sk.txt"});
  std::string key;
  FileIdentity written;
  int error = 0;
  if (!make_session_key(host, &key, &error) ||
      !host.replace_private_file(launcher.sessionFile, key, &written, &error)) {
    host.write_error("Warning: Cannot open session file " + launcher.sessionFile + ": " +
                     system_error_text(error) + "\n");
    explicit_bzero(key.data(), key.size());
    return;
  }
  launcher.sessionKey.swap(key);
  explicit_bzero(key.data(), key.size());  // the previous key
  launcher.sessionFileWritten = written;
}

void remove_session_file(Launcher &launcher) {
  if (!launcher.sessionFile.empty()) {
    launcher.host.remove_own_file(launcher.sessionFile, launcher.sessionFileWritten);
  }
}
