// Planning the append of one sweep to an episodic ABF 2.x recording; the ABF
// 2.x half of plan_append (append_plan.h).
//
//   kymo::AppendPlan plan;
//   kymo::AppendStatus st = kymo::plan_abf2_append(file, "cell", traces, "average of sweeps 1..9", plan);
//
// The data section grows by the new sweep; every section behind the samples
// (synch array, tags, and any other in the section map, and stimulus
// waveforms stored at a DAC entry's file pointer) is carried over in its
// order, each on its own 512-byte block, and its pointer moved; the synch
// array and the tags grow by one entry. A recording with bytes behind its
// samples that none of these accounts for, with sections that overlap, or
// whose counts disagree is refused and left as it is.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recording/append_plan.h"

namespace kymo {

AppendStatus plan_abf2_append(const ByteSource& file, const std::string& name,
                              std::span<const std::vector<float>> traces, std::string_view comment,
                              AppendPlan& plan);

}  // namespace kymo
