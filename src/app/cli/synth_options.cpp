// Options of `kymo synth`: layout options set the AbfWriteSpec, content
// options add events, spikes, steps and ramps. Per-channel options are kept
// until the channel count is known, so options may come in any order.
#include "app/cli/synth_options.h"

#include "recording/abf_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace kymo::cli {

// The defaults and limits quoted here are repeated as literals in parse_synth_args, such as 10
// sweeps, 2000 samples, 50 us and 16 channels. Nothing ties the two together, so a change to one
// needs the same change to the other.
const char* const kSynthHelp =
    "usage: kymo synth OUT.abf [options]\n"
    "       kymo synth --demo OUT.abf [options]\n"
    "\n"
    "Writes a synthetic episodic ABF 1.x (or, with --abf2, ABF 2.x) recording with\n"
    "known content. The same\n"
    "options and seed always give the same file. CH is a sampling position\n"
    "(0 = the first channel sampled); times are in ms from the sweep start;\n"
    "values are in the channel's unit.\n"
    "\n"
    "An existing OUT is never replaced unless --force is given.\n"
    "\n"
    "Layout:\n"
    "  --sweeps N              sweeps (default 10)\n"
    "  --samples N             samples per channel and sweep (default 2000)\n"
    "  --interval US           sample interval of one channel, us (default 50)\n"
    "  --channels N            channels 0 .. N-1, 1 to 16 (default 1)\n"
    "  --sequence A,B,...      physical channel numbers in sampling order, e.g. 3,0,7\n"
    "                          (instead of --channels)\n"
    "  --format int16|float    sample format (default int16)\n"
    "  --header 1.83|1.3|2     header version: 6144 or 2048 bytes, or ABF 2.x\n"
    "                          (default 1.83)\n"
    "  --no-synch              leave out the synch array\n"
    "  --abf2                  write an ABF 2.x file (the same as --header 2)\n"
    "  --gap-free              ABF 2.x: one continuous recording of all sweeps, one\n"
    "                          after the other (sweep count 0, no synch array)\n"
    "  --sweep-lengths A,B,... ABF 2.x: event-driven sweeps of these samples per\n"
    "                          channel, one length per sweep (sets --sweeps; the\n"
    "                          longest sets --samples)\n"
    "  --sweep-interval S      start-to-start interval, s (default 0: back to back)\n"
    "  --name CH=TEXT          channel name, at most 10 characters (default AI<n>)\n"
    "  --unit CH=TEXT          channel unit, at most 8 characters (default pA)\n"
    "  --factor CH=F           user units per ADC count (default 0.0625)\n"
    "  --offset CH=V           value of ADC count 0 (default 0)\n"
    "  --tag MS=TEXT           a comment tag at MS from the recording's start\n"
    "\n"
    "Content (options may be repeated):\n"
    "  --seed N                seed of the noise and the spike jitter (default 1)\n"
    "  --baseline CH=V         constant level\n"
    "  --noise CH=RMS          Gaussian noise of this rms\n"
    "  --event CH:SHAPE:TIME:AMP:TAU[:TAU_DECAY[:AMP_STEP]]\n"
    "                          evoked event with onset TIME and peak AMP; SHAPE\n"
    "                          alpha (peak TAU after onset) or biexp (rise TAU, decay\n"
    "                          TAU_DECAY, default 5); AMP grows by AMP_STEP per sweep\n"
    "  --spike PRE:POST:TIME:AMP:HALFWIDTH:LATENCY:RESP[:TAU_RISE:TAU_DECAY[:JITTER]]\n"
    "                          spike of peak AMP above baseline and half-width\n"
    "                          HALFWIDTH peaking at TIME on PRE; on POST a biexp\n"
    "                          response of peak RESP starting LATENCY after the spike's\n"
    "                          peak (rise 0.5, decay 5 by default); JITTER moves both\n"
    "                          per sweep by a seeded amount within +-JITTER\n"
    "  --step CH:START:DUR:AMP[:AMP_STEP]   rectangular step\n"
    "  --ramp CH:START:DUR:FROM:TO          linear ramp\n"
    "\n"
    "Stimulus protocol (written to the header's epoch table only):\n"
    "  --dac 0|1               stimulus output of the table (default 0)\n"
    "  --dac-unit TEXT         its unit (default mV)\n"
    "  --holding V             holding level\n"
    "  --epoch TYPE:LEVEL:SAMPLES[:LEVEL_INC[:SAMPLES_INC]]\n"
    "                          next epoch (A, B, ... up to J); TYPE step, ramp or off\n"
    "\n"
    "--demo starts from the demo recording, which later options change:\n"
    "  20 sweeps of 100 ms (2000 samples at 50 us), 2 channels, sweeps 1 s apart,\n"
    "  seed 1. Position 0 \"Vpre\" (mV, 1/256 mV per count): rest -65 mV, noise\n"
    "  0.2 mV rms, a spike of 100 mV (peak +35 mV) with 1 ms half-width peaking at\n"
    "  20 ms +- 0.5 ms (seeded jitter per sweep). Position 1 \"Ipost\" (pA, 1/16 pA\n"
    "  per count): baseline 0, noise 2 pA rms, an inward current of -80 pA peak\n"
    "  starting 2 ms after each spike's peak, bi-exponential with 0.5 ms rise and\n"
    "  5 ms decay (peak 1.28 ms after its onset, about 23.3 ms into the sweep).\n"
    "\n"
    "Exit status: 0 written, 1 the file could not be written, 2 bad usage.\n";

namespace {

// Empty parts are kept, so "3,,7" gives three parts and "" gives one empty part. The result
// therefore has at least one element, and a stray separator reaches the caller's number check
// instead of vanishing.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find(sep, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

// The whole text must be a decimal number. Trailing characters, a leading space or plus sign and
// values outside 64 bits give nullopt, so "12x" is not taken as 12.
std::optional<long long> to_int(const std::string& text) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return v;
}

std::optional<float> to_float(const std::string& text) {
  // strtod converts nothing from an empty text, yet its end pointer would then equal the end of
  // the text and the test below would accept it as 0.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod also accepts "nan" and "inf", which are refused here. The limit lies a little below the
  // largest float, about 3.4e38, so the narrowing that follows cannot overflow.
  if (end != text.c_str() + text.size() || !std::isfinite(v) || std::abs(v) > 3.0e38) return std::nullopt;
  return static_cast<float>(v);
}

// Holds the position in the arguments together with the caller's error string. The main loop uses
// `i` as its own counter, so when value() takes the next argument the loop does not see it again
// as an option.
struct Parser {
  const Args& args;
  std::string& error;
  std::size_t i = 0;

  bool fail(const std::string& why) {
    error = why;
    return false;
  }
  // The value of option `name`: "--name=value" or the next argument.
  bool value(const std::string& arg, const std::string& name, std::string& out) {
    // "--seed=" yields an empty value and succeeds; refusing it is left to whoever reads the
    // value.
    if (arg.size() > name.size() && arg[name.size()] == '=') {
      out = arg.substr(name.size() + 1);
      return true;
    }
    if (i + 1 >= args.size()) return fail(name + " needs a value");
    // The next argument is taken whatever it looks like, which lets "--holding -70" work although
    // the value begins with a dash.
    out = args[++i];
    return true;
  }
};

// "CH=VALUE" with CH a sampling position.
bool channel_value(const std::string& text, const std::string& option, int& channel, std::string& rest,
                   std::string& error) {
  // The split is at the first "=", so "1=a=b" is channel 1 with the text "a=b". Without an "=" the
  // channel stays empty and the function returns before eq + 1 is used.
  const std::size_t eq = text.find('=');
  const auto ch = eq == std::string::npos ? std::nullopt : to_int(text.substr(0, eq));
  // This checks the largest range a position can have. Whether the position is really sampled is
  // decided by check_channel, after all options have been read.
  if (!ch || *ch < 0 || *ch > 15) {
    error = option + " takes CH=VALUE with CH a channel position 0 to 15, not '" + text + "'";
    return false;
  }
  channel = static_cast<int>(*ch);
  rest = text.substr(eq + 1);
  return true;
}

// Fields of a colon-separated option, numbers from `first_number` on.
struct Fields {
  // Both lists have the same length and share their indexes. Entries of `number` before
  // first_number stay 0 and mean nothing; those fields are read from `text`.
  std::vector<std::string> text;
  std::vector<float> number;
};

// Splits at colons, checks the field count and converts the numeric fields. With first_number 2,
// "0:alpha:20:-80:1" gives five texts and the numbers 0, 0, 20, -80, 1. Callers must test for a
// longer list before using an optional field.
bool fields(const std::string& text, const std::string& option, std::size_t min, std::size_t max,
            std::size_t first_number, Fields& out, std::string& error) {
  out.text = split(text, ':');
  if (out.text.size() < min || out.text.size() > max) {
    error = option + " takes " + std::to_string(min) + " to " + std::to_string(max) +
            " fields separated by ':', not '" + text + "'";
    return false;
  }
  out.number.assign(out.text.size(), 0.0f);
  for (std::size_t k = first_number; k < out.text.size(); ++k) {
    const auto v = to_float(out.text[k]);
    if (!v) {
      error = option + ": '" + out.text[k] + "' is not a number";
      return false;
    }
    out.number[k] = *v;
  }
  return true;
}

// The counterpart of channel_value for options with colons. It too accepts 0 to 15 without knowing
// how many channels there will be.
bool channel_field(const std::string& text, const std::string& option, int& channel, std::string& error) {
  const auto v = to_int(text);
  if (!v || *v < 0 || *v > 15) {
    error = option + ": channel position '" + text + "' is not 0 to 15";
    return false;
  }
  channel = static_cast<int>(*v);
  return true;
}

// The spelling must match exactly, capitals included. `shape` is left alone when the text is
// refused.
bool shape_of(const std::string& text, SynthShape& shape, std::string& error) {
  if (text == "alpha") {
    shape = SynthShape::Alpha;
  } else if (text == "biexp") {
    shape = SynthShape::BiExp;
  } else {
    error = "--event: shape '" + text + "' is neither alpha nor biexp";
    return false;
  }
  return true;
}

}  // namespace

// Works in three stages: a first pass for the switches that affect everything else, a second that
// reads the options in order, and a last part that applies what depends on the final channel list
// and layout. After a false return the request may be partly filled and should not be used.
bool parse_synth_args(const Args& args, SynthRequest& request, std::string& error) {
  request = SynthRequest{};
  SynthRecording& r = request.recording;
  r.file.sweeps = 10;
  r.file.samplesPerChannel = 2000;
  r.file.sampleIntervalUs = 50.0f;
  bool demo = false;
  // Help is looked for before anything is judged, so it works beside a bad option or without an
  // output file. --demo must be known early as well, because it replaces the whole recording and
  // would wipe out options read before it.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      request.help = true;
      return true;
    }
    if (a == "--demo") demo = true;
    if (a == "--force") request.force = true;
  }
  // Replaces the three defaults above along with the rest of the recording; later options then
  // change the demo.
  if (demo) r = demo_recording();

  std::optional<std::vector<std::int16_t>> sequence;
  std::optional<std::vector<int>> sweepLengths;
  // Keyed by sampling position, so the last of several options for one channel wins. They cannot
  // be applied at once, since a later --channels or --sequence may still change the list.
  std::map<int, std::string> names, units;
  std::map<int, float> factors, offsets, baselines, noises;
  std::vector<std::pair<float, std::string>> tagsMs;
  std::optional<AbfEpochTableSpec> table = r.file.epochTable;
  // Creates the epoch table on first use, starting from the demo's when there is one. Without a
  // stimulus option an absent table stays absent, and no empty one is added to the recording.
  auto table_ref = [&]() -> AbfEpochTableSpec& {
    if (!table) table = AbfEpochTableSpec{};
    return *table;
  };

  Parser p{args, error};
  std::string v;
  bool optionsEnded = false;  // after "--" the argument is the output, also "-name.abf"
  for (p.i = 0; p.i < args.size(); ++p.i) {
    const std::string& a = args[p.i];
    if (optionsEnded || a == "--") {
      // The first "--" just sets the flag. After it every argument counts as the output name, so
      // "-- -a.abf" writes to "-a.abf" and a second name is an error.
      if (optionsEnded && !request.outPath.empty())
        return p.fail("one output file only: '" + request.outPath + "' and '" + a + "'");
      if (optionsEnded) request.outPath = a;
      optionsEnded = true;
      continue;
    }
    // Matches the bare option or the option followed directly by "=". A common prefix is not
    // enough: "--dac-unit=mV" does not match "--dac", because the next character is "-".
    auto is = [&](const char* name) {
      const std::string n(name);
      return a == n || (a.size() > n.size() && a.compare(0, n.size(), n) == 0 && a[n.size()] == '=');
    };
    // `out` is written on success alone. On failure the caller's n is still 0 and may be copied
    // into the recording, which does no harm because the parse ends with false.
    auto count_option = [&](const char* name, long long lo, long long hi, long long& out) {
      if (!p.value(a, name, v)) return false;
      const auto n = to_int(v);
      if (!n || *n < lo || *n > hi)
        return p.fail(std::string(name) + " takes a whole number from " + std::to_string(lo) + " to " +
                      std::to_string(hi) + ", not '" + v + "'");
      out = *n;
      return true;
    };
    auto float_option = [&](const char* name, float& out) {
      if (!p.value(a, name, v)) return false;
      const auto f = to_float(v);
      if (!f) return p.fail(std::string(name) + ": '" + v + "' is not a number");
      out = *f;
      return true;
    };
    auto per_channel_text = [&](const char* name, std::map<int, std::string>& into) {
      int ch = 0;
      std::string rest;
      if (!p.value(a, name, v) || !channel_value(v, name, ch, rest, error)) return false;
      into[ch] = rest;
      return true;
    };
    auto per_channel_number = [&](const char* name, std::map<int, float>& into) {
      int ch = 0;
      std::string rest;
      if (!p.value(a, name, v) || !channel_value(v, name, ch, rest, error)) return false;
      const auto f = to_float(rest);
      if (!f) return p.fail(std::string(name) + ": '" + rest + "' is not a number");
      into[ch] = *f;
      return true;
    };
    long long n = 0;
    bool ok = true;
    // Both switches took effect in the first pass. They are skipped here so that they do not end
    // up as unknown options.
    if (a == "--force") continue;
    if (a == "--demo") {
      continue;
    } else if (is("--sweeps")) {
      ok = count_option("--sweeps", 1, 1000000, n);
      r.file.sweeps = static_cast<int>(n);
    } else if (is("--samples")) {
      ok = count_option("--samples", 1, 100000000, n);
      r.file.samplesPerChannel = static_cast<int>(n);
    } else if (is("--interval")) {
      ok = float_option("--interval", r.file.sampleIntervalUs);
    } else if (is("--channels")) {
      // Stored as a sequence, so 3 becomes 0, 1, 2. As --sequence fills the same variable, the
      // later of the two options decides.
      ok = count_option("--channels", 1, 16, n);
      std::vector<std::int16_t> seq;
      for (int c = 0; c < n; ++c) seq.push_back(static_cast<std::int16_t>(c));
      sequence = seq;
    } else if (is("--sequence")) {
      ok = p.value(a, "--sequence", v);
      std::vector<std::int16_t> seq;
      for (const std::string& part : split(v, ',')) {
        const auto c = to_int(part);
        if (!c || *c < 0 || *c > 15) {
          ok = p.fail("--sequence takes channel numbers 0 to 15 separated by ',', not '" + v + "'");
          break;
        }
        seq.push_back(static_cast<std::int16_t>(*c));
      }
      sequence = seq;
    } else if (is("--format")) {
      ok = p.value(a, "--format", v);
      // Each branch tests ok first, so that a missing value keeps its own message and is not
      // reported as a wrong format.
      if (ok && v == "int16") r.file.format = AbfSampleFormat::Int16;
      else if (ok && v == "float") r.file.format = AbfSampleFormat::Float32;
      else if (ok) ok = p.fail("--format is int16 or float, not '" + v + "'");
    } else if (is("--header")) {
      ok = p.value(a, "--header", v);
      if (ok && v == "1.83") r.file.headerStyle = AbfHeaderStyle::Extended;
      else if (ok && (v == "1.3" || v == "1.30")) r.file.headerStyle = AbfHeaderStyle::Short;
      else if (ok && (v == "2" || v == "2.0")) r.file.headerStyle = AbfHeaderStyle::Abf2;
      else if (ok) ok = p.fail("--header is 1.83, 1.3 or 2, not '" + v + "'");
    } else if (a == "--abf2") {
      r.file.headerStyle = AbfHeaderStyle::Abf2;
    } else if (a == "--gap-free") {
      // A continuous recording has no separate sweeps for the synch array to list, so the array is
      // switched off with the mode. If --sweep-lengths is given too, it sets the mode after the
      // loop and wins in either order.
      r.file.operationMode = kAbfModeGapFree;
      r.file.synchArray = false;
    } else if (is("--sweep-lengths")) {
      ok = p.value(a, "--sweep-lengths", v);
      // Starts a fresh list, so a repeated option replaces the earlier lengths and does not extend
      // them.
      sweepLengths.emplace();
      for (const std::string& part : split(v, ',')) {
        const std::optional<long long> n = to_int(part);
        if (!ok || !n || *n < 1 || *n > 100000000) {
          ok = p.fail("--sweep-lengths takes samples per channel, 1 to 100000000, separated by commas");
          break;
        }
        sweepLengths->push_back(int(*n));
      }
    } else if (a == "--no-synch") {
      r.file.synchArray = false;
    } else if (is("--sweep-interval")) {
      ok = float_option("--sweep-interval", r.file.sweepIntervalS);
    } else if (is("--name")) {
      ok = per_channel_text("--name", names);
    } else if (is("--unit")) {
      ok = per_channel_text("--unit", units);
    } else if (is("--factor")) {
      ok = per_channel_number("--factor", factors);
    } else if (is("--offset")) {
      ok = per_channel_number("--offset", offsets);
    } else if (is("--baseline")) {
      ok = per_channel_number("--baseline", baselines);
    } else if (is("--noise")) {
      ok = per_channel_number("--noise", noises);
    } else if (is("--tag")) {
      ok = p.value(a, "--tag", v);
      // Split at the first "=", so the comment may contain more of them: "500=a=b" is the text
      // "a=b" at 500 ms. The time stays in ms for now, because its conversion needs the final
      // interval and channel count.
      const std::size_t eq = v.find('=');
      const auto ms = eq == std::string::npos ? std::nullopt : to_float(v.substr(0, eq));
      if (ok && (!ms || *ms < 0.0f)) ok = p.fail("--tag takes MS=TEXT with MS not negative, not '" + v + "'");
      if (ok) tagsMs.emplace_back(*ms, v.substr(eq + 1));
    } else if (is("--seed")) {
      ok = p.value(a, "--seed", v);
      std::uint64_t seed = 0;
      const char* end = v.data() + v.size();
      // Parsed directly as unsigned 64 bits and not through to_int, whose signed range would cut
      // off the upper half of the seeds. A minus sign is refused for an unsigned type.
      auto [ptr, ec] = std::from_chars(v.data(), end, seed);
      if (ok && (ec != std::errc() || ptr != end || v.empty()))
        ok = p.fail("--seed takes a whole number not below 0, not '" + v + "'");
      r.seed = seed;
    } else if (is("--event")) {
      Fields f;
      // Numbers start at field 2, after the channel and the shape. The last two fields are
      // optional and fall back to a decay of 5 ms and no growth per sweep.
      ok = p.value(a, "--event", v) && fields(v, "--event", 5, 7, 2, f, error);
      SynthEvent e;
      // The leading ok matters: it keeps f.text from being indexed when the option had no value or
      // too few fields.
      ok = ok && channel_field(f.text[0], "--event", e.channel, error) && shape_of(f.text[1], e.shape, error);
      if (ok) {
        e.timeMs = f.number[2];
        e.amplitude = f.number[3];
        e.tauRiseMs = f.number[4];
        e.tauDecayMs = f.text.size() > 5 ? f.number[5] : 5.0f;
        e.amplitudeStep = f.text.size() > 6 ? f.number[6] : 0.0f;
        r.events.push_back(e);
      }
    } else if (is("--spike")) {
      Fields f;
      ok = p.value(a, "--spike", v) && fields(v, "--spike", 7, 10, 2, f, error);
      SynthSpikePair s;
      ok = ok && channel_field(f.text[0], "--spike", s.preChannel, error) &&
           channel_field(f.text[1], "--spike", s.postChannel, error);
      if (ok) {
        s.timeMs = f.number[2];
        s.spikeAmplitude = f.number[3];
        s.spikeHalfWidthMs = f.number[4];
        s.latencyMs = f.number[5];
        s.responseAmplitude = f.number[6];
        // When the rise or decay is not given, the value SynthSpikePair starts with is kept.
        // Fields are known by position alone, so a jitter in field 9 can be given only together
        // with both time constants.
        if (f.text.size() > 7) s.tauRiseMs = f.number[7];
        if (f.text.size() > 8) s.tauDecayMs = f.number[8];
        s.jitterMs = f.text.size() > 9 ? f.number[9] : 0.0f;
        r.spikes.push_back(s);
      }
    } else if (is("--step")) {
      Fields f;
      // Numbers start at field 1, since the channel is the one field that is not read as a float;
      // channel_field reads it as a whole number.
      ok = p.value(a, "--step", v) && fields(v, "--step", 4, 5, 1, f, error);
      SynthStep s;
      ok = ok && channel_field(f.text[0], "--step", s.channel, error);
      if (ok) {
        s.startMs = f.number[1];
        s.durationMs = f.number[2];
        s.amplitude = f.number[3];
        s.amplitudeStep = f.text.size() > 4 ? f.number[4] : 0.0f;
        r.steps.push_back(s);
      }
    } else if (is("--ramp")) {
      Fields f;
      ok = p.value(a, "--ramp", v) && fields(v, "--ramp", 5, 5, 1, f, error);
      SynthRamp s;
      ok = ok && channel_field(f.text[0], "--ramp", s.channel, error);
      if (ok) {
        s.startMs = f.number[1];
        s.durationMs = f.number[2];
        s.from = f.number[3];
        s.to = f.number[4];
        r.ramps.push_back(s);
      }
    } else if (is("--dac")) {
      ok = count_option("--dac", 0, 1, n);
      // Any of the four stimulus options creates the table, so --dac or --holding without an
      // --epoch still gives the recording a table, with whatever epochs it started with.
      table_ref().dac = static_cast<int>(n);
    } else if (is("--dac-unit")) {
      ok = p.value(a, "--dac-unit", v);
      table_ref().dacUnit = v;
    } else if (is("--holding")) {
      ok = float_option("--holding", table_ref().holdingLevel);
    } else if (is("--epoch")) {
      Fields f;
      ok = p.value(a, "--epoch", v) && fields(v, "--epoch", 3, 5, 1, f, error);
      AbfEpochSpec e;
      if (ok) {
        if (f.text[0] == "off") e.type = 0;
        else if (f.text[0] == "step") e.type = 1;
        else if (f.text[0] == "ramp") e.type = 2;
        else ok = p.fail("--epoch: type '" + f.text[0] + "' is not step, ramp or off");
      }
      // Durations are whole samples.
      for (std::size_t k : {std::size_t{2}, std::size_t{4}}) {
        // fields() has already accepted these as floats, so "2.5" gets this far and has to be
        // refused here.
        if (ok && k < f.text.size() && !to_int(f.text[k]))
          ok = p.fail("--epoch: '" + f.text[k] + "' is not a whole number of samples");
      }
      if (ok) {
        // Read again from the text and not from f.number, because a float cannot hold every whole
        // number above 16777216: 16777217 would become 16777216.
        const long long dur = *to_int(f.text[2]);
        const long long inc = f.text.size() > 4 ? *to_int(f.text[4]) : 0;
        // Durations are stored in 32 bits, so the 64-bit values are checked against that range.
        // The increment may be negative, for an epoch that gets shorter from sweep to sweep. The
        // epoch is added below only if this passed.
        if (dur < 0 || dur > 2147483647LL || inc < -2147483647LL || inc > 2147483647LL)
          ok = p.fail("--epoch: durations must fit 32 bits and not be negative");
        e.initLevel = f.number[1];
        e.initDuration = static_cast<std::int32_t>(dur);
        e.levelIncrement = f.text.size() > 3 ? f.number[3] : 0.0f;
        e.durationIncrement = static_cast<std::int32_t>(inc);
        if (ok) table_ref().epochs.push_back(e);
      }
    } else if (!a.empty() && a[0] == '-') {
      // Stands after all known options, so what is left with a leading dash is unknown. Switches
      // without a value are compared whole, which is why "--abf2=1" ends here too.
      ok = p.fail("unknown option '" + a + "' (see kymo synth --help)");
    } else if (request.outPath.empty()) {
      request.outPath = a;
    } else {
      ok = p.fail("one output file only: '" + request.outPath + "' and '" + a + "'");
    }
    // Whatever set ok to false has already filled in the error.
    if (!ok) return false;
  }
  if (request.outPath.empty()) return p.fail("no output file given (see kymo synth --help)");

  // Without --channels or --sequence the channel list stays as it is, the demo's included.
  if (sequence) {
    std::vector<AbfChannelSpec> channels;
    for (std::int16_t c : *sequence) {
      AbfChannelSpec ch;
      ch.physical = c;
      // The demo's own channels keep their names, units and factors.
      const std::size_t at = channels.size();
      // With --demo and --sequence 3,0,7, position 0 is still "Vpre" but on physical channel 3,
      // position 1 is "Ipost" on channel 0, and position 2, which the demo lacks, becomes "AI7".
      if (demo && at < r.file.channels.size()) {
        ch = r.file.channels[at];
        ch.physical = c;
      } else {
        ch.name = "AI" + std::to_string(c);
      }
      channels.push_back(ch);
    }
    r.file.channels = channels;
  }
  // Taken after the sequence has been applied, because the checks below must use the final number
  // of channels.
  const int nch = static_cast<int>(r.file.channels.size());
  auto check_channel = [&](int ch, const char* option) {
    // Only the upper bound is tested; channel_value has already refused negative positions. Each
    // loop below calls this before it indexes the channel list.
    if (ch < nch) return true;
    return p.fail(std::string(option) + ": channel position " + std::to_string(ch) + " is not sampled (" +
                  std::to_string(nch) + " channels)");
  };
  for (const auto& [ch, text] : names) {
    if (!check_channel(ch, "--name")) return false;
    r.file.channels[ch].name = text;
  }
  for (const auto& [ch, text] : units) {
    if (!check_channel(ch, "--unit")) return false;
    r.file.channels[ch].unit = text;
  }
  for (const auto& [ch, f] : factors) {
    if (!check_channel(ch, "--factor")) return false;
    r.file.channels[ch].factor = f;
  }
  for (const auto& [ch, f] : offsets) {
    if (!check_channel(ch, "--offset")) return false;
    r.file.channels[ch].shift = f;
  }
  for (const auto& [ch, f] : baselines) {
    if (!check_channel(ch, "--baseline")) return false;
    // The list may be shorter than the channel count, so it grows just far enough and the gap is
    // filled with 0: --baseline 2=-65 on an empty list gives 0, 0, -65. Levels the demo has set
    // for other channels stay.
    if (r.baseline.size() <= static_cast<std::size_t>(ch)) r.baseline.resize(ch + 1, 0.0f);
    r.baseline[ch] = f;
  }
  for (const auto& [ch, f] : noises) {
    if (!check_channel(ch, "--noise")) return false;
    if (r.noiseRms.size() <= static_cast<std::size_t>(ch)) r.noiseRms.resize(ch + 1, 0.0f);
    r.noiseRms[ch] = f;
  }
  r.file.epochTable = table;
  // Applied after the loop, so the lengths override --sweeps and --samples wherever those stood.
  // 1000,4000,2000 gives 3 sweeps and 4000 samples per channel. The list is not empty here, as
  // split() returns at least one part and a bad part ends the parse, so max_element has something
  // to point at.
  if (sweepLengths) {
    r.file.sweepSamples = *sweepLengths;
    r.file.sweeps = int(sweepLengths->size());
    r.file.samplesPerChannel = *std::max_element(sweepLengths->begin(), sweepLengths->end());
    r.file.operationMode = kAbfModeVariableEvent;
  }
  // Tags are given in ms; the file counts them in synch units.
  if (!tagsMs.empty() && nch > 0 && r.file.sampleIntervalUs > 0.0f) {
    // The unit depends on the finished layout, which is why tags wait until now. If none is
    // defined, one sample of the interleaved data is used: 50 us over 2 channels is 25 us, so a
    // tag at 500 ms gets the count 20000.
    double unit = abf_synch_unit_us(r.file);
    if (unit <= 0.0) unit = r.file.sampleIntervalUs / static_cast<float>(nch);
    for (const auto& [ms, text] : tagsMs) {
      const double counts = std::round(ms * 1000.0 / unit);
      // Tested while the count is still a double, since converting a value that does not fit into
      // 32 bits is undefined. With a unit of 25 us the limit is reached after about 14.9 hours.
      if (counts > 2147483647.0) return p.fail("--tag: " + std::to_string(ms) + " ms is too late for a tag");
      r.file.tags.push_back({static_cast<std::int32_t>(counts), text, 1});
    }
  }
  // Comes last so that it judges the recording with all options applied, and combinations are
  // checked whatever order they were given in. Its text becomes the error.
  if (std::string why = check_synth(r); !why.empty()) return p.fail(why);
  return true;
}

}  // namespace kymo::cli
