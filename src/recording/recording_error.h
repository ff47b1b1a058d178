// The error contract of the recording layer (everything under src/recording):
//
// - What a file or the operating system refuses is an AbfError: a number with
//   a plain-words text for people (abf_error_text). Callers show the text;
//   tests compare the number.
// - An operation that makes a value returns Expected<T, AbfError> (the
//   reader's open); one that makes none returns AbfError, None when done (a
//   sweep read).
// - Where the reason needs particulars (a stimulus table beyond the format's
//   limits, a refused append, a lock held by another program) the answer is a
//   Status (platform/result.h) with the sentence; an append's status also
//   carries what it did (AppendStatus).
// - Running out of memory is the one exception: AllocFailure from the
//   *_or_exit allocations (which turn their own std::bad_alloc into it, with
//   the bytes asked for), std::bad_alloc from anything else. Nothing in this
//   layer swallows it; the run reports it (run/run_error.h).
//
//   kymo::AbfError e = kymo::AbfError::TruncatedHeader;
//   std::puts(kymo::abf_error_text(e));  // "The file ends inside its header"
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "platform/result.h"

namespace kymo {

enum class AbfError : int {
  None = 0,
  CannotOpen = 1,          // the operating system refused to open the path
  IsDirectory = 2,         // the path names a folder
  EmptyFile = 3,           // zero bytes
  ReadFailed = 4,          // a read of bytes inside the file failed
  NotAbf = 5,              // no "ABF " signature
  Abf2 = 6,                // "ABF2" signature where only ABF 1.x is taken
  BadVersion = 7,          // version number not 1.x
  TruncatedHeader = 8,     // the file ends before its header does
  BadMode = 9,             // unknown operation mode
  BadChannelCount = 10,    // 0 or more than 16 channels
  BadSamplingSequence = 11,  // a sampled channel number outside 0..15
  BadSampleInterval = 12,  // sample interval not positive, or second interval negative
  BadSamplesPerSweep = 13, // not positive, not a multiple of the channels, or bigger than the file
  DataBeyondEnd = 14,      // the data section starts inside the header or past the end
  BadSweepCount = 15,      // no sweeps, or more sweeps than the file holds
  BadScaling = 16,         // ADC range, resolution or gains give no usable factor
  NotOpen = 17,            // an operation on a handle that is not open
  BadSweepNumber = 18,     // a sweep number outside 1..sweepCount
  BadEpoch = 19,           // epoch number outside A..J, or the epoch is not in use
  NoEpochTable = 20,       // the recording's stimulus does not come from an epoch table
  BadFrameLength = 21,     // an overridden frame shorter than one sample per channel
  NotAFile = 22,           // a device, pipe or socket: opening it could block or never end
  // ABF 2.x structure.
  SectionOutsideFile = 23, // a section of the map starts inside the file information or ends past the file
  BadEntryCount = 24,      // a section's entry count is negative, too large, or 0 where one is needed
  BadEntrySize = 25,       // a section's entries are smaller than their fields, or samples not 2 or 4 bytes
  BadStrings = 26,         // the strings section's own header is damaged
  DuplicateChannel = 27,   // one physical channel sampled at two positions
  // Sweeps.
  IncompleteSweep = 28,    // the file ends inside this sweep
};

inline constexpr AbfError kAbfLastError = AbfError::IncompleteSweep;

// Plain-words text of an error number (never null).
const char* abf_error_text(AbfError error);

// "Could not allocate <bytes> bytes. Exiting now"
std::string alloc_failure_text(std::size_t bytes);

// Thrown when an allocation of last resort (alloc_or_exit.h) fails.
class AllocFailure : public std::runtime_error {
 public:
  explicit AllocFailure(std::size_t bytes) : std::runtime_error(alloc_failure_text(bytes)), bytes_(bytes) {}
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_;
};

}  // namespace kymo
