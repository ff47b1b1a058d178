// The spike-detection step of the per-sweep processing in one call: resolves
// the "SpikeTrigAve Chn#" and "PostSynResp Chn#" numbers to sampling
// positions, builds the trigger trace (the dV/dt trace for trigger mode D)
// and detects the spike and its response.
//
//   kymo::SpikeStep step = kymo::run_spike_step(settings, info, sweep);
//   if (!step.error.empty()) report(step.error);          // plain words; sweep goes on
//   kymo::store_sta_row(step.outcome, table, sweepNumber); // also without a spike
//   if (step.outcome.response && settings.appendStaTraces == 'Y')
//     append_sweep(..., kymo::kStaAppendComment);
#pragma once

#include <optional>
#include <string>

#include "analysis/spike_detect.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

struct SpikeStep {
  bool requested = false;              // staChannel is not 0
  std::optional<int> triggerPosition;  // sampling position of the trigger channel
  std::optional<int> responsePosition;
  SpikeOutcome outcome;                // empty when a channel is missing
  std::string error;                   // why nothing was detected, in plain words
};

SpikeStep run_spike_step(const AnalysisSettings& settings, const RecordingInfo& info,
                         const SweepData& sweep);

}  // namespace kymo
