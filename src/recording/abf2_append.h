// Appending one sweep to an episodic ABF 2.x recording in memory; the ABF 2.x
// half of append_sweep_to_image (append_sweep.h).
//
//   std::string out;
//   kymo::AppendStatus st = kymo::append_abf2_image(image, "cell", traces, "average of sweeps 1..9", out);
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

#include "recording/append_sweep.h"

namespace kymo {

AppendStatus append_abf2_image(const std::string& image, const std::string& name,
                               std::span<const std::vector<float>> traces, std::string_view comment,
                               std::string& out);

}  // namespace kymo
