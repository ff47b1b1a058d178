// The rule that gives a file a second thread: only a core that nothing else
// uses is worth one.
#include <gtest/gtest.h>

#include "platform/idle_core.h"

namespace {

TEST(IdleCore, ASecondThreadOnlyWhereACoreIsIdle) {
  struct Case {
    int cores;
    double load;
    int runnable;
    bool idle;
  } cases[] = {
      {2, 0.05, 1, true},   // an idle laptop: the run itself is the only runnable thread
      {2, 0.6, 1, false},   // something else keeps half a core busy
      {2, 2.1, 1, false},   // two busy loops, as on a cluster node with one job a core
      {2, 0.1, 3, false},   // the load average lags: two other threads run right now
      {1, 0.0, 1, false},   // one core: nothing to share
      {8, 5.9, 6, true},    // a big machine with cores to spare
      {8, 7.0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cores << " cores, load " << c.load << ", " << c.runnable
                                    << " runnable");
    EXPECT_EQ(kymo::idle_core_for(c.cores, c.load, c.runnable), c.idle);
  }
  EXPECT_GE(kymo::usable_cores(), 1);
}

}  // namespace
