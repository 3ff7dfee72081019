// Running the server's VM: the restart loop with its pause for a VM that keeps asking
// for a restart, and the stop after an unexpected status or a console event.
#pragma once

#include "launcher/skiff/launcher.h"
#include "launcher/skiff/stopping.h"

// supervise: watches console events, starts the VM from `vector`, waits, starts it
// again while it ends with 255 (unless -norestart), pacing quick restarts as
// RestartPacer does (each pause is reported, also to the event log with -ntservice). After an
// unexpected status it runs the stop command and finish_stop within the stop timeout.
// A console event while the VM runs takes the stop path of on_console_event. Ends with
// the VM's last status (-1 when waiting failed, 1 when the VM could not be created,
// which is never retried) and removes the key file; or, when a console event came
// during a pause or the VM had to be sent a signal, names the event and leaves the key
// file in place.
SuperviseEnd supervise(Launcher &launcher, const std::vector<std::string> &vector);
