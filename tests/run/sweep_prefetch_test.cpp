// Sweeps read ahead on a second thread are the sweeps the loop would read
// and condition itself, and are only handed over when they still are.
#include "run/sweep_prefetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
  r.file.sweeps = 6;
  r.file.samplesPerChannel = 20000;
  r.file.sampleIntervalUs = 50.0f;
  r.file.channels = {{0, "Im", "pA", 1.0f / 16}, {1, "Vm", "mV", 1.0f / 32}};
  r.noiseRms = {3.0f, 1.0f};
  r.events.push_back({.channel = 0, .shape = SynthShape::Alpha, .timeMs = 300, .amplitude = -40,
                      .tauRiseMs = 2.0f, .amplitudeStep = -5.0f});
  ASSERT_TRUE(write_synth(p.string(), r)) << p;
  ASSERT_EQ(GetInfo(o.library, o.settings, o.info, p.string()), AbfError::None);
}

TEST(SweepPrefetch, HandsOverTheSweepTheLoopWouldReadAndNoOther) {
  Opened o;
  ASSERT_NO_FATAL_FAILURE(open_synth("same", o));
  AnalysisSettings st;
  st.offsetStartMs = 0;
  st.offsetLengthMs = 10;
  st.filterHz = 1000;
  SweepPrefetch ahead(o.info, nullptr);
  ASSERT_TRUE(ahead.running());
  GaussianFilter filter;
  SweepData mine, taken;
  prepare_sweep_data(o.info, taken);
  for (int k : {2, 5, 1}) {
    SCOPED_TRACE(k);
    ahead.request(k, st);
    ASSERT_EQ(ReadSweep(o.info, mine, k), AbfError::None);
    condition_sweep(st, o.info, mine, filter);
    AbfError e = AbfError::ReadFailed;
    ASSERT_TRUE(ahead.take(k, st, taken, e));
    EXPECT_EQ(e, AbfError::None);
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(mine.channel[c] == taken.channel[c]) << c;
    EXPECT_FALSE(ahead.take(k, st, taken, e)) << "taken once";
  }
  // Another sweep, changed conditioning, a sweep the file does not hold.
  ahead.request(3, st);
  AbfError e = AbfError::None;
  EXPECT_FALSE(ahead.take(4, st, taken, e));
  AnalysisSettings other = st;
  other.filterHz = 500;
  EXPECT_FALSE(ahead.take(3, other, taken, e));
  ahead.request(99, st);
  ASSERT_TRUE(ahead.take(99, st, taken, e));
  EXPECT_EQ(e, AbfError::BadSweepNumber);
  // A request never taken is dropped when the next is made or at the end.
  ahead.request(1, st);
  ahead.request(6, st);
}

}  // namespace
