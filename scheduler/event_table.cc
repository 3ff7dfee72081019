#include "scheduler/event_table.h"

#include <cctype>

namespace tickrun {
namespace {

const std::string kBlank = " ";

bool IsVisible(const std::string &piece) {
  return piece.size() == 1 && piece != " " && piece != "\r" && piece != "\n";
}

void StopTooLong(form::Form &form) {
  form.GetShell().ClearAndPrint(form, kTooLongText);
  form.GetShell().End(1);
}

// A line feed that does not follow a carriage return ends a line as CR LF
// does (what editors on Linux write): it is read as CR LF, so the readers'
// rules, which end lines at carriage returns and skip line feeds, count it as
// they count CR LF, the file's last line end included.
std::string WithLoneLineFeedsAsCrLf(const std::string &bytes) {
  std::string lines;
  lines.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
      lines += '\r';
    }
    lines += bytes[i];
  }
  return lines;
}

std::string PieceAt(const std::string &bytes, size_t index) {
  return bytes[index] == '\t' ? kBlank : std::string(1, bytes[index]);
}

// The shared walk over the bytes: one character of look-ahead; |place|
// applies a reader's rules to the character being placed, then it is
// appended to the current field. The last byte is appended unless it ends a
// line or is a blank.
template <typename Place>
int WalkBytes(const std::string &file_bytes, EventTable &table, Place &&place) {
  const std::string bytes = WithLoneLineFeedsAsCrLf(file_bytes);
  int row = 0, col = 0;
  std::string ch = kBlank, ahead = kBlank, prior = kBlank;
  if (!bytes.empty()) {
    ahead = PieceAt(bytes, 0);
  }
  for (size_t i = 1; i < bytes.size(); ++i) {
    prior = ch;
    ch = ahead;
    ahead = PieceAt(bytes, i);
    place(ch, ahead, prior, row, col);
    table[row][static_cast<size_t>(col)] += ch;
  }
  if (ahead != "\r" && ahead != "\n" && ahead != kBlank) {
    table[row][static_cast<size_t>(col)] += ahead;
  }
  return row;
}

// Opens the table and checks who else may change it; 0 when it did not open
// or must not be run (|trust| then says why).
int OpenTable(form::Shell &shell, const std::string &path, ErrorPolicy &policy,
              form::FileTrust &trust) {
  int file = 0;
  trust = form::FileTrust::kTrusted;
  policy.Run([&] { file = shell.OpenRead(path); });
  if (file != 0) {
    policy.Run([&] { trust = shell.OpenFileTrust(file); });
    if (trust != form::FileTrust::kTrusted) {
      policy.Run([&] { shell.Close(file); });
      file = 0;
    }
  }
  return file;
}

// Reads |count| bytes of |file| in one step; nothing when |count| is 0.
std::string ReadTableBytes(form::Shell &shell, int file, int64_t count, ErrorPolicy &policy) {
  std::string bytes;
  if (count > 0) {
    policy.Run([&] { bytes = shell.ReadBytes(file, count); });
  }
  return bytes;
}

}  // namespace

void EventTable::Clear() {
  for (Row &row : rows_) {
    for (std::string &field : row) {
      field.clear();
    }
  }
}

size_t FindIgnoringCase(const std::string &text, const std::string &what) {
  if (text.empty() || what.size() > text.size()) {
    return 0;
  }
  for (size_t at = 0; at + what.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < what.size() && std::tolower(static_cast<unsigned char>(text[at + k])) ==
                                  std::tolower(static_cast<unsigned char>(what[k]))) {
      ++k;
    }
    if (k == what.size()) {
      return at + 1;
    }
  }
  return 0;
}

int ReadStartupTable(form::Form &form, const std::string &path, ErrorPolicy &policy,
                     EventTable &table, form::FileTrust &trust) {
  form::Shell &shell = form.GetShell();
  int file = OpenTable(shell, path, policy, trust);
  if (file == 0) {
    return 0;
  }
  int64_t length = 0;
  policy.Run([&] { length = shell.OpenFileLength(file); });
  std::string bytes = ReadTableBytes(shell, file, length, policy);
  policy.Run([&] { shell.Close(file); });
  return WalkBytes(bytes, table,
                          [&](std::string &ch, const std::string &, const std::string &, int &row,
                              int &col) {
    if (col == 0 && table[row][0].empty() && ch == kBlank) {
      ch.clear();  // leading blanks
    }
    if (ch == "\n") {
      ch.clear();
    }
    if (ch == "\r") {
      ++row;
      col = 0;
      ch.clear();
    }
    if (row == kLineEndLimit) {
      StopTooLong(form);
    }
    if (col == 0 && ch == kBlank) {
      col = 1;  // only the first blank after the first word separates
      ch.clear();
    }
  });
}

// The length goes through a signed 16-bit count; the previous count stands in
// when the length cannot be had and the policy goes on. A table that vanished
// after a good read thus fails three steps (open, length, read) and reads as
// empty; one refused for its owner or mode stops after the open.
int ReadTickTable(form::Form &form, const std::string &path, ErrorPolicy &policy, EventTable &table,
                  int16_t &byte_count, form::FileTrust &trust) {
  form::Shell &shell = form.GetShell();
  int file = OpenTable(shell, path, policy, trust);
  if (trust != form::FileTrust::kTrusted) {
    return 0;
  }
  policy.Run([&] { byte_count = form::ToInteger16(shell.OpenFileLength(file)); });
  std::string bytes = ReadTableBytes(shell, file, byte_count, policy);
  if (file != 0) {
    policy.Run([&] { shell.Close(file); });
  }
  return WalkBytes(bytes, table,
                          [&](std::string &ch, const std::string &ahead, const std::string &prior,
                              int &row, int &col) {
    EventTable::Row &fields = table[row];
    std::string &field = fields[static_cast<size_t>(col)];
    if (col == 0 && fields[0].empty() && ch == kBlank) {
      ch.clear();  // leading blanks
    }
    if (col < 5 && ch == kBlank && ahead == kBlank) {
      ch.clear();  // a run of blanks keeps its last, which separates
    }
    if (col < 5 && ch == "!") {
      ch = "-";
    }
    if (col < 4 && IsVisible(ch) && (ahead == "," || ahead == kBlank) &&
        (prior == "," || prior == "-" || prior == kBlank || field.empty())) {
      ch = "0" + ch;  // one-character value padded to two
    }
    if (col == 4 && IsVisible(ch) && (ahead == "," || ahead == kBlank) && prior == "0" &&
        !field.empty() && fields[0].rfind("@", 0) != 0) {
      field.pop_back();  // weekday 05 becomes 5
    }
    if (ch == "\n") {
      ch.clear();
    }
    if (ch == "\r") {
      ++row;
      col = 0;
      ch.clear();
    }
    if (row == kLineEndLimit) {
      StopTooLong(form);
    }
    if (col < 5 && ch == kBlank) {
      ++col;
      ch.clear();
    }
  });
}

std::vector<int> CheckEventTable(const EventTable &table, int last_row) {
  std::vector<int> lines;
  for (int r = 0; r < last_row; ++r) {
    const EventTable::Row &fields = table[r];
    if (FindIgnoringCase(fields[0], "@launch") == 0 && fields[0].find('#') == std::string::npos &&
        !fields[0].empty() && fields[5].empty()) {
      lines.push_back(r + 1);
    }
  }
  return lines;
}

}  // namespace tickrun
