// The spike-detection step: see spike_step.h.
#include "analysis/spike_step.h"

#include <vector>

#include "analysis/sweep_views.h"

namespace kymo {

SpikeStep run_spike_step(const AnalysisSettings& s, const RecordingInfo& info,
                         const SweepData& sweep) {
  // A trigger channel of 0 returns with `requested` false and `error` empty, so a caller can tell
  // detection that is switched off from detection that failed.
  SpikeStep step;
  if (s.staChannel == 0) return step;
  step.requested = true;
  const auto sequence = sampling_sequence(info);
  step.triggerPosition = channel_position(s.staChannel, sequence, info.channelCount);
  step.responsePosition = channel_position(s.postSynChannel, sequence, info.channelCount);
  // The trigger is checked first, so when both channels are missing only its message is given.
  // Both checks return before the positions are dereferenced below.
  if (!step.triggerPosition) {
    step.error = "SpikeTrigAve channel " + std::to_string(s.staChannel) +
                 " is not recorded in this file";
    return step;
  }
  if (!step.responsePosition) {
    step.error = "PostSynResp channel " + std::to_string(s.postSynChannel) +
                 " is not recorded in this file";
    return step;
  }
  const std::vector<float>& pre = sweep.channel[static_cast<std::size_t>(*step.triggerPosition)];
  const std::vector<float>& post = sweep.channel[static_cast<std::size_t>(*step.responsePosition)];
  const SampleClock clock = sample_clock_of(info, sweep);
  if (s.triggerMode == 'D') {
    // The derivative is a temporary that lives until the call returns; the outcome holds only
    // indices and numbers, no view of it. The response is measured on `post` itself in either
    // mode.
    step.outcome = detect_spike(s, clock, derivative_trace(pre, sweep.timeBase), post);
  } else {
    step.outcome = detect_spike(s, clock, pre, post);
  }
  return step;
}

}  // namespace kymo
