// Whether the machine has a processor core that nothing else is using, for a
// second thread of our own: the cores this process may run on (its
// affinity) against the threads runnable now. On a machine whose cores are
// all busy (a cluster node with one job a core, or files analysed side by
// side) a second thread only waits for its turn and slows the first down.
// The load average is not used: it lags by a minute and counts our own
// runs, so a script of runs one after another on an idle machine would
// keep itself on one thread.
//
//   const int threads = kymo::idle_core_available() ? 2 : 1;
#pragma once

namespace kymo {

// Cores this process may run on (at least 1).
int usable_cores();

// True when, besides the calling thread, at least one usable core is idle.
bool idle_core_available();

// The rule itself: `cores` usable and `runnable` threads now (the caller
// among them).
bool idle_core_for(int cores, int runnable);

}  // namespace kymo
