// The ABF file layer under the reader (abf_reader.h): the checked open, the
// geometry of the sweeps, scaling, time base and epochs, written from the
// file layout. State lives in the objects passed in; there are no globals.
//
//   kymo::Expected<kymo::AbfOpened, kymo::AbfError> f = kymo::abf_open_read("cell.abf", 0);
//   if (f) {
//     float factor, shift;
//     kymo::abf_adc_to_user_factors(f->header, f->header.adcSamplingSeq[0], factor, shift);
//   }
//
// The open refuses, with a named error and before allocating anything sized
// by the file, every header whose fields the program uses would lead it astray.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recording/recording_error.h"
#include "platform/result.h"
#include "recording/abf_file.h"
#include "recording/abf_header.h"
#include "recording/abf_sections.h"
#include "recording/recording_error.h"

namespace kymo {

// Longest chunk, in samples per channel, into which continuous recordings are cut.
inline constexpr std::uint32_t kAbfMaxChunkPerChannel = 103224;
// Chunk of all channels together when no length is asked for.
inline constexpr std::uint32_t kAbfDefaultChunk = 8192;

// Where one sweep lies: its first element (all channels together, counted
// from the start of the sample data) and its samples per channel.
struct SweepExtent {
  std::uint64_t first = 0;
  std::uint32_t samples = 0;
};

// The sweeps of a recording as the header and the file describe them, after
// the counts that describe the samples were checked against one another.
struct AbfGeometry {
  std::uint32_t samplesPerChannel = 0;  // of the longest sweep; of every sweep when they are equal
  std::uint32_t sweepCount = 0;
  // Equal sweeps lie back to back; only the last may be shorter (the end of
  // continuous data cut into chunks).
  std::uint32_t lastSweepSamples = 0;
  std::vector<SweepExtent> extents;     // one per sweep when sweeps differ (event-driven files)
  std::uint64_t elementsInFile = 0;     // elements of sample data the file holds, at most those declared
  std::vector<std::string> warnings;    // counts that disagree, a file cut short
};

// An open recording file with its checked header and geometry.
struct AbfOpened {
  AbfFile file;
  AbfHeader header;
  AbfGeometry geometry;
};

// Opens `path`, reads its header and checks its geometry against the file.
// `requestedPerChannel`: the chunk length asked for continuous recordings (0
// for the default). A file of at most `wholeReadMax` bytes is read whole at
// the open (AbfFile::open).
Expected<AbfOpened, AbfError> abf_open_read(const std::string& path, std::uint32_t requestedPerChannel,
                                            std::uint64_t wholeReadMax = 0);

// The same checks on a header already in memory, for a file of `fileSize` bytes.
AbfError abf_check_geometry(const AbfHeader& header, std::uint64_t fileSize,
                            std::uint32_t requestedPerChannel, std::uint32_t& samplesPerChannel,
                            std::uint32_t& sweepCount);

// The whole geometry. `synch` is the synch array as far as the file holds it
// (event-driven ABF 2.x files take their sweeps from it; otherwise only its
// length counts).
AbfError abf_geometry(const AbfHeader& header, std::uint64_t fileSize, std::uint32_t requestedPerChannel,
                      std::span<const AbfSynchEntry> synch, AbfGeometry& geometry);

// Where sweep `sweep` (1-based, within the count) lies.
SweepExtent abf_sweep_extent(const AbfGeometry& geometry, std::uint32_t samplesPerSweep,
                             std::uint32_t sweep);

// True when `count` frames of `frameBytes` each, from the data start, all begin
// inside the `dataBytes` the file holds there and one frame is no larger than
// the whole file (`fileSize`): what the reader may allocate and seek.
bool abf_frames_fit(std::uint64_t frameBytes, std::uint64_t count, std::uint64_t dataBytes,
                    std::uint64_t fileSize);

// Counts-to-user-units scaling of physical ADC channel `channel`, computed in
// single precision: user value = count * factor + shift. False for a channel
// outside 0..15 (factor 1, shift 0).
bool abf_adc_to_user_factors(const AbfHeader& header, int channel, float& factor, float& shift);

// The multiplexed sample intervals as the library uses them: rounded so that
// channels * interval is a whole multiple of 0.1 us.
double abf_rounded_interval_us(const AbfHeader& header);
double abf_rounded_second_interval_us(const AbfHeader& header);

// Synch counts to ms: count * synch time unit (or the sample interval) / 1000.
void abf_synch_count_to_ms(const AbfHeader& header, std::uint32_t count, double& ms);

// Sample index of one channel from which the second interval applies, or
// UINT32_MAX when the recording has no clock change.
std::uint32_t abf_clock_change_index(const AbfHeader& header);

// Times in ms of times.size() samples of one channel, from `startMs`.
void abf_time_base(const AbfHeader& header, double startMs, std::span<float> times);

// First and last sample (of one channel, 0-based) of epoch 0..9 (A..J) in
// 1-based `sweep`.
AbfError abf_epoch_limits(const AbfHeader& header, std::uint32_t sweep, int epoch, std::uint32_t& first,
                          std::uint32_t& last);

// The stimulus of 1-based `sweep`, one value per sample of a channel, into
// waveform (filled up to its size or the samples per channel).
AbfError abf_waveform(const AbfHeader& header, std::uint32_t sweep, std::span<float> waveform);

}  // namespace kymo
