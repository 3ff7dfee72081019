// dsnsweep: removes the installation's two ODBC system data sources and says
// which it removed. Arguments are ignored; the exit status is always 0.
//
// It runs as root to edit the system's odbc.ini, so the installer library is
// fixed when the program is built: DSNSWEEP_INSTALLER_LIBRARY, by default
// libodbcinst.so.2 from the system's library path. Nothing in the environment
// names another one (test builds of the program set their own at build time).
#include <stdio.h>

#include "tools/dsnsweep/config_data_source.h"
#include "tools/dsnsweep/odbc_installer.h"

namespace {

struct RemovalRequest {
  const char *driver;
  const char *attributes;  // keyword=value texts, each NUL-terminated, then an empty one
  const char *message;
};

const RemovalRequest kRequests[] = {
    {"SQL Server", "DSN=pelta\0", "Succeed removing pelta data source!\n"},
    {"SQL Server", "DSN=lumometa\0", "Succeed removing lumometa data source!\n"},
};

#ifndef DSNSWEEP_INSTALLER_LIBRARY
#define DSNSWEEP_INSTALLER_LIBRARY kOdbcInstallerLibrary
#endif

}  // namespace

int main() {
  const char *library = DSNSWEEP_INSTALLER_LIBRARY;
  for (const RemovalRequest &request : kRequests) {
    if (config_data_source(library, ODBC_REMOVE_SYS_DSN, request.driver, request.attributes)) {
      fputs(request.message, stdout);
    }
  }
  return 0;
}
