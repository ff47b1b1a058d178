// Parsing of ABF 2.x files into the recording header that the rest of the
// program reads (abf_header.h).
//
//   kymo::AbfFile file;
//   file.open("cell.abf");
//   kymo::AbfHeader h;
//   kymo::AbfError e = kymo::parse_abf2_header(file, h);
//   if (e == kymo::AbfError::None) use(h.adcNumChannels, h.channelIntervalUs);
//
// Each section the program uses is checked against the section map and the
// file before anything sized by the file is read or allocated: its entry
// count, its entry size (at least the bytes of the fields we read), and that
// it lies between the file information and the end of the file. The data and
// the sections that usually follow them (synch array, tags) may run past the
// end of a cut-short file: the geometry check reports that.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recording/recording_error.h"
#include "recording/abf_file.h"
#include "recording/abf_header.h"

namespace kymo {

// True when the first bytes of a file carry the ABF 2.x signature.
bool is_abf2_signature(const unsigned char* data, std::size_t size);

AbfError parse_abf2_header(AbfFile& file, AbfHeader& header);

// The same on a file image in memory.
AbfError parse_abf2_image(const std::string& image, AbfHeader& header);
// The same on any reader of a file's bytes (the append path): `read` gives
// up to n bytes at an offset and returns how many.
AbfError parse_abf2_bytes(std::uint64_t size, const std::function<std::size_t(std::uint64_t, void*, std::size_t)>& read,
                          AbfHeader& header);

// The strings of an ABF 2.x strings section (without its own header),
// counted from 1: strings[0] is string 1. Empty when absent.
struct Abf2Strings {
  std::vector<std::string> items;
  // String `index` (1-based); "" for 0; false for an index beyond the list.
  bool get(std::int64_t index, std::string& out) const;
};

}  // namespace kymo
