/*
 * Turns an error number into a fixed English sentence through one switch; it keeps no state and
 * allocates nothing, so it works even when memory has run out.
 */
#include "recording/recording_error.h"

namespace kymo {

// The result points to a string literal, so it stays valid for the whole run and the caller must
// not free it. The switch has no default label, which lets a compiler that checks enum switches
// report an enumerator left without a text.
const char* abf_error_text(AbfError error) {
  switch (error) {
    case AbfError::None: return "No error";
    case AbfError::CannotOpen: return "The file cannot be opened";
    case AbfError::IsDirectory: return "This is a folder, not a recording";
    case AbfError::EmptyFile: return "The file is empty";
    // read_sweep also gives this when the recording is held as an image and the sweep's bytes
    // would run past its end.
    case AbfError::ReadFailed: return "The file could not be read";
    case AbfError::NotAbf: return "This is not an ABF recording";
    case AbfError::Abf2: return "This is an ABF 2.x file, and only ABF 1.x is taken here";
    case AbfError::BadVersion: return "The file's ABF version is neither 1.x nor 2.x";
    case AbfError::TruncatedHeader: return "The file ends inside its header";
    case AbfError::BadMode: return "The recording's acquisition mode is unknown";
    case AbfError::BadChannelCount: return "The channel count is 0 or more than 16";
    case AbfError::BadSamplingSequence:
      return "The sampling sequence names a channel outside 0 to 15";
    case AbfError::BadSampleInterval: return "The sample interval is not a positive number";
    case AbfError::BadSamplesPerSweep:
      return "The samples per sweep are not a positive multiple of the channel count, "
             "or a sweep is larger than the file";
    case AbfError::DataBeyondEnd:
      return "The sample data start inside the header or beyond the end of the file";
    case AbfError::BadSweepCount:
      return "The header names no sweeps, or more sweeps than the file holds";
    case AbfError::BadScaling:
      return "The ADC range, resolution or gains give no usable scaling";
    case AbfError::NotOpen: return "The recording is not open";
    // Sweeps count from 1: with sweepCount 10, check_sweep refuses 0 and 11 and takes 1 and 10.
    case AbfError::BadSweepNumber: return "There is no sweep with this number";
    case AbfError::BadEpoch: return "This epoch does not exist or is not in use";
    case AbfError::NoEpochTable: return "The stimulus of this recording is not an epoch table";
    case AbfError::BadFrameLength:
      return "The frame length is shorter than one sample per channel";
    case AbfError::NotAFile: return "This is not a regular file";
    case AbfError::SectionOutsideFile:
      return "A section of the file's section map lies inside the file information or beyond the "
             "end of the file";
    case AbfError::BadEntryCount:
      return "A section of the file has an impossible number of entries";
    case AbfError::BadEntrySize:
      return "A section's entries are too small for their fields, or the samples are not 2 or 4 bytes";
    case AbfError::BadStrings: return "The strings section of the file is damaged";
    case AbfError::DuplicateChannel: return "The file samples one channel at two positions";
    // With 2 channels, a sweep of 1000 samples per channel starting at element 2000 and 3000
    // elements in the file, (3000 - 2000) / 2 = 500 are held, so check_sweep returns this before
    // anything is read.
    case AbfError::IncompleteSweep: return "The file ends inside this sweep";
  }
  // Reached by a number cast to AbfError that matches no case, such as 99.
  return "Unknown error";
}

}  // namespace kymo
