// The idle-core test (see idle_core.h).
#include "platform/idle_core.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace kymo {

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

bool idle_core_for(int cores, int runnable) {
  // The calling thread takes one core; the helper needs a whole other one.
  const int others = std::max(0, runnable - 1);
  return cores >= 2 && cores - others >= 2;
}

bool idle_core_available() {
  const int cores = usable_cores();
  if (cores < 2) return false;
  // "0.52 0.38 0.30 2/415 12345": the one-minute load, then runnable/total.
  std::ifstream in("/proc/loadavg");
  double load = 0.0, load5 = 0.0, load15 = 0.0;
  int runnable = 1;
  char slash = 0;
  if (!(in >> load >> load5 >> load15 >> runnable >> slash)) return false;
  return idle_core_for(cores, runnable);
}

}  // namespace kymo
