// kymo export: not written yet.
#include <cstdio>

#include "app/cli/commands.h"

namespace kymo::cli {

int cmd_export(const Args&) {
  std::fprintf(stderr, "kymo export: not available in this build yet\n");
  return 2;
}

}  // namespace kymo::cli
