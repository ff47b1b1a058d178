// The stimulus protocol of a recording as its header states it: for every
// analog output (DAC) its holding level, where its waveform comes from, the
// epoch table with increments and pulse-train timing, the user lists that
// override table values sweep by sweep, and the digital outputs.
//
//   kymo::StimulusProtocol p;
//   std::string why;
//   if (kymo::Status st = kymo::read_stimulus_protocol(info.file, info.header, p); !st) report(st.message());
//   for (const kymo::StimulusOutput& o : p.outputs) use(o.dac, o.unit, o.source);
//
// Reading checks every field it uses (epoch and DAC numbers inside what the
// format allows, levels that are numbers, user lists that parse and are not
// longer than the run) and allocates nothing sized by the file beyond the
// section entries that the header parser already bounded. An output whose
// waveform cannot be played from the table (a stored waveform file, an epoch
// type with no defined shape, a user list whose units the file does not
// state) is kept with its source and a plain note saying why.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/abf_file.h"
#include "recording/abf_header.h"
#include "recording/recording_error.h"

namespace kymo {

// Epoch types as the format numbers them.
enum class EpochShape : std::int16_t {
  Off = 0,
  Step = 1,
  Ramp = 2,
  PulseTrain = 3,
  Triangle = 4,
  Cosine = 5,
  Unused = 6,
  Biphasic = 7,
};

// "step", "ramp", "pulse train", ... ("type N" for a number the format does not define).
std::string epoch_shape_name(int type);

// Where an output's waveform comes from.
enum class StimulusSource {
  Holding,           // waveform off: the output stays at its holding level
  Epochs,            // played from the epoch table
  StoredFile,        // from a waveform file named in the header: not reconstructed
  NotReconstructed,  // the header says something this program cannot play; see note
};

const char* stimulus_source_name(StimulusSource s);

// One epoch of one output's table, as stated (before the sweep's increments).
struct StimulusEpochDef {
  int number = 0;                // 0-based: A = 0
  std::int16_t type = 0;         // EpochShape
  float initLevel = 0.0f;
  float levelInc = 0.0f;
  std::int32_t initDuration = 0;  // samples of one channel
  std::int32_t durationInc = 0;
  std::int32_t pulsePeriod = 0;   // samples; trains only
  std::int32_t pulseWidth = 0;
};

struct StimulusOutput {
  int dac = 0;
  std::string name;
  std::string unit;
  float holding = 0.0f;
  StimulusSource source = StimulusSource::Holding;
  std::string note;                  // why not reconstructed, or the stored file's name
  bool lastLevelBetweenSweeps = false;
  std::vector<StimulusEpochDef> epochs;  // by ascending number, off epochs left out
};

// What a user list varies, decoded from the format's parameter number.
enum class UserListTarget {
  EpochLevel,      // the epoch's level in the output's unit
  DigitalValue,    // the epoch's digital bits
  DigitalHolding,  // the digital holding bits
  NoEffect,        // a parameter outside the recorded sweep (conditioning train, timing)
  Unsupported,     // changes the played sweep in a way the file does not let us compute
};

struct StimulusUserList {
  int dac = 0;
  int parameter = 0;        // as stored
  UserListTarget target = UserListTarget::NoEffect;
  int epoch = -1;           // for the epoch targets
  std::vector<double> values;
};

struct StimulusProtocol {
  int majorVersion = 1;
  int maxEpochs = 10;                  // per output: 10 in ABF 1.x, 50 in ABF 2.x
  std::uint32_t samplesPerChannel = 0; // of one sweep
  std::uint32_t sweepCount = 0;        // sweeps recorded
  std::int32_t episodesPerRun = 0;     // sweeps the protocol asked for
  int activeDac = 0;
  std::vector<StimulusOutput> outputs; // every output the header describes, by DAC number
  std::vector<StimulusUserList> userLists;
  // Digital outputs: bits per epoch, following the timing of digitalDac's table.
  bool digitalEnabled = false;
  int digitalDac = 0;
  std::uint16_t digitalHolding = 0;
  bool digitalLastBetweenSweeps = false;
  bool digitalTrainActiveHigh = true;
  std::array<std::uint16_t, 50> digitalValue{};
  std::array<std::uint16_t, 50> digitalTrain{};
};

// Reads the protocol of the recording open in `file`, whose header is
// `header` (parsed by the open). Not done, with the reason, for a header that
// breaks the format's own limits (more epochs than it allows, a DAC number
// outside 0..7, a damaged strings or user-list section, a user list longer
// than the run).
Status read_stimulus_protocol(AbfFile& file, const AbfHeader& header, StimulusProtocol& protocol);

// The same for a recording at `path` whose header is `header` (opens the
// file only when the protocol lies outside the header, as in ABF 2.x).
Status read_stimulus_protocol(const std::string& path, const AbfHeader& header, StimulusProtocol& protocol);

// The output whose command the analysis plots against: the active output
// when its waveform is on, else the first output whose waveform is on, else
// the active output at its holding level; -1 when the header names none.
int stimulus_command_output(const StimulusProtocol& protocol);

// The index into protocol.outputs of DAC `dac`, or -1.
int stimulus_output_index(const StimulusProtocol& protocol, int dac);

// The outputs worth a command column: those whose waveform is on (from the
// table or a stored file); when none is, the active output at its holding level.
std::vector<int> stimulus_columns(const StimulusProtocol& protocol);

}  // namespace kymo
