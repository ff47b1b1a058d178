// kymo info: not written yet.
#include <cstdio>

#include "app/cli/commands.h"

namespace kymo::cli {

int cmd_info(const Args&) {
  std::fprintf(stderr, "kymo info: not available in this build yet\n");
  return 2;
}

}  // namespace kymo::cli
