// Sweeps read ahead on a second thread are the sweeps the loop would read
// itself, and are only handed over in the order they were asked for.
#include "run/sweep_prefetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/sweep_conditioning.h"
#include "recording/abf_library.h"
#include "recording/abf_synth.h"

namespace {

namespace fs = std::filesystem;
using namespace kymo;

struct Opened {
  AbfLibrary library;
  AnalysisSettings settings;
  RecordingInfo info;
};

void open_synth(const std::string& name, Opened& o) {
  const fs::path p = fs::temp_directory_path() / ("kymo_prefetch_" + name + ".abf");
  SynthRecording r;
  r.file.sweeps = 8;
  r.file.samplesPerChannel = 20000;
  r.file.sampleIntervalUs = 50.0f;
  r.file.channels = {{0, "Im", "pA", 1.0f / 16}, {1, "Vm", "mV", 1.0f / 32}};
  r.noiseRms = {3.0f, 1.0f};
  r.events.push_back({.channel = 0, .shape = SynthShape::Alpha, .timeMs = 300, .amplitude = -40,
                      .tauRiseMs = 2.0f, .amplitudeStep = -5.0f});
  ASSERT_TRUE(write_synth(p.string(), r)) << p;
  ASSERT_EQ(GetInfo(o.library, o.settings, o.info, p.string()), AbfError::None);
}

AnalysisSettings conditioning(float filterHz) {
  AnalysisSettings st;
  st.offsetStartMs = 0;
  st.offsetLengthMs = 10;
  st.filterHz = filterHz;
  return st;
}

TEST(SweepPrefetch, HandsOverTheSweepsTheLoopWouldReadInTheirOrder) {
  Opened o;
  ASSERT_NO_FATAL_FAILURE(open_synth("same", o));
  AnalysisSettings st = conditioning(1000);
  SweepPrefetch ahead(o.info);
  ASSERT_TRUE(ahead.running());
  GaussianFilter filter, takenFilter;
  SweepData mine, taken;
  prepare_sweep_data(o.info, taken);
  // More sweeps than the ring holds, in an order of the list's own.
  const std::vector<int> order = {2, 5, 1, 8, 3, 3, 7};
  ahead.start(order);
  for (int k : order) {
    SCOPED_TRACE(k);
    ASSERT_EQ(ReadSweep(o.info, mine, k), AbfError::None);
    condition_sweep(st, o.info, mine, filter);
    AbfError e = AbfError::ReadFailed;
    ASSERT_TRUE(ahead.take(k, taken, e));
    EXPECT_EQ(e, AbfError::None);
    condition_sweep(st, o.info, taken, takenFilter);
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(mine.channel[c] == taken.channel[c]) << c;
  }
  AbfError e = AbfError::None;
  EXPECT_FALSE(ahead.take(4, taken, e)) << "the order is done";
}

TEST(SweepPrefetch, AnotherWayStopsItUntilTheNextStart) {
  Opened o;
  ASSERT_NO_FATAL_FAILURE(open_synth("other", o));
  SweepPrefetch ahead(o.info);
  SweepData taken, mine;
  AbfError e = AbfError::None;
  // Another sweep than the next in the order; then not even the next one.
  ahead.start({3, 4, 5});
  EXPECT_FALSE(ahead.take(4, taken, e));
  EXPECT_FALSE(ahead.take(3, taken, e));
  // A new start is read from its first sweep; a sweep the file does not hold
  // comes with the reader's answer, and the sweep taken before stays whole.
  ahead.start({6, 99});
  ASSERT_TRUE(ahead.take(6, taken, e));
  EXPECT_EQ(e, AbfError::None);
  ASSERT_EQ(ReadSweep(o.info, mine, 6), AbfError::None);
  ASSERT_TRUE(ahead.take(99, taken, e));
  EXPECT_EQ(e, AbfError::BadSweepNumber);
  for (int c = 0; c < 2; ++c) EXPECT_TRUE(mine.channel[c] == taken.channel[c]) << c;
  // Read ahead and never taken: dropped at the next start and at the end.
  ahead.start({1, 2, 3, 4, 5, 6, 7, 8});
  ahead.start({8, 7});
}

}  // namespace
