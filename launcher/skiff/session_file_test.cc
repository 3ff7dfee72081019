#include "launcher/skiff/session_file.h"

#include <cerrno>

#include "launcher/skiff/skiff_fixture.h"

namespace {

const std::string kKeyFile = "C:\\srv\\sk.txt";

TEST(SessionKey, DigitsAreTakenWithoutBiasAndTheFirstIsNeverZero) {
  struct Row {
    std::vector<unsigned char> octets;
    std::string want_start;  // the key's first digits
  };
  const Row rows[] = {
      // first digit: octets 252..255 are dropped, the others give 1 + octet % 9
      {{0, 0}, "10"},
      {{8, 9}, "99"},
      {{251, 249}, "99"},
      {{252, 253, 254, 255, 9, 9}, "19"},
      // later digits: octets 250..255 are dropped, the others give octet % 10
      {{0, 250, 251, 255, 123, 7}, "137"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.want_start);
    FakeHost host(windows_path_style());
    host.random_octets.assign(row.octets.begin(), row.octets.end());
    host.random_octets.resize(64, 0);  // then zeros: digit 0 from here on
    std::string key = "junk";
    int error = 0;
    ASSERT_TRUE(make_session_key(host, &key, &error));
    ASSERT_EQ(key.size(), kSessionKeyDigits);
    EXPECT_EQ(key.substr(0, row.want_start.size()), row.want_start);
    EXPECT_EQ(key.find_first_not_of('0', row.want_start.size()), std::string::npos);
  }
}

TEST(SessionKey, EachDigitValueComesFromAsManyOctets) {
  // Every octet value once in each place: each first digit 1..9 must come from 28
  // octets and each later digit 0..9 from 25, or some keys would be likelier than
  // others. The octets after the probe tell whether it was dropped.
  std::vector<int> first(10), later(10);
  int first_dropped = 0, later_dropped = 0;
  for (int octet = 0; octet < 256; octet++) {
    const unsigned char probe = static_cast<unsigned char>(octet);
    std::string key;
    int error = 0;
    FakeHost host(windows_path_style());
    // [probe, 4, 3...]: taken, the key goes on "43..."; dropped, 4 makes the first digit
    host.random_octets = {probe, 4};
    host.random_octets.resize(64, 3);
    ASSERT_TRUE(make_session_key(host, &key, &error));
    key[1] == '4' ? first[key[0] - '0']++ : first_dropped++;
    // [1, probe, 3, 4...]: taken, the key goes on "34..."; dropped, 3 makes the second digit
    host.random_octets = {1, probe, 3};
    host.random_octets.resize(64, 4);
    ASSERT_TRUE(make_session_key(host, &key, &error));
    key[2] == '3' ? later[key[1] - '0']++ : later_dropped++;
  }
  EXPECT_EQ(first, (std::vector<int>{0, 28, 28, 28, 28, 28, 28, 28, 28, 28}));
  EXPECT_EQ(first_dropped, 4);
  EXPECT_EQ(later, (std::vector<int>{25, 25, 25, 25, 25, 25, 25, 25, 25, 25}));
  EXPECT_EQ(later_dropped, 6);
}

TEST(SessionKey, AFailingSourceGivesNoKey) {
  FakeHost host(windows_path_style());
  host.random_error = EIO;
  std::string key = "old";
  int error = 0;
  EXPECT_FALSE(make_session_key(host, &key, &error));
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(key, "old");
}

class SessionFileTest : public SkiffTest {
 protected:
  void SetUp() override { ASSERT_EQ(prepare({}), std::nullopt); }
};

TEST_F(SessionFileTest, EachWriteIsAFreshPrivateKeyAndOnlyOurFileIsRemoved) {
  write_session_file(launcher);
  std::string first = launcher.sessionKey;
  EXPECT_EQ(host.file_content(kKeyFile), first);
  EXPECT_EQ(host.file_mode(kKeyFile), 0600);
  write_session_file(launcher);
  EXPECT_NE(launcher.sessionKey, first);
  EXPECT_EQ(host.file_content(kKeyFile), launcher.sessionKey);

  // a file put in its place after the write is not ours to remove
  host.add_file(kKeyFile, "someone else's");
  remove_session_file(launcher);
  EXPECT_EQ(host.file_content(kKeyFile), "someone else's");

  write_session_file(launcher);  // replaces it
  EXPECT_EQ(host.file_content(kKeyFile), launcher.sessionKey);
  remove_session_file(launcher);
  EXPECT_FALSE(host.file_content(kKeyFile).has_value());
  EXPECT_EQ(host.error_output, "");
}

TEST(SessionFile, WhatCannotBeReplacedWarnsAndKeepsThePreviousKey) {
  struct Row {
    std::function<void(FakeHost &)> plant;
    std::string want_reason;
  };
  const Row rows[] = {
      {[](FakeHost &host) { host.add_directory(kKeyFile); }, "Is a directory"},
      {[](FakeHost &host) { host.unwritable.insert(kKeyFile); }, "Permission denied"},
      {[](FakeHost &host) { host.random_error = EIO; }, "Input/output error"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.want_reason);
    FakeHost host(windows_path_style());
    install_kit(host);
    Launcher launcher(host, windows_path_style());
    std::vector<std::string> vm;
    ASSERT_EQ(prepare_launch(launcher, {}, &vm), std::nullopt);
    launcher.sessionKey = "previous";
    row.plant(host);
    write_session_file(launcher);
    EXPECT_EQ(host.error_output, "Warning: Cannot open session file C:\\srv\\bin\\..\\sk.txt: " +
                                     row.want_reason + "\n");
    EXPECT_EQ(launcher.sessionKey, "previous");
  }
}

}  // namespace
