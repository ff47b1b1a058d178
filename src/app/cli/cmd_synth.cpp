// kymo synth: not written yet.
#include <cstdio>

#include "app/cli/commands.h"

namespace kymo::cli {

int cmd_synth(const Args&) {
  std::fprintf(stderr, "kymo synth: not available in this build yet\n");
  return 2;
}

}  // namespace kymo::cli
