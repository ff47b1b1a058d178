// The sections behind the sample data: the synch array (start and length of
// each sweep) and the tags (timed comments).
//
//   std::vector<kymo::AbfSynchEntry> synch = kymo::read_abf_synch(header, file, 100);
//   std::vector<kymo::AbfTag> tags = kymo::read_abf_tags(header, file);
//
// Only entries that lie wholly inside the file are returned, so a header that
// claims more entries than the file holds costs nothing and breaks nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/abf_file.h"
#include "recording/abf_header.h"

namespace kymo {

struct AbfSynchEntry {
  std::int32_t start = 0;   // synch counts
  std::int32_t length = 0;  // samples
};

struct AbfTag {
  std::int32_t time = 0;    // synch counts
  std::string comment;      // up to the first zero, trailing blanks removed (Latin-1 bytes)
  std::int16_t type = 0;
  std::int16_t voice = 0;
};

// At most `limit` synch entries (the header's count otherwise).
std::vector<AbfSynchEntry> read_abf_synch(const AbfHeader& header, AbfFile& file,
                                          std::uint64_t limit = UINT64_MAX);
std::vector<AbfTag> read_abf_tags(const AbfHeader& header, AbfFile& file);

}  // namespace kymo
