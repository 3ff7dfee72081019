// skiff: starts the server's Java VM and supervises it.
#include <cstdlib>

#include "launcher/common/posix_host.h"
#include "launcher/skiff/supervise.h"
#include "launcher/skiff/vm_command.h"

int main(int argc, char **argv) {
  PosixHost host;
  Launcher launcher(host, posix_path_style());
  std::vector<std::string> own_arguments(argv, argv + argc);
  std::vector<std::string> vector;
  int status;
  if (std::optional<int> ending = prepare_launch(
          launcher, std::vector<std::string>(own_arguments.begin() + (argc > 0), own_arguments.end()),
          &vector)) {
    status = *ending;
  } else {
    launcher.savedArguments = own_arguments;
    SuperviseEnd end = supervise(launcher, vector);
    if (end.console_event) {
      host.end_by_console_event(*end.console_event);
    }
    status = end.status;
  }
  // std::exit rather than return: the console-event thread still runs.
  std::exit(posix_exit_status(status));
}
