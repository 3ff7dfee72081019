// The session key and its file sk.txt in the server root, which the server's Java side
// reads and the stop command presents.
#pragma once

#include "launcher/skiff/launcher.h"

constexpr size_t kSessionKeyDigits = 20;

// make_session_key: kSessionKeyDigits decimal digits from the host's random source, the
// first not 0, each digit uniform. False with *error set when the source fails.
bool make_session_key(Host &host, std::string *key, int *error);

// write_session_file: in server mode, a fresh key written to "<root>/sk.txt" through a
// new private file renamed over that name. When that cannot be done it warns
// ("Warning: Cannot open session file ...") and keeps the previous key.
void write_session_file(Launcher &launcher);
// remove_session_file: removes "<root>/sk.txt" when it is still the file this launcher
// wrote last; whatever was put there since is left alone.
void remove_session_file(Launcher &launcher);
