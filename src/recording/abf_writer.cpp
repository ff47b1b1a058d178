// Lays out an ABF 1.x file from an AbfWriteSpec: header fields from the
// layout table, multiplexed samples, synch array and tags, each section
// starting on a 512-byte block.
#include "recording/abf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "platform/atomic_file.h"
#include "recording/abf2_writer.h"
#include "recording/abf_layout.h"
#include "recording/file_image.h"

namespace kymo {

namespace {

// The header's ADC range and resolution; factor = range / scale / resolution.
constexpr float kAdcRangeV = 10.0f;
// Equals the size of the negative half of the int16 range, so a count of -32768 stands for minus
// the full range.
constexpr std::int32_t kAdcResolution = 32768;
// A fixed start date and time keeps the files byte-for-byte reproducible.
constexpr std::int32_t kStartDate = 20260101;  // yyyymmdd
constexpr std::int32_t kStartTimeS = 36000;    // 10:00:00

// NaN fails the first test, so callers need no separate check for it.
bool is_finite_positive(float v) { return std::isfinite(v) && v > 0.0f; }

// The instrument scale factor written for a channel: 10 V / (factor × 32768).
float instrument_scale(const AbfChannelSpec& c) {
  // For a factor of 1/256 this is 10 / 128 = 0.078125. abf_effective_factor runs the calculation
  // backwards: 10 / 0.078125 / 32768 is 1/256 again.
  return kAdcRangeV / (c.factor * static_cast<float>(kAdcResolution));
}

void put_text(std::string& image, const AbfField& field, std::uint32_t slot,
              std::uint32_t width, const std::string& text) {
  // Blank-padded, not terminated, as the format has it.
  char* at = image.data() + field.offset + slot * width;
  std::memset(at, ' ', width);
  // Longer text is cut at the width so that it cannot run into the next slot; check_abf_spec has
  // already refused names and units that would be cut.
  std::memcpy(at, text.data(), std::min<std::size_t>(text.size(), width));
}

// T must be given explicitly at each call, because it decides how the value is converted for the
// field. `index` counts elements of an array field, not bytes.
template <typename T>
void put(std::string& image, const AbfField& field, T value, std::uint32_t index = 0) {
  abf_put<T>(reinterpret_cast<unsigned char*>(image.data()), field, value, index);
}

// Offsets and sizes are in bytes. A synch or tag offset of 0 means that the section is not
// written.
struct Layout {
  std::uint32_t headerBytes = 0;
  std::uint64_t samplesPerSweep = 0;  // all channels
  std::uint64_t dataOffset = 0;
  std::uint64_t dataBytes = 0;
  std::uint64_t synchOffset = 0;
  std::uint64_t tagOffset = 0;
  std::uint64_t fileBytes = 0;
};

// Works out each position before a byte is written, so that check_abf_spec can judge the file size
// and build_abf_image can allocate the image once. The spec must already have positive counts,
// since they are cast to unsigned here.
Layout layout_of(const AbfWriteSpec& spec) {
  Layout l;
  l.headerBytes = spec.headerStyle == AbfHeaderStyle::Extended ? kAbfHeaderSize : kAbfShortHeaderSize;
  // Bytes per stored sample. A sweep of 2000 samples on 2 channels holds 4000 samples, so 20 such
  // sweeps take 160000 bytes as Int16 and 320000 as Float32.
  const std::uint64_t e = spec.format == AbfSampleFormat::Int16 ? 2 : 4;
  l.samplesPerSweep = static_cast<std::uint64_t>(spec.samplesPerChannel) * spec.channels.size();
  l.dataOffset = l.headerBytes;
  l.dataBytes = l.samplesPerSweep * static_cast<std::uint64_t>(spec.sweeps) * e;
  // The header stores section positions as block numbers. An offset that is not rounded up would
  // lose its remainder in that division, and readers would look too early in the file.
  std::uint64_t at = round_up_block(l.dataOffset + l.dataBytes);
  if (spec.synchArray) {
    l.synchOffset = at;
    at = round_up_block(at + static_cast<std::uint64_t>(spec.sweeps) * kAbfSynchEntrySize);
  }
  if (!spec.tags.empty()) {
    // `at` has already moved past the synch array if there is one; without it the tags follow the
    // samples directly.
    l.tagOffset = at;
    at = round_up_block(at + spec.tags.size() * kAbfTagSize);
  }
  // Some readers look at the extended header fields of every file; a short
  // file padded to the full header size lets them, and costs nothing.
  l.fileBytes = std::max<std::uint64_t>(at, kAbfHeaderSize);
  return l;
}

// Expects an image that is zero-filled and at least as long as the layout says: a field not set
// here keeps the value 0. The spec must have passed check_abf_spec, because the narrowing casts
// below rely on its limits.
void write_header(const AbfWriteSpec& spec, const Layout& l, std::string& image) {
  const bool extended = spec.headerStyle == AbfHeaderStyle::Extended;
  const float version = extended ? 1.83f : 1.3f;
  const auto channels = static_cast<std::int16_t>(spec.channels.size());
  const auto present = [&](const AbfField& f) { return f.present_in(version); };

  put<std::int32_t>(image, abf_field("lFileSignature"), kAbfSignature);
  put<float>(image, abf_field("fFileVersionNumber"), version);
  put<std::int16_t>(image, abf_field("nOperationMode"), spec.operationMode);
  // The total over all sweeps and channels, not per channel. check_abf_spec holds it within int32.
  put<std::int32_t>(image, abf_field("lActualAcqLength"),
                    static_cast<std::int32_t>(l.samplesPerSweep * static_cast<std::uint64_t>(spec.sweeps)));
  put<std::int32_t>(image, abf_field("lActualEpisodes"), spec.sweeps);
  put<std::int32_t>(image, abf_field("lFileStartDate"), kStartDate);
  put<std::int32_t>(image, abf_field("lFileStartTime"), kStartTimeS);
  put<float>(image, abf_field("fHeaderVersionNumber"), version);
  put<std::int16_t>(image, abf_field("nFileType"), 1);
  put<std::int32_t>(image, abf_field("lDataSectionPtr"),
                    static_cast<std::int32_t>(l.dataOffset / kAbfBlockSize));
  // Without tags both the pointer and the count stay 0, and the same goes for the synch array
  // below.
  if (!spec.tags.empty()) {
    put<std::int32_t>(image, abf_field("lTagSectionPtr"),
                      static_cast<std::int32_t>(l.tagOffset / kAbfBlockSize));
    put<std::int32_t>(image, abf_field("lNumTagEntries"), static_cast<std::int32_t>(spec.tags.size()));
  }
  if (spec.synchArray) {
    put<std::int32_t>(image, abf_field("lSynchArrayPtr"),
                      static_cast<std::int32_t>(l.synchOffset / kAbfBlockSize));
    put<std::int32_t>(image, abf_field("lSynchArraySize"), spec.sweeps);
  }
  put<std::int16_t>(image, abf_field("nDataFormat"), spec.format == AbfSampleFormat::Int16 ? 0 : 1);
  put<std::int16_t>(image, abf_field("nADCNumChannels"), channels);
  // The header holds the interval between two multiplexed samples.
  put<float>(image, abf_field("fADCSampleInterval"), spec.sampleIntervalUs / channels);
  // A second interval of 0 stays 0 after the division, which leaves the recording with a single
  // sample clock.
  put<float>(image, abf_field("fADCSecondSampleInterval"), spec.secondIntervalUs / channels);
  put<float>(image, abf_field("fSynchTimeUnit"), abf_synch_unit_us(spec));
  // Counts the samples of all channels, so 2 channels of 2000 give 4000. The synch array lengths
  // use the same unit.
  put<std::int32_t>(image, abf_field("lNumSamplesPerEpisode"), static_cast<std::int32_t>(l.samplesPerSweep));
  put<std::int32_t>(image, abf_field("lEpisodesPerRun"), spec.sweeps);
  put<std::int32_t>(image, abf_field("lRunsPerTrial"), 1);
  put<std::int32_t>(image, abf_field("lNumberOfTrials"), 1);
  put<float>(image, abf_field("fEpisodeStartToStart"), spec.sweepIntervalS);
  // Passed on unchanged, since the spec already counts multiplexed samples, as synth_time_base
  // does.
  put<std::int32_t>(image, abf_field("lClockChange"), spec.clockChange);
  put<float>(image, abf_field("fADCRange"), kAdcRangeV);
  put<float>(image, abf_field("fDACRange"), kAdcRangeV);
  put<std::int32_t>(image, abf_field("lADCResolution"), kAdcResolution);
  put<std::int32_t>(image, abf_field("lDACResolution"), kAdcResolution);

  // Per physical channel: defaults for the channels not sampled, then ours.
  constexpr AbfField kMap = abf_field("nADCPtoLChannelMap");
  // The sampling sequence is indexed by position and holds physical channel numbers, while names,
  // units, gains and offsets are indexed by physical channel. Mixing up the two shows only when
  // channels are not sampled as 0, 1, 2 and so on.
  constexpr AbfField kSeq = abf_field("nADCSamplingSeq");
  constexpr AbfField kNames = abf_field("sADCChannelName");
  constexpr AbfField kUnits = abf_field("sADCUnits");
  constexpr AbfField kProgGain = abf_field("fADCProgrammableGain");
  constexpr AbfField kDisplayAmp = abf_field("fADCDisplayAmplification");
  constexpr AbfField kScale = abf_field("fInstrumentScaleFactor");
  constexpr AbfField kOffset = abf_field("fInstrumentOffset");
  constexpr AbfField kSignalGain = abf_field("fSignalGain");
  constexpr AbfField kLowpass = abf_field("fSignalLowpassFilter");
  constexpr AbfField kTelegraphOn = abf_field("nTelegraphEnable");
  constexpr AbfField kTelegraphGain = abf_field("fTelegraphAdditGain");
  for (std::uint32_t c = 0; c < kAbfMaxChannels; ++c) {
    put<std::int16_t>(image, kMap, static_cast<std::int16_t>(c), c);
    // -1 marks a sequence slot as unused. The loop below overwrites the first slots, one for each
    // sampled channel.
    put<std::int16_t>(image, kSeq, -1, c);
    put_text(image, kNames, c, kAbfChannelNameWidth, "AI #" + std::to_string(c));
    put_text(image, kUnits, c, kAbfChannelUnitWidth, "V");
    put<float>(image, kProgGain, 1.0f, c);
    put<float>(image, kDisplayAmp, 1.0f, c);
    put<float>(image, kScale, 1.0f, c);
    put<float>(image, kSignalGain, 1.0f, c);
    put<float>(image, kLowpass, 100000.0f, c);
    // A version 1.3 header does not have this field, so the write must depend on the version.
    if (present(kTelegraphGain)) put<float>(image, kTelegraphGain, 1.0f, c);
  }
  for (std::size_t p = 0; p < spec.channels.size(); ++p) {
    const AbfChannelSpec& ch = spec.channels[p];
    const auto c = static_cast<std::uint32_t>(ch.physical);
    // If physical channels 5 and 2 are sampled in that order, the sequence starts 5, 2, while
    // their names go to slots 5 and 2.
    put<std::int16_t>(image, kSeq, ch.physical, static_cast<std::uint32_t>(p));
    put_text(image, kNames, c, kAbfChannelNameWidth, ch.name);
    put_text(image, kUnits, c, kAbfChannelUnitWidth, ch.unit);
    put<float>(image, kOffset, ch.shift, c);
    // A telegraph gain of 0 means that there is none. With a gain of 2 the stored scale is halved,
    // and a reader that multiplies by 2 again ends at the factor asked for.
    if (extended && ch.telegraphGain > 0.0f) {
      put<std::int16_t>(image, kTelegraphOn, 1, c);
      put<float>(image, kTelegraphGain, ch.telegraphGain, c);
      // The telegraph gain joins the scale chain; keep the overall factor.
      put<float>(image, kScale, instrument_scale(ch) / ch.telegraphGain, c);
    } else {
      put<float>(image, kScale, instrument_scale(ch), c);
    }
  }

  constexpr AbfField kDacNames = abf_field("sDACChannelName");
  constexpr AbfField kDacUnits = abf_field("sDACChannelUnits");
  constexpr AbfField kDacScale = abf_field("fDACScaleFactor");
  constexpr AbfField kHolding = abf_field("fDACHoldingLevel");
  // Defaults for all four outputs come first, so that the epoch table below replaces only the unit
  // of its own output and the others stay readable.
  for (std::uint32_t d = 0; d < 4; ++d) {
    put_text(image, kDacNames, d, 10, "Cmd " + std::to_string(d));
    put_text(image, kDacUnits, d, kAbfDacUnitWidth, "mV");
    put<float>(image, kDacScale, 1.0f, d);
  }
  if (spec.epochTable) {
    const AbfEpochTableSpec& t = *spec.epochTable;
    const auto dac = static_cast<std::uint32_t>(t.dac);
    put_text(image, kDacUnits, dac, kAbfDacUnitWidth, t.dacUnit);
    put<float>(image, kHolding, t.holdingLevel, dac);
    put<std::int16_t>(image, abf_field("nActiveDACChannel"), static_cast<std::int16_t>(t.dac));
    if (extended) {
      put<std::int16_t>(image, abf_field("nWaveformEnable"), 1, dac);
      put<std::int16_t>(image, abf_field("nWaveformSourceEx"), kAbfWaveformFromEpochs, dac);
      for (std::size_t i = 0; i < t.epochs.size(); ++i) {
        const AbfEpochSpec& e = t.epochs[i];
        // This header keeps one table per output in a single array, ten epochs each: epoch 2 of
        // output 1 is element 12.
        const auto at = static_cast<std::uint32_t>(dac * kAbfEpochsPerDac + i);
        put<std::int16_t>(image, abf_field("nEpochTypeEx"), e.type, at);
        put<float>(image, abf_field("fEpochInitLevelEx"), e.initLevel, at);
        put<float>(image, abf_field("fEpochLevelIncEx"), e.levelIncrement, at);
        put<std::int32_t>(image, abf_field("lEpochInitDuration"), e.initDuration, at);
        put<std::int32_t>(image, abf_field("lEpochDurationInc"), e.durationIncrement, at);
      }
    } else {
      // The version 1.3 header has a single table with 16-bit durations and no output index, which
      // is why check_abf_spec allows only output 0 here.
      put<std::int16_t>(image, abf_field("nWaveformSource"), kAbfWaveformFromEpochs);
      for (std::size_t i = 0; i < t.epochs.size(); ++i) {
        const AbfEpochSpec& e = t.epochs[i];
        const auto at = static_cast<std::uint32_t>(i);
        put<std::int16_t>(image, abf_field("nEpochType"), e.type, at);
        put<float>(image, abf_field("fEpochInitLevel"), e.initLevel, at);
        put<float>(image, abf_field("fEpochLevelInc"), e.levelIncrement, at);
        // The cast loses nothing, because check_abf_spec refuses durations and increments outside
        // the 16-bit range for this header style.
        put<std::int16_t>(image, abf_field("nEpochInitDuration"),
                          static_cast<std::int16_t>(e.initDuration), at);
        put<std::int16_t>(image, abf_field("nEpochDurationInc"),
                          static_cast<std::int16_t>(e.durationIncrement), at);
      }
    }
  }
}

}  // namespace

// The length of one sweep per channel. A sweep without its own entry, including a negative index,
// falls back to the common length.
int abf_spec_sweep_samples(const AbfWriteSpec& spec, int sweep) {
  if (sweep >= 0 && std::size_t(sweep) < spec.sweepSamples.size()) return spec.sweepSamples[std::size_t(sweep)];
  return spec.samplesPerChannel;
}

namespace {

// Holds the rules that depend on the header style. check_abf_spec calls it after testing channel
// count, sweep count and sample interval, so these can be taken as valid here.
std::string check_abf2_spec(const AbfWriteSpec& spec) {
  if (spec.headerStyle != AbfHeaderStyle::Abf2) {
    // The 1.x layout computes each sweep's place from one common length, so differing lengths have
    // nowhere to go.
    if (!spec.sweepSamples.empty()) return "sweeps of different lengths need an ABF 2.x file";
    return {};
  }
  if (spec.secondIntervalUs != 0.0f || spec.clockChange != 0)
    return "ABF 2.x files have no second sample interval";
  const bool variable = !spec.sweepSamples.empty();
  if (variable) {
    if (spec.operationMode != kAbfModeVariableEvent && spec.operationMode != kAbfModeEpisodic)
      return "sweeps of different lengths are event-driven, not gap-free";
    if (spec.sweepSamples.size() != std::size_t(spec.sweeps)) return "give one length for each sweep";
    // samplesPerChannel acts as the upper bound of the lengths. With 1000 there, lengths of 400
    // and 1000 pass, while 0 and 1001 are refused.
    for (int n : spec.sweepSamples)
      if (n < 1 || n > spec.samplesPerChannel) return "each sweep length must be 1 to the longest";
    // A negative unit passes, since abf_synch_unit_us turns it into 0 when lengths are given.
    if (spec.synchTimeUnitUs > 0.0f)
      return "event-driven recordings count their synch array in samples: the synch time unit must be 0";
    if (!spec.synchArray) return "event-driven recordings need their synch array";
  } else if (spec.operationMode != kAbfModeEpisodic && spec.operationMode != kAbfModeGapFree) {
    return "an ABF 2.x recording is written episodic, gap-free or with sweeps of different lengths";
  }
  if (spec.operationMode == kAbfModeGapFree && !spec.tags.empty())
    return "tags need a synch time base: write them into episodic recordings";
  // Tested on its own because the byte limit below would let some counts through: 2^31 samples of
  // 2 bytes take 4 GiB, yet the count no longer fits an int32.
  if (abf2_total_samples(spec) > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
    return "too many samples for one recording";
  if (abf2_image_bytes(spec) > kAbfWriterMaxBytes) return "the file would be larger than 4 GiB";
  return {};
}

}  // namespace

// Tests run from the basic counts to what is derived from them, and the first failure is returned.
// The order matters: layout_of and abf_sweep_start_count use counts, channels and interval without
// testing them again.
std::string check_abf_spec(const AbfWriteSpec& spec) {
  const bool abf2 = spec.headerStyle == AbfHeaderStyle::Abf2;
  // For telegraph gains, stimulus outputs and epoch durations ABF 2.x has the wider limits of the
  // extended header.
  const bool extended = spec.headerStyle == AbfHeaderStyle::Extended || abf2;
  const std::size_t nch = spec.channels.size();
  if (nch < 1 || nch > static_cast<std::size_t>(kAbfMaxChannels))
    return "the number of channels must be 1 to 16";
  if (spec.sweeps < 1) return "the number of sweeps must be at least 1";
  if (spec.samplesPerChannel < 1) return "the number of samples per channel must be at least 1";
  if (!is_finite_positive(spec.sampleIntervalUs)) return "the sample interval must be a positive number";
  if (!std::isfinite(spec.secondIntervalUs) || spec.secondIntervalUs < 0.0f)
    return "the second sample interval must be 0 or positive";
  if (spec.clockChange < 0) return "the clock change must not be negative";
  if (!std::isfinite(spec.sweepIntervalS) || spec.sweepIntervalS < 0.0f)
    return "the sweep interval must be 0 or positive";
  if (!std::isfinite(spec.synchTimeUnitUs)) return "the synch time unit must be a number";
  if (std::string why = check_abf2_spec(spec); !why.empty()) return why;
  const std::uint64_t total = static_cast<std::uint64_t>(spec.samplesPerChannel) * nch *
                              static_cast<std::uint64_t>(spec.sweeps);
  if (!abf2 && total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return "too many samples for an ABF 1.x file";
  if (!abf2 && layout_of(spec).fileBytes > kAbfWriterMaxBytes) return "the file would be larger than 4 GiB";
  // Start counts grow with the sweep number, so testing the last sweep covers them all.
  if (spec.synchArray && abf_sweep_start_count(spec, spec.sweeps - 1) > std::numeric_limits<std::int32_t>::max())
    return "the sweeps would start later than the synch array can count";
  // Names, units and scales are stored per physical channel, so a channel sampled twice would have
  // its second entry overwrite the first.
  std::set<int> seen;
  for (const AbfChannelSpec& c : spec.channels) {
    if (c.physical < 0 || c.physical >= kAbfMaxChannels) return "a channel number must be 0 to 15";
    if (!seen.insert(c.physical).second) return "channel " + std::to_string(c.physical) + " is sampled twice";
    if (c.name.size() > kAbfChannelNameWidth) return "channel name '" + c.name + "' is longer than 10 characters";
    if (c.unit.size() > kAbfChannelUnitWidth) return "unit '" + c.unit + "' is longer than 8 characters";
    // A finite factor is not enough, because the scale derived from it can leave the float range.
    // A factor of 1e35 overflows in the product and gives a scale of 0, and one of 1e-43 gives
    // infinity.
    if (!is_finite_positive(c.factor) || !std::isfinite(instrument_scale(c)) ||
        instrument_scale(c) <= 0.0f)
      return "the scale factor of channel " + std::to_string(c.physical) + " must be a positive number";
    if (!std::isfinite(c.shift)) return "the offset of channel " + std::to_string(c.physical) + " must be a number";
    if (!std::isfinite(c.telegraphGain) || c.telegraphGain < 0.0f)
      return "the telegraph gain must be 0 or positive";
    if (c.telegraphGain > 0.0f && !extended) return "telegraph gains need a version 1.83 header";
  }
  for (const AbfTagSpec& t : spec.tags) {
    if (t.comment.size() > kAbfTagCommentSize) return "a tag comment is longer than 56 characters";
  }
  if (spec.epochTable) {
    const AbfEpochTableSpec& t = *spec.epochTable;
    if (t.dac < 0 || t.dac > (extended ? 1 : 0))
      return extended ? "the stimulus output must be 0 or 1" : "a version 1.3 header has stimulus output 0 only";
    if (t.epochs.size() > static_cast<std::size_t>(kAbfEpochsPerDac)) return "at most 10 epochs";
    if (t.dacUnit.size() > kAbfDacUnitWidth) return "the stimulus unit is longer than 8 characters";
    if (!std::isfinite(t.holdingLevel)) return "the holding level must be a number";
    for (const AbfEpochSpec& e : t.epochs) {
      if (e.type < 0 || e.type > 2) return "an epoch type must be 0 (off), 1 (step) or 2 (ramp)";
      if (!std::isfinite(e.initLevel) || !std::isfinite(e.levelIncrement))
        return "an epoch level must be a number";
      if (e.initDuration < 0) return "an epoch duration must not be negative";
      // Only the short header narrows the limits. For the others they are the int32 range itself,
      // so the comparisons below never refuse anything.
      const std::int32_t lim = extended ? std::numeric_limits<std::int32_t>::max() : 32767;
      const std::int32_t low = extended ? std::numeric_limits<std::int32_t>::min() : -32768;
      if (e.initDuration > lim || e.durationIncrement > lim || e.durationIncrement < low)
        return "an epoch duration does not fit a version 1.3 header";
    }
  }
  return {};
}

float abf_synch_unit_us(const AbfWriteSpec& spec) {
  // A negative value asks for the default of the header style. An explicit 0 is kept and has its
  // own meaning, which abf_sweep_start_count resolves.
  if (spec.synchTimeUnitUs >= 0.0f) return spec.synchTimeUnitUs;
  if (spec.headerStyle == AbfHeaderStyle::Abf2) return spec.sweepSamples.empty() ? 12.5f : 0.0f;
  return spec.headerStyle == AbfHeaderStyle::Extended ? 12.5f : 0.0f;
}

std::int64_t abf_sweep_start_count(const AbfWriteSpec& spec, int sweep) {
  const double perChannelUs = spec.sampleIntervalUs;
  const double durationUs = perChannelUs * spec.samplesPerChannel;
  // A sweep cannot start before the previous one ends, so an interval shorter than the sweep, 0
  // included, places the sweeps back to back.
  const double stepUs = std::max(static_cast<double>(spec.sweepIntervalS) * 1e6, durationUs);
  // For sweeps 1 s apart and a unit of 12.5 µs, sweep 3 starts at 3000000 / 12.5 = 240000. With a
  // unit of 0 and 2 channels at 50 µs the unit becomes 25 µs and the count 120000.
  double unit = abf_synch_unit_us(spec);
  // A unit of 0 means "the multiplexed sample interval" to readers.
  if (unit <= 0.0) unit = static_cast<double>(spec.sampleIntervalUs / static_cast<float>(spec.channels.size()));
  // Held below 2^62 so that the rounding stays defined; check_abf_spec
  // refuses anything beyond int32 anyway.
  const double count = std::min(stepUs * sweep / unit, 4.0e18);
  return std::llround(count);
}

float abf_effective_factor(const AbfChannelSpec& channel, AbfHeaderStyle style) {
  // Mirror the header: scale × programmable gain (1) [× telegraph gain], then
  // range / gain / resolution, all in single precision.
  float gain;
  // Dividing by the telegraph gain and multiplying again looks redundant but can change the last
  // bit in single precision. Simplifying it, or returning channel.factor, could make the stored
  // counts disagree slightly with what a reader decodes.
  if (style != AbfHeaderStyle::Short && channel.telegraphGain > 0.0f) {
    gain = (instrument_scale(channel) / channel.telegraphGain) * 1.0f * channel.telegraphGain;
  } else {
    gain = instrument_scale(channel) * 1.0f;
  }
  // Avoids a division by zero below for a channel that has not passed check_abf_spec.
  if (gain == 0.0f) gain = 1.0f;
  return kAdcRangeV / gain / static_cast<float>(kAdcResolution);
}

std::int16_t abf_count_of(float value, float factor, float shift) {
  // With a factor of 1/256 and no shift, -65 becomes -16640. In the default rounding mode a tie
  // goes to the even count, so 2.5 gives 2.
  const double counts = std::nearbyint((static_cast<double>(value) - shift) / factor);
  // Must come before the cast, since converting NaN to an integer is undefined and clamp would let
  // it through.
  if (std::isnan(counts)) return 0;
  // Values outside the range stick at the end instead of wrapping round: 200 at 1/256 would be
  // count 51200 and is stored as 32767, which decodes to just under 128.
  return static_cast<std::int16_t>(std::clamp(counts, -32768.0, 32767.0));
}

// Runs a value through the same rounding and clamping as the file and back. At a factor of 1/16,
// 0.3 is 4.8 counts, stored as 5 and returned as 0.3125.
float abf_decoded_value(float value, const AbfChannelSpec& channel, AbfSampleFormat format,
                        AbfHeaderStyle style) {
  if (format == AbfSampleFormat::Float32) return value;
  const float factor = abf_effective_factor(channel, style);
  const std::int16_t count = abf_count_of(value, factor, channel.shift);
  return static_cast<float>(count) * factor + channel.shift;
}

bool build_abf_image(const AbfWriteSpec& spec, const AbfTraceFn& traces, std::string& image,
                     std::string* error) {
  // A refused spec leaves `image` as it was. `error` may be null when the caller does not need the
  // reason.
  if (std::string why = check_abf_spec(spec); !why.empty()) {
    if (error) *error = why;
    return false;
  }
  if (spec.headerStyle == AbfHeaderStyle::Abf2) return build_abf2_image(spec, traces, image);
  const Layout l = layout_of(spec);
  // The zero fill also supplies the padding between sections and the header fields that are never
  // set, so it has to come before any write.
  image.assign(l.fileBytes, '\0');
  write_header(spec, l, image);

  const std::size_t nch = spec.channels.size();
  const auto n = static_cast<std::size_t>(spec.samplesPerChannel);
  std::vector<float> trace(n);
  std::vector<float> factors(nch);
  for (std::size_t p = 0; p < nch; ++p) factors[p] = abf_effective_factor(spec.channels[p], spec.headerStyle);
  const std::size_t e = spec.format == AbfSampleFormat::Int16 ? 2 : 4;
  for (int s = 0; s < spec.sweeps; ++s) {
    const std::uint64_t sweepAt = l.dataOffset + static_cast<std::uint64_t>(s) * l.samplesPerSweep * e;
    for (std::size_t p = 0; p < nch; ++p) {
      // The buffer is shared by all channels and sweeps. Clearing it each time means that samples
      // a callback leaves alone become 0 rather than repeat the previous trace, and an empty
      // callback gives a recording of zeros.
      std::fill(trace.begin(), trace.end(), 0.0f);
      if (traces) traces(s, static_cast<int>(p), std::span<float>(trace));
      for (std::size_t j = 0; j < n; ++j) {
        // Traces arrive one channel at a time but are stored interleaved. With 2 channels in
        // Int16, sample 3 of position 1 lies (3 · 2 + 1) · 2 = 14 bytes into its sweep.
        const std::uint64_t at = sweepAt + (j * nch + p) * e;
        if (spec.format == AbfSampleFormat::Int16) {
          put_at<std::int16_t>(image, at, abf_count_of(trace[j], factors[p], spec.channels[p].shift));
        } else {
          put_at<float>(image, at, trace[j]);
        }
      }
    }
  }
  if (spec.synchArray) {
    for (int s = 0; s < spec.sweeps; ++s) {
      const std::uint64_t at = l.synchOffset + static_cast<std::uint64_t>(s) * kAbfSynchEntrySize;
      const std::int64_t start = abf_sweep_start_count(spec, s);
      // The check has already refused larger starts; the minimum keeps the narrowing cast within
      // range by itself.
      put_at<std::int32_t>(image, at + kAbfSynchStartOffset,
                           static_cast<std::int32_t>(std::min<std::int64_t>(start, std::numeric_limits<std::int32_t>::max())));
      put_at<std::int32_t>(image, at + kAbfSynchLengthOffset, static_cast<std::int32_t>(l.samplesPerSweep));
    }
  }
  // Without tags the loop does not run, which matters because the tag offset is then 0 and would
  // point at the header.
  for (std::size_t i = 0; i < spec.tags.size(); ++i) {
    const std::uint64_t at = l.tagOffset + i * kAbfTagSize;
    put_at<std::int32_t>(image, at + kAbfTagTimeOffset, spec.tags[i].time);
    put_tag_comment(image, at, spec.tags[i].comment);
    put_at<std::int16_t>(image, at + kAbfTagTypeOffset, spec.tags[i].type);
  }
  return true;
}

AbfWriteStatus write_abf(const std::string& path, const AbfWriteSpec& spec, const AbfTraceFn& traces) {
  std::string image;
  std::string why;
  // The complete file is built in memory first, so a refused spec never touches the path.
  if (!build_abf_image(spec, traces, image, &why)) return {false, why};
  // A synthetic recording may replace an older one; every other check holds.
  OutputRules rules;
  rules.mayReplaceRecording = true;
  if (!write_file_atomically(path, image, rules, &why)) return {false, "could not write " + path + ": " + why};
  return {};
}

AbfWriteStatus write_abf(const std::string& path, const AbfWriteSpec& spec, const AbfSampleFn& samples) {
  // Wraps the per-sample function as a trace function, so both overloads share one path for
  // checking and writing. The captured reference is used only during this call.
  return write_abf(path, spec, AbfTraceFn([&](int sweep, int position, std::span<float> out) {
                     for (std::size_t j = 0; j < out.size(); ++j)
                       out[j] = samples(sweep, position, static_cast<int>(j));
                   }));
}

}  // namespace kymo
