// kymo run: not written yet.
#include <cstdio>

#include "app/cli/commands.h"

namespace kymo::cli {

int cmd_run(const Args&) {
  std::fprintf(stderr, "kymo run: not available in this build yet\n");
  return 2;
}

}  // namespace kymo::cli
