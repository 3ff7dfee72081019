// The tickrun window end to end on a virtual X server driven with xdotool.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scheduler/run_test_support.h"

namespace tickrun_test {
namespace {

// A virtual X server on a free display, ended on destruction.
class VirtualDisplay {
 public:
  VirtualDisplay(const std::string &dir) {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    std::string fd_text = std::to_string(fds[1]);
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", fd_text, "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp"},
        std::map<std::string, std::string>{}, dir + "/xvfb");
    close(fds[1]);
    // The server writes its display number and a newline once it accepts clients.
    std::string number;
    pollfd ready = {fds[0], POLLIN, 0};
    while (server_->Pid() > 0 && number.find('\n') == std::string::npos &&
           poll(&ready, 1, 10000) == 1) {
      char chunk[16];
      ssize_t got = read(fds[0], chunk, sizeof chunk);
      if (got <= 0) {
        break;
      }
      number.append(chunk, static_cast<size_t>(got));
    }
    if (number.find('\n') != std::string::npos) {
      name_ = ":" + number.substr(0, number.find('\n'));
    }
    close(fds[0]);
  }
  const std::string &Name() const { return name_; }

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
};

// Tests of the real window on a virtual display, skipped where its tools are missing.
class TickrunWindow : public TickrunRun {
 protected:
  void SetUp() override {
    TickrunRun::SetUp();
    for (const char *tool : {"Xvfb", "xdotool", "import"}) {
      if (!OnPath(tool)) {
        GTEST_SKIP() << tool << " is not installed, so the window cannot be tested";
      }
    }
    display_ = std::make_unique<VirtualDisplay>(dir_);
    if (display_->Name().empty()) {
      GTEST_SKIP() << "Xvfb could not start a virtual display: " << ReadFile(dir_ + "/xvfb.err");
    }
    x_ = "DISPLAY=" + display_->Name() + " ";
  }
  // The first visible window that xdotool finds by |search|, or "".
  std::string FindWindow(const std::string &search) {
    std::string window;
    WaitFor([&] {
      window = Capture(x_ + "xdotool search --onlyvisible " + search + " 2>/dev/null | head -1");
      return !window.empty();
    }, 40);
    window.erase(window.find_last_not_of("\n") + 1);
    return window;
  }

  std::unique_ptr<VirtualDisplay> display_;
  std::string x_;  // the environment prefix of commands that use the display
};

TEST_F(TickrunWindow, CrontabTooLongIsShownInAMessageBoxBeforeTheEnd) {
  std::string table;
  for (int i = 0; i < 1000; ++i) {
    table += "# x\n";
  }
  WriteFile(table_, table);
  Child tickrun({TICKRUN_PROGRAM, table_}, {{"DISPLAY", display_->Name()}}, dir_ + "/tickrun");
  std::string box = FindWindow("--name '^tickrun$'");
  ASSERT_FALSE(box.empty()) << ReadFile(dir_ + "/tickrun.err");
  EXPECT_EQ(tickrun.Wait(1), -1) << "it must wait for the box to be closed";
  std::system((x_ + "import -window " + box + " " + ARTEFACT_DIR + "/tickrun-too-long.png").c_str());
  // On a loaded machine a key may reach the box before it takes the focus:
  // press again until the program ends.
  int status = -1;
  for (int attempt = 0; attempt < 10 && status == -1; ++attempt) {
    std::system((x_ + "xdotool windowfocus --sync " + box + " key Return").c_str());
    status = tickrun.Wait(2);
  }
  EXPECT_EQ(status, 1);
  EXPECT_NE(ReadFile(dir_ + "/tickrun.err").find("CRONTAB file too long"), std::string::npos);
}

TEST_F(TickrunWindow, CheckBoxSwitchesLoggingAndFollowsAResize) {
  WriteFile(table_, "# nothing due\r\n");
  Child tickrun({TICKRUN_PROGRAM, table_}, {{"DISPLAY", display_->Name()}}, dir_ + "/tickrun");
  const std::string &x = x_;
  std::string window = FindWindow("--class tickrun");
  ASSERT_FALSE(window.empty()) << ReadFile(dir_ + "/tickrun.err");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Check2 stands at (width/2 + 500, height/2 - 700) twips, 15 twips to a pixel.
  auto click_check2 = [&](const char *button) {
    std::string geometry = Capture(x + "xdotool getwindowgeometry --shell " + window);
    std::smatch size;
    ASSERT_TRUE(std::regex_search(geometry, size, std::regex("WIDTH=([0-9]+)\nHEIGHT=([0-9]+)")))
        << geometry;
    int width = std::stoi(size[1]) * 15, height = std::stoi(size[2]) * 15;
    int box_x = (width / 2 + 500) / 15 + 6, box_y = (height / 2 - 700) / 15 + 6;
    std::system((x + "xdotool mousemove --window " + window + " " + std::to_string(box_x) + " " +
                 std::to_string(box_y) + " click " + button).c_str());
  };
  std::string log_path = table_ + ".log";
  auto log_ends_with = [&](const std::string &entry) {
    return WaitFor([&] {
      std::string log = ReadFile(log_path);
      return log.size() >= entry.size() && log.compare(log.size() - entry.size(), entry.size(), entry) == 0;
    }, 10);
  };
  // Only the left button toggles a check box.
  click_check2("3");
  click_check2("2");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ReadFile(log_path), "") << "a right or middle click toggled Check2";
  click_check2("1");
  EXPECT_TRUE(log_ends_with(" Log_Switch set to True\r\n")) << "log: " << ReadFile(log_path);

  // After a resize the group is centred again: Check2 is found at its new place.
  std::system((x + "xdotool windowsize " + window + " 800 450").c_str());
  // The new size first reaches the server, then the program lays the form out
  // again: wait for the one on a loaded machine, then leave time for the other.
  EXPECT_TRUE(WaitFor([&] {
    return Capture(x + "xdotool getwindowgeometry --shell " + window).find("WIDTH=800\nHEIGHT=450") !=
           std::string::npos;
  }, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  click_check2("1");
  EXPECT_TRUE(log_ends_with(" Log_Switch set to False\r\n")) << "log: " << ReadFile(log_path);

  std::string shot = std::string(ARTEFACT_DIR) + "/tickrun-window.png";
  std::system((x + "import -window " + window + " " + shot).c_str());
  struct stat info;
  EXPECT_EQ(stat(shot.c_str(), &info), 0) << "no screenshot at " << shot;

  // The credit line while the right button is held on Command1 (at
  // width/2 - 3200, height/2 - 1250 twips, 3000 by 1500), for a look at how it fits.
  std::string geometry = Capture(x + "xdotool getwindowgeometry --shell " + window);
  std::smatch size;
  ASSERT_TRUE(std::regex_search(geometry, size, std::regex("WIDTH=([0-9]+)\nHEIGHT=([0-9]+)")));
  int width = std::stoi(size[1]) * 15, height = std::stoi(size[2]) * 15;
  std::string at = std::to_string((width / 2 - 3200 + 1500) / 15) + " " +
                   std::to_string((height / 2 - 1250 + 750) / 15);
  std::system((x + "xdotool mousemove --window " + window + " " + at + " mousedown 3").c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::system((x + "import -window " + window + " " + ARTEFACT_DIR + "/tickrun-credit.png").c_str());
  std::system((x + "xdotool mouseup 3").c_str());
  tickrun.Stop();
}

}  // namespace
}  // namespace tickrun_test
