// kymo plot: not written yet.
#include <cstdio>

#include "app/cli/commands.h"

namespace kymo::cli {

int cmd_plot(const Args&) {
  std::fprintf(stderr, "kymo plot: not available in this build yet\n");
  return 2;
}

}  // namespace kymo::cli
