// A library that a test offers dsnsweep through the environment: were it ever
// loaded, its constructor would create the file that DSNSWEEP_TEST_MARKER names.
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void leave_marker() {
  const char *marker = getenv("DSNSWEEP_TEST_MARKER");
  if (marker != nullptr) {
    if (FILE *file = fopen(marker, "w")) {
      fputs("loaded\n", file);
      fclose(file);
    }
  }
}
