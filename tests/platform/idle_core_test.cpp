// The rule that gives a file a second thread: only a core that nothing else
// uses is worth one.
#include <gtest/gtest.h>

#include "platform/idle_core.h"

namespace {

TEST(IdleCore, ASecondThreadOnlyWhereACoreIsIdle) {
  struct Case {
    int cores;
    int runnable;
    bool idle;
  } cases[] = {
      {2, 1, true},   // an idle machine, also right after a batch of our own runs
      {2, 2, false},  // one other thread runs now
      {2, 3, false},  // two busy loops, as on a cluster node with one job a core
      {1, 1, false},  // one core: nothing to share
      {8, 6, true},   // a big machine with cores to spare
      {8, 8, false},
      {2, 0, true},   // a count that misses ourselves is read as idle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cores << " cores, " << c.runnable << " runnable");
    EXPECT_EQ(kymo::idle_core_for(c.cores, c.runnable), c.idle);
  }
  EXPECT_GE(kymo::usable_cores(), 1);
}

}  // namespace
