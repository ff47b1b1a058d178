// The sweep pipeline and its helper thread (see sweep_pipeline.h).
#include "run/sweep_pipeline.h"

#include <atomic>
#include <new>
#include <optional>
#include <span>

#include "analysis/sweep_conditioning.h"
#include "display/trace_display.h"
#include "platform/work_pair.h"

namespace kymo {

SweepPipeline::SweepPipeline(int threads) {
  if (threads != 2) return;
  try {
    pair_ = std::make_unique<WorkPair>();
  } catch (const std::bad_alloc&) {
    // One thread does it all.
  }
}

SweepPipeline::~SweepPipeline() = default;

bool SweepPipeline::shared() const { return pair_ && pair_->shared(); }

AbfError SweepPipeline::read(RecordingInfo& info, AnalysisSettings& settings, int sweepNumber,
                           SweepData& data, GaussianFilter& filter) {
  std::size_t n = 0;
  const AbfError e = begin_sweep_read(info, data, sweepNumber, n);
  if (e != AbfError::None) return e;
  if (!shared() || n < kMinSamples) {
    if (!read_sweep_range(info, data, sweepNumber, 0, n)) return AbfError::ReadFailed;
    condition_sweep(settings, info, data, filter);
    return AbfError::None;
  }
  // Every step splits at the same point, so each half of channel 0 stays
  // with the thread that read it.
  const std::size_t mid = half_point(n);
  const ConditionSteps c = condition_steps(settings, info, data);
  float* x = data.channel[0].data();
  // Each half takes off the offset period's mean while it still holds the
  // samples it has just read. When the period lies in the first half, that
  // half's thread measures it and hands the mean to the other; otherwise
  // the period's samples are read first.
  std::optional<OffsetPeriod> period;
  if (c.offset) {
    period = offset_period_samples(std::span<const float>(data.timeBase.data(), c.samples),
                                   data.channel[0].size(), settings.offsetStartMs,
                                   settings.offsetLengthMs, c.durationMs);
  }
  const bool measuredInHalf = period && period->end <= mid;
  std::optional<float> mean;
  if (period && !measuredInHalf) {
    if (!read_sweep_range(info, data, sweepNumber, period->first, period->end))
      return AbfError::ReadFailed;
    mean = offset_period_mean(data.channel[0], *period);
  }
  std::atomic<bool> measured{false};  // raised by the first half, also when its read failed
  bool whole[2] = {false, false};
  pair_->run([&](int part) {
    const std::size_t from = part == 0 ? 0 : mid;
    const std::size_t to = part == 0 ? mid : n;
    whole[part] = read_sweep_range(info, data, sweepNumber, from, to);
    if (measuredInHalf) {
      if (part == 0) {
        if (whole[0]) mean = offset_period_mean(data.channel[0], *period);
        measured.store(true, std::memory_order_release);
        measured.notify_one();
      } else {
        // The parts run at once (the pair has a helper), so the first half
        // is being read now.
        WorkPair::await(measured);
      }
    }
    if (whole[part] && mean) subtract_mean(std::span<float>(x + from, to - from), *mean);
  });
  if (!whole[0] || !whole[1]) return AbfError::ReadFailed;

  if (c.filter) {
    const int k = gaussian_filter_begin(filter, c.samples, settings.filterHz,
                                        info.sampleIntervalMs * 1000.0f);
    if (k > 0) {
      pair_->run([&](int part) { gaussian_filter_half(filter, x, c.samples, k, mid, part); });
      gaussian_filter_seam(filter, x, c.samples, k, mid);
    }
  }
  return AbfError::None;
}

void SweepPipeline::widen_limits(AnalysisSettings& settings, const RecordingInfo& info,
                                 const SweepData& sweep, const DisplayState& state) {
  LimitScan scan = begin_limit_scan(info, sweep, state);
  if (shared() && scan.longest >= static_cast<long long>(kMinSamples)) {
    pair_->run([&](int part) { scan_limits_part(scan, sweep, part); });
  } else {
    scan_limits_part(scan, sweep, 0);
    scan_limits_part(scan, sweep, 1);
  }
  end_limit_scan(scan, sweep, settings);
}

AccumulateResult SweepPipeline::accumulate(AverageAccumulator& acc,
                                           std::span<const std::span<const float>> channels,
                                           int sweepNumber, const AnalysisSettings& settings) {
  AccumulateResult r;
  const SweepSum sum = begin_sweep_sum(acc, channels, sweepNumber, settings, r);
  if (shared() && sum.add && sum.length >= kMinSamples) {
    // Split where the first channel was read in halves.
    const std::size_t mid = half_point(sum.length);
    pair_->run([&](int part) {
      part == 0 ? add_sweep_sum(acc, channels, sum, 0, mid)
                : add_sweep_sum(acc, channels, sum, mid, sum.end);
    });
  } else {
    add_sweep_sum(acc, channels, sum, 0, sum.end);
  }
  end_sweep_sum(acc, sum, sweepNumber, r);
  return r;
}

}  // namespace kymo
