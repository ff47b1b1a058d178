// The ABF 2.x half of the writer (abf_writer.h): write_abf and
// build_abf_image come here for AbfHeaderStyle::Abf2.
//
//   kymo::AbfWriteSpec spec;
//   spec.headerStyle = kymo::AbfHeaderStyle::Abf2;
//   spec.sweepSamples = {3000, 7000, 1500};          // event-driven: own lengths
//   kymo::write_abf("events.abf", spec, traces);
#pragma once

#include <cstdint>
#include <string>

#include "recording/abf_writer.h"

namespace kymo {

// Samples of all channels in the whole recording.
std::uint64_t abf2_total_samples(const AbfWriteSpec& spec);

// An upper bound of the file's size, for the size check before anything is built.
std::uint64_t abf2_image_bytes(const AbfWriteSpec& spec);

// Lays out the file from a write request that check_abf_spec has accepted.
bool build_abf2_image(const AbfWriteSpec& spec, const AbfTraceFn& traces, std::string& image);

}  // namespace kymo
