// kymo params: not written yet.
#include <cstdio>

#include "app/cli/commands.h"

namespace kymo::cli {

int cmd_params(const Args&) {
  std::fprintf(stderr, "kymo params: not available in this build yet\n");
  return 2;
}

}  // namespace kymo::cli
