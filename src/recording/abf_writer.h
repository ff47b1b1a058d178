// Writes ABF 1.x recordings of our own: demo files, test fixtures and
// benchmark inputs. The writer lays out the header (version 1.83 with the
// 6144-byte header by default, or a 1.3-style 2048-byte header), the
// multiplexed samples as 2-byte integers or 4-byte floats, the synch array and
// comment tags, and the epoch table of one stimulus output.
//
//   kymo::AbfWriteSpec spec;
//   spec.sweeps = 5;
//   spec.samplesPerChannel = 2000;
//   spec.sampleIntervalUs = 50.0f;                   // per channel: 0.05 ms
//   spec.channels = {{0, "Im", "pA", 1.0f / 16}, {1, "Vm", "mV", 1.0f / 256}};
//   auto status = kymo::write_abf("demo.abf", spec,
//       [](int sweep, int position, int sample) { return 0.1f * sample; });
//   if (!status) std::puts(status.message.c_str());
//
// Values are given in user units (pA, mV); integer files store them as counts
// rounded to the nearest count and held within −32768 … 32767. What a reader
// then decodes is abf_decoded_value(), which tests compare against.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kymo {

enum class AbfSampleFormat { Int16, Float32 };

// Extended: version 1.83, 6144-byte header, data from block 12.
// Short: version 1.3, 2048-byte header, data from block 4; no telegraph, and
// the one-DAC epoch table with 16-bit durations.
// Abf2: an ABF 2.x file (file information, section map and sections; see
// abf2_layout.h). Gap-free recordings (operation mode 3) are written with a
// sweep count of 0 and no synch array, event-driven ones (mode 1) with sweeps
// of the lengths in sweepSamples.
enum class AbfHeaderStyle { Extended, Short, Abf2 };

// One sampled channel, in the order of the sampling sequence.
struct AbfChannelSpec {
  std::int16_t physical = 0;      // physical ADC channel number, 0 … 15, unique
  std::string name;               // at most 10 characters
  std::string unit = "pA";        // at most 8 characters
  // User units per ADC count. The header stores it as an instrument scale
  // factor (ADC range 10 V, resolution 32768); powers of two survive the
  // round trip exactly, in single and double precision alike.
  float factor = 1.0f / 16;
  float shift = 0.0f;             // instrument offset, user units
  float telegraphGain = 0.0f;     // > 0: telegraph on with this extra gain (Extended only)
};

struct AbfTagSpec {
  std::int32_t time = 0;          // synch counts
  std::string comment;            // at most 56 characters
  std::int16_t type = 1;          // 1 = comment tag
};

// One epoch of the stimulus output: a level held (step) or approached
// linearly (ramp) for a number of samples, both growing from sweep to sweep.
struct AbfEpochSpec {
  std::int16_t type = 1;          // 0 off, 1 step, 2 ramp
  float initLevel = 0.0f;
  float levelIncrement = 0.0f;
  std::int32_t initDuration = 0;  // samples; at most 32767 in Short headers
  std::int32_t durationIncrement = 0;
};

struct AbfEpochTableSpec {
  int dac = 0;                    // 0 or 1 (Short headers: 0 only)
  float holdingLevel = 0.0f;
  std::string dacUnit = "mV";     // at most 8 characters
  std::vector<AbfEpochSpec> epochs;  // at most 10 (A … J)
};

struct AbfWriteSpec {
  AbfHeaderStyle headerStyle = AbfHeaderStyle::Extended;
  AbfSampleFormat format = AbfSampleFormat::Int16;
  std::int16_t operationMode = 5;  // 5 = episodic
  int sweeps = 1;
  int samplesPerChannel = 1000;
  float sampleIntervalUs = 50.0f;  // per channel; the header holds it / channels
  float secondIntervalUs = 0.0f;   // per channel after the clock change; 0 = none
  std::int32_t clockChange = 0;    // multiplexed sample of the change; 0 = not set
  float sweepIntervalS = 0.0f;     // start to start; 0 = sweeps follow one another
  // Synch time unit in µs; negative picks the usual one (12.5 µs in Extended
  // headers, 0 = "the sample interval" in Short ones).
  float synchTimeUnitUs = -1.0f;
  bool synchArray = true;
  std::vector<AbfChannelSpec> channels{AbfChannelSpec{}};
  std::vector<AbfTagSpec> tags;
  std::optional<AbfEpochTableSpec> epochTable;
  // ABF 2.x event-driven recordings: samples per channel of each sweep (one
  // entry per sweep); empty: every sweep has samplesPerChannel.
  std::vector<int> sweepSamples;
};

// Samples per channel of sweep `sweep` (0-based).
int abf_spec_sweep_samples(const AbfWriteSpec& spec, int sweep);

// Fills `out` (samplesPerChannel values) with sweep `sweep` (0-based) of the
// channel at sampling position `position`, in user units.
using AbfTraceFn = std::function<void(int sweep, int position, std::span<float> out)>;
// The same, one sample at a time.
using AbfSampleFn = std::function<float(int sweep, int position, int sample)>;

struct AbfWriteStatus {
  bool ok = true;
  std::string message;  // why the file was not written
  explicit operator bool() const { return ok; }
};

// Largest file the writer builds (in memory, whole); beyond it a spec is
// refused, not allocated. 4 GiB: large enough for benchmarks of big recordings.
inline constexpr std::uint64_t kAbfWriterMaxBytes = 1ull << 32;

// Checks a spec; an empty message means it can be written.
std::string check_abf_spec(const AbfWriteSpec& spec);

// The whole file as bytes. Returns false with `error` set for a bad spec.
bool build_abf_image(const AbfWriteSpec& spec, const AbfTraceFn& traces, std::string& image,
                     std::string* error = nullptr);

// Writes the file at `path`; an existing file is replaced in one step (never
// left half-written).
AbfWriteStatus write_abf(const std::string& path, const AbfWriteSpec& spec,
                         const AbfTraceFn& traces);
AbfWriteStatus write_abf(const std::string& path, const AbfWriteSpec& spec,
                         const AbfSampleFn& samples);

// The counts-to-user-units factor that a reader computes from the
// header we write for `channel` (single precision, as our reader does).
float abf_effective_factor(const AbfChannelSpec& channel, AbfHeaderStyle style);

// The ADC count stored for `value`: nearest count, held within the int16
// range; NaN is stored as 0.
std::int16_t abf_count_of(float value, float factor, float shift);

// What a reader decodes for `value` written into an integer file
// (count × factor + shift in single precision), or `value` itself for floats.
float abf_decoded_value(float value, const AbfChannelSpec& channel, AbfSampleFormat format,
                        AbfHeaderStyle style = AbfHeaderStyle::Extended);

// Synch time unit (µs) and the synch count at which sweep `sweep` (0-based)
// starts, as the file written from `spec` records them.
float abf_synch_unit_us(const AbfWriteSpec& spec);
std::int64_t abf_sweep_start_count(const AbfWriteSpec& spec, int sweep);

}  // namespace kymo
