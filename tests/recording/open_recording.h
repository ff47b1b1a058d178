// Opening a recording in tests as the run keeps it: the reader's info, open
// file included, in `info`, which is left unchanged when the open fails.
#pragma once

#include <string>

#include "recording/abf_reader.h"

namespace kymo_test {

inline kymo::AbfError open_into(const kymo::AnalysisSettings& settings, kymo::RecordingInfo& info,
                                const std::string& path) {
  kymo::Expected<kymo::AbfReader, kymo::AbfError> r = kymo::AbfReader::open(path, kymo::read_request(settings));
  if (!r) return r.error();
  info = std::move(*r).release();
  return kymo::AbfError::None;
}

}  // namespace kymo_test
