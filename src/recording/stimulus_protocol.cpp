// Reading the stimulus protocol from ABF 1.x headers and ABF 2.x sections;
// see stimulus_protocol.h. Offsets are those of the published layouts.
#include "recording/stimulus_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kymo {
namespace {

// DAC numbers run from 0 to 7. The same limit caps the number of user lists accepted from an ABF
// 2.x file.
constexpr int kMaxDacs = 8;
constexpr double kMaxLevel = 1e9;  // beyond any output range: a field that holds no level

// Reads element `index` of an array of T that starts at byte `offset`, so get<float>(b, 1394, 2)
// reads the four bytes at 1402. The memcpy is needed because many fields are not aligned for their
// type, such as the 32-bit one at offset 30 of the protocol entry. Nothing is bounds-checked here:
// the caller must know that the buffer reaches that far.
template <typename T>
T get(const unsigned char* p, std::size_t offset, std::size_t index = 0) {
  T v;
  std::memcpy(&v, p + offset + index * sizeof(T), sizeof(T));
  return v;
}

// Text from a fixed-width field: cut at the first NUL, or taken at full width when there is none,
// then stripped of blanks at both ends.
std::string fixed_text(const unsigned char* p, std::size_t offset, std::size_t width) {
  std::string s(reinterpret_cast<const char*>(p + offset), width);
  s = s.substr(0, s.find('\0'));
  const auto end = s.find_last_not_of(' ');
  // A field that is empty or all blanks must leave here: find_first_not_of would also find
  // nothing, and substr throws when it starts at npos.
  if (end == std::string::npos) return {};
  const auto begin = s.find_first_not_of(' ');
  return s.substr(begin, end + 1 - begin);
}

// The isfinite test rejects NaN and infinities, which can turn up when arbitrary bytes are read as
// a float. The limit itself is excluded, and the sign does not matter.
bool level_ok(double v) { return std::isfinite(v) && std::fabs(v) < kMaxLevel; }

// "1, 2.5, -3," as numbers; false for anything else than numbers, blanks and commas.
bool parse_list(const std::string& text, std::vector<double>& values) {
  // An empty or blank text is a valid list with no values and returns true, so callers have to
  // look at values.empty() themselves. After a false return, `values` may hold the numbers read
  // before the bad one.
  values.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    // Reached when only separators were left, as after the final comma in "1, 2.5, -3,". Without
    // it strtod would find no number at the end of the text and the list would be refused.
    if (i >= text.size()) break;
    const char* begin = text.c_str() + i;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod leaves `end` at `begin` when it finds no number. It also accepts "inf" and "nan", and
    // turns an overflow such as 1e999 into infinity, so the finite test is needed as well.
    if (end == begin || !std::isfinite(v)) return false;
    values.push_back(v);
    i += std::size_t(end - begin);
    // A number must be followed by a separator or the end of the text. Without this test "5-3"
    // would pass as the two values 5 and -3, because strtod stops at the minus sign and the next
    // round would start there.
    if (i < text.size() && text[i] != ',' && text[i] != ' ' && text[i] != '\t') return false;
  }
  return true;
}

// The format's parameter numbers: 11 + n for the digital value of epoch n,
// then one block of `epochs` numbers each for level, duration, train period
// and pulse width.
void decode_parameter(StimulusUserList& list, int epochs) {
  // With 10 epochs the blocks are 11..20 for digital values, 21..30 for levels and 31..60 for the
  // rest. Parameter 24 is then the level of epoch 24 - 11 - 10 = 3. With 50 epochs the same 24 is
  // the digital value of epoch 13, so `epochs` must be the limit of the file's own version.
  const int p = list.parameter;
  const int base = 11;
  // -1 stays in place for targets that belong to no epoch. The lookup of a digital holding list
  // asks for exactly this value.
  list.epoch = -1;
  if (p == 9) {
    list.target = UserListTarget::DigitalHolding;
  } else if (p >= 0 && p <= 7) {
    list.target = UserListTarget::NoEffect;  // conditioning train and sweep timing
  } else if (p == 10) {
    list.target = UserListTarget::NoEffect;  // P/N sub-sweeps are not recorded
  } else if (p >= base && p < base + epochs) {
    list.target = UserListTarget::DigitalValue;
    list.epoch = p - base;
  } else if (p >= base + epochs && p < base + 2 * epochs) {
    list.target = UserListTarget::EpochLevel;
    list.epoch = p - base - epochs;
  } else {
    // Inactive holding, durations and train timing (their list units are
    // not stored), and numbers the format does not define.
    list.target = UserListTarget::Unsupported;
    // The epoch is still worked out although the list cannot be applied: parameter 34 with 10
    // epochs gives (34 - 11) % 10 = 3. Numbers outside these blocks keep -1.
    if (p >= base + 2 * epochs && p < base + 5 * epochs) list.epoch = (p - base) % epochs;
  }
}

// Only an output still marked as played from its table is changed. One that is at holding, comes
// from a stored file or has already been given up keeps its source and note, so the first reason
// found is the one reported.
void mark_not_reconstructed(StimulusOutput& o, const std::string& why) {
  if (o.source == StimulusSource::Epochs) {
    o.source = StimulusSource::NotReconstructed;
    o.note = why;
  }
}

// Checks shared by both format versions, run once the outputs and lists are complete.
// Contradictions in the tables (an epoch listed twice, a list longer than the run) fail the whole
// read, while a level or shape that cannot be played only marks its own output and leaves the
// others usable.
bool finish(StimulusProtocol& p, std::string& error) {
  for (StimulusOutput& o : p.outputs) {
    std::sort(o.epochs.begin(), o.epochs.end(),
              [](const StimulusEpochDef& a, const StimulusEpochDef& b) { return a.number < b.number; });
    // Sorting has put equal numbers side by side, so comparing neighbours finds every duplicate.
    // The waveform code also relies on this order, since it lays the epochs end to end as they
    // stand in the vector.
    for (std::size_t i = 1; i < o.epochs.size(); ++i) {
      if (o.epochs[i].number == o.epochs[i - 1].number) {
        error = "output " + std::to_string(o.dac) + " lists epoch " + std::to_string(o.epochs[i].number) +
                " twice";
        return false;
      }
    }
    // This comes before the source test because the holding level matters even for an output with
    // its waveform off. The field is set to zero so that no NaN or huge value is passed on, and
    // the source is overwritten whatever it was.
    if (!level_ok(o.holding)) {
      o.holding = 0.0f;
      o.source = StimulusSource::NotReconstructed;
      o.note = "the holding level field holds no level";
      continue;
    }
    // Epoch fields are judged only where the table is going to be played. Unusable values in the
    // table of an output that is off or uses a stored file do no harm.
    if (o.source != StimulusSource::Epochs) continue;
    for (const StimulusEpochDef& e : o.epochs) {
      if (!level_ok(e.initLevel) || !level_ok(e.levelInc)) {
        mark_not_reconstructed(o, "an epoch level field holds no level");
        break;
      }
      // Type 0 never gets here, as both readers leave such epochs out. Of the numbers 1 to 7 only
      // 6 is refused.
      if (e.type == std::int16_t(EpochShape::Unused) || e.type < 0 || e.type > 7) {
        mark_not_reconstructed(o, "epoch type " + std::to_string(e.type) + " has no defined shape");
        break;
      }
    }
  }
  // The larger of the sweeps asked for and the sweeps recorded, so a run stopped early does not
  // make its list look too long. 64 bits are used because one count is signed and the other
  // unsigned.
  const std::int64_t runLength = std::max<std::int64_t>(p.episodesPerRun, p.sweepCount);
  for (const StimulusUserList& l : p.userLists) {
    // A run length of zero means that neither count is known, and the length check is skipped.
    // Shorter lists are fine, since their values repeat over the sweeps.
    if (runLength > 0 && std::int64_t(l.values.size()) > runLength) {
      error = "the user list of output " + std::to_string(l.dac) + " holds " + std::to_string(l.values.size()) +
              " values for a run of " + std::to_string(runLength) + " sweeps";
      return false;
    }
    const int k = stimulus_output_index(p, l.dac);
    // A list for a DAC that the header does not describe has no output to mark. It stays in
    // userLists without failing the read.
    if (k < 0) continue;
    if (l.target == UserListTarget::Unsupported)
      mark_not_reconstructed(p.outputs[std::size_t(k)],
                             "a user list varies parameter " + std::to_string(l.parameter) +
                                 ", whose values the file does not state in samples");
  }
  return true;
}

// ---- ABF 1.x --------------------------------------------------------------

bool read_abf1(const AbfHeader& h, StimulusProtocol& p, std::string& error) {
  // All fields come from the header bytes already in memory, read without bounds checks. The
  // furthest read ends at byte 1968 with the short header and at byte 4400 with the extended one
  // (the text of list 3: 3376 + 3 * 256 + 256), so h.bytes must hold at least that much.
  const unsigned char* b = h.bytes.data();
  p.maxEpochs = 10;
  p.episodesPerRun = get<std::int32_t>(b, 146);
  // Clamped to the four outputs of this version, so the active output always has an entry in
  // p.outputs, which is filled for DACs 0 to 3 below.
  p.activeDac = std::clamp<int>(get<std::int16_t>(b, 1440), 0, 3);
  const bool extended = h.extendedHeader;
  for (int d = 0; d < 4; ++d) {
    StimulusOutput o;
    o.dac = d;
    o.name = fixed_text(b, 1306 + std::size_t(d) * 10, 10);
    o.unit = fixed_text(b, 1346 + std::size_t(d) * 8, 8);
    o.holding = get<float>(b, 1394, std::size_t(d));
    // The extended header has tables for outputs 0 and 1; the short one a
    // single table for the active output.
    const int table = extended ? (d < 2 ? d : -1) : (d == p.activeDac ? 0 : -1);
    // Outputs without a table keep the default source, Holding, and an empty epoch list, but their
    // name, unit and holding level are still recorded.
    if (table >= 0) {
      // The short header path reads no enable word, so its table counts as enabled and the source
      // field alone decides whether the waveform is on.
      const std::int16_t enable = extended ? get<std::int16_t>(b, 2296, std::size_t(table)) : 1;
      const std::int16_t source =
          extended ? get<std::int16_t>(b, 2300, std::size_t(table)) : get<std::int16_t>(b, 1438);
      o.lastLevelBetweenSweeps =
          (extended ? get<std::int16_t>(b, 2304, std::size_t(table)) : get<std::int16_t>(b, 1442)) != 0;
      // Either a cleared enable word or source 0 means the waveform is off. The epochs are still
      // read below, because the digital outputs can follow the timing of a table whose analog
      // waveform is off.
      if (enable == 0 || source == 0) {
        o.source = StimulusSource::Holding;
      } else if (source == 1) {
        o.source = StimulusSource::Epochs;
      } else if (source == 2) {
        o.source = StimulusSource::StoredFile;
        const std::string file = extended ? fixed_text(b, 2736 + std::size_t(table) * 256, 256)
                                          : fixed_text(b, 1634, 84);
        o.note = "from the stored waveform file " + (file.empty() ? std::string("(not named)") : file);
      } else {
        o.source = StimulusSource::NotReconstructed;
        o.note = "waveform source " + std::to_string(source) + " is not defined by the format";
      }
      for (int e = 0; e < 10; ++e) {
        // In the extended header the tables of both outputs lie one after the other in each array,
        // ten entries apiece. Epoch 3 of output 1 is element 13, so its level is at 2348 + 13 * 4
        // = 2400.
        const std::size_t i = std::size_t(table) * 10 + std::size_t(e);
        StimulusEpochDef def;
        def.number = e;
        def.type = extended ? get<std::int16_t>(b, 2308, i) : get<std::int16_t>(b, 1444, std::size_t(e));
        // An epoch that is off is dropped and takes no time in the sweep. def.number keeps the
        // original position, so user lists and digital bits still find the right epoch after a
        // gap.
        if (def.type == 0) continue;
        if (extended) {
          def.initLevel = get<float>(b, 2348, i);
          def.levelInc = get<float>(b, 2428, i);
          def.initDuration = get<std::int32_t>(b, 2508, i);
          def.durationInc = get<std::int32_t>(b, 2588, i);
          def.pulsePeriod = get<std::int32_t>(b, 2136, i);
          def.pulseWidth = get<std::int32_t>(b, 2216, i);
        } else {
          // Durations are 16-bit here and 32-bit in the extended header. Pulse period and width
          // are not read and stay 0, which makes the waveform code refuse a train epoch from a
          // short header.
          def.initLevel = get<float>(b, 1464, std::size_t(e));
          def.levelInc = get<float>(b, 1504, std::size_t(e));
          def.initDuration = get<std::int16_t>(b, 1544, std::size_t(e));
          def.durationInc = get<std::int16_t>(b, 1564, std::size_t(e));
        }
        o.epochs.push_back(def);
      }
    }
    p.outputs.push_back(std::move(o));
  }
  p.digitalEnabled = get<std::int16_t>(b, 1436) != 0;
  p.digitalHolding = get<std::uint16_t>(b, 1584);
  p.digitalLastBetweenSweeps = get<std::int16_t>(b, 1586) != 0;
  // Only outputs 0 and 1 have tables in the extended header, hence the narrower clamp. With the
  // short header the only table is the active output's, so the digital bits follow that one.
  p.digitalDac = extended ? std::clamp<int>(get<std::int16_t>(b, 1612), 0, 1) : p.activeDac;
  // Fills the first ten of the fifty slots; the rest stay zero. With a short header the train bits
  // stay zero as well.
  for (int e = 0; e < 10; ++e) {
    p.digitalValue[std::size_t(e)] = get<std::uint16_t>(b, 1588, std::size_t(e));
    if (extended) p.digitalTrain[std::size_t(e)] = get<std::uint16_t>(b, 2668, std::size_t(e));
  }
  p.digitalTrainActiveHigh = !extended || get<std::int16_t>(b, 2688) != 0;

  // User lists: four in the extended header (list n for output n), one for
  // the active output in the short one.
  const auto add_list = [&](int dac, int parameter, const std::string& text) {
    StimulusUserList l;
    l.dac = dac;
    l.parameter = parameter;
    if (!parse_list(text, l.values)) {
      error = "the user list of output " + std::to_string(dac) + " is not a list of numbers: \"" + text + "\"";
      return false;
    }
    decode_parameter(l, p.maxEpochs);
    // Empty lists are dropped here because picking a sweep's value takes a remainder by the list's
    // size, which must not be zero.
    if (!l.values.empty()) p.userLists.push_back(std::move(l));
    return true;
  };
  if (extended) {
    for (int l = 0; l < 4; ++l) {
      if (get<std::int16_t>(b, 3360, std::size_t(l)) == 0) continue;
      if (!add_list(l, get<std::int16_t>(b, 3368, std::size_t(l)), fixed_text(b, 3376 + std::size_t(l) * 256, 256)))
        return false;
    }
  } else if (get<std::int16_t>(b, 1966) != 0) {
    if (!add_list(p.activeDac, get<std::int16_t>(b, 1762), fixed_text(b, 1764, 80))) return false;
  }
  return true;
}

// ---- ABF 2.x --------------------------------------------------------------

struct Reader {
  // The reader only borrows the file, the header and the caller's error string, so all three must
  // outlive it. A failed read leaves its reason in that string.
  AbfFile& file;
  const AbfHeader& h;
  std::string& error;

  const Abf2MapEntry& entry(Abf2Section s) const { return h.sections[std::size_t(s)]; }

  // Entry `i` of section `s` into `buffer` (at least `need` bytes of it).
  bool read(Abf2Section s, std::int64_t i, unsigned char* buffer, std::uint32_t need) {
    // Entries may be longer than `need`: the stride is the size stated by the file, and only the
    // leading bytes are fetched. Entries shorter than `need` are refused, since the fixed offsets
    // used by the callers would run past their data.
    const Abf2MapEntry& e = entry(s);
    const std::string name(kAbf2SectionNames[int(s)]);
    if (e.bytes < need) {
      error = "the " + name + " section's entries are too short";
      return false;
    }
    // Widened to 64 bits before multiplying, so that a large block number or index cannot wrap
    // round to a wrong but readable place in the file.
    const std::uint64_t at = std::uint64_t(e.block) * kAbfBlockSize + std::uint64_t(i) * e.bytes;
    // Block 0 stands for a section that is not there. It has to be caught because the computed
    // position would otherwise point into the start of the file and the read could succeed.
    if (e.block == 0 || file.read_at(at, buffer, need) != need) {
      error = "the " + name + " section lies outside the file";
      return false;
    }
    return true;
  }
};

// Loads the whole strings section and splits it at the NULs. A file without the section gives an
// empty table and still succeeds; names looked up in it then come out empty.
bool read_strings(Reader& r, std::vector<std::string>& strings) {
  const Abf2MapEntry& e = r.entry(Abf2Section::Strings);
  strings.clear();
  if (e.block == 0 || e.bytes == 0) return true;
  // The header parser has checked that the section lies inside the file.
  if (e.bytes < kAbf2StringsHeaderSize || e.bytes > r.file.size()) {
    r.error = "the strings section is damaged";
    return false;
  }
  std::vector<unsigned char> bytes(e.bytes);
  if (r.file.read_at(std::uint64_t(e.block) * kAbfBlockSize, bytes.data(), bytes.size()) != bytes.size()) {
    r.error = "the strings section lies outside the file";
    return false;
  }
  const char* p = reinterpret_cast<const char*>(bytes.data()) + kAbf2StringsHeaderSize;
  const char* end = reinterpret_cast<const char*>(bytes.data()) + bytes.size();
  // Two NULs in a row yield an empty string that keeps its place, because entries are referred to
  // by position: "ab", "", "cd" makes "cd" number 3. A last string without a NUL runs to the end
  // of the section.
  while (p < end) {
    const char* z = std::find(p, end, '\0');
    strings.emplace_back(p, z);
    p = z + 1;
  }
  return true;
}

// Indices in the file count from 1, so 1 gives strings[0]. Zero, negative and too large indices
// give an empty text rather than an error.
std::string string_at(const std::vector<std::string>& strings, std::int32_t index) {
  if (index <= 0 || std::size_t(index) > strings.size()) return {};
  return strings[std::size_t(index) - 1];
}

bool read_abf2(AbfFile& file, const AbfHeader& h, StimulusProtocol& p, std::string& error) {
  Reader r{file, h, error};
  p.maxEpochs = 50;
  std::vector<std::string> strings;
  // The strings come first because DAC entries and user lists refer to them by index.
  if (!read_strings(r, strings)) return false;

  // The buffer is exactly as long as the last field read from it needs: 150 + 2 = 152. The buffers
  // for the other sections are sized the same way, so reading a further field means enlarging its
  // buffer too.
  unsigned char proto[152];
  if (!r.read(Abf2Section::Protocol, 0, proto, sizeof proto)) return false;
  p.episodesPerRun = get<std::int32_t>(proto, 30);
  p.activeDac = get<std::int16_t>(proto, 142);
  p.digitalEnabled = get<std::int16_t>(proto, 140) != 0;
  p.digitalHolding = get<std::uint16_t>(proto, 144);
  p.digitalLastBetweenSweeps = get<std::int16_t>(proto, 146) != 0;
  p.digitalDac = get<std::int16_t>(proto, 148);
  p.digitalTrainActiveHigh = get<std::int16_t>(proto, 150) != 0;
  // An active or digital output number outside 0..7 falls back to 0 instead of failing the read. A
  // DAC entry with such a number does fail it, just below.
  if (p.activeDac < 0 || p.activeDac >= kMaxDacs) p.activeDac = 0;
  if (p.digitalDac < 0 || p.digitalDac >= kMaxDacs) p.digitalDac = 0;

  const Abf2MapEntry& dacs = r.entry(Abf2Section::Dac);
  // The range test and the duplicate test together bound this loop: after eight accepted entries
  // any further one must fail, whatever count the file states.
  for (std::int64_t i = 0; i < dacs.count; ++i) {
    unsigned char d[122];
    if (!r.read(Abf2Section::Dac, i, d, sizeof d)) return false;
    StimulusOutput o;
    o.dac = get<std::int16_t>(d, 0);
    if (o.dac < 0 || o.dac >= kMaxDacs) {
      error = "a DAC entry names output " + std::to_string(o.dac) + ", outside 0..7";
      return false;
    }
    // DAC numbers must be unique, because epochs and user lists find their output by number and
    // would all go to the first match.
    if (stimulus_output_index(p, o.dac) >= 0) {
      error = "output " + std::to_string(o.dac) + " has two DAC entries";
      return false;
    }
    o.holding = get<float>(d, 12);
    o.name = string_at(strings, get<std::int32_t>(d, 24));
    o.unit = string_at(strings, get<std::int32_t>(d, 28));
    const std::int16_t enable = get<std::int16_t>(d, 40);
    const std::int16_t source = get<std::int16_t>(d, 42);
    o.lastLevelBetweenSweeps = get<std::int16_t>(d, 44) != 0;
    if (enable == 0 || source == 0) {
      o.source = StimulusSource::Holding;
    } else if (source == 1) {
      o.source = StimulusSource::Epochs;
    } else if (source == 2) {
      o.source = StimulusSource::StoredFile;
      const std::string name = string_at(strings, get<std::int32_t>(d, 118));
      o.note = "from the stored waveform file " + (name.empty() ? std::string("(not named)") : name);
    } else {
      o.source = StimulusSource::NotReconstructed;
      o.note = "waveform source " + std::to_string(source) + " is not defined by the format";
    }
    p.outputs.push_back(std::move(o));
  }
  std::sort(p.outputs.begin(), p.outputs.end(),
            [](const StimulusOutput& a, const StimulusOutput& b) { return a.dac < b.dac; });

  const Abf2MapEntry& perDac = r.entry(Abf2Section::EpochPerDac);
  // Every DAC entry has to be in p.outputs by now, since each epoch names its output by DAC number
  // and is refused when that output is not there. Entries may come in any order; finish sorts
  // them.
  for (std::int64_t i = 0; i < perDac.count; ++i) {
    unsigned char e[30];
    if (!r.read(Abf2Section::EpochPerDac, i, e, sizeof e)) return false;
    StimulusEpochDef def;
    def.number = get<std::int16_t>(e, 0);
    const int dac = get<std::int16_t>(e, 2);
    if (def.number < 0 || def.number >= p.maxEpochs) {
      error = "epoch number " + std::to_string(def.number) + " is beyond the " + std::to_string(p.maxEpochs) +
              " epochs the format allows";
      return false;
    }
    const int k = stimulus_output_index(p, dac);
    if (k < 0) {
      error = "an epoch belongs to output " + std::to_string(dac) + ", which has no DAC entry";
      return false;
    }
    def.type = get<std::int16_t>(e, 4);
    def.initLevel = get<float>(e, 6);
    def.levelInc = get<float>(e, 10);
    def.initDuration = get<std::int32_t>(e, 14);
    def.durationInc = get<std::int32_t>(e, 18);
    def.pulsePeriod = get<std::int32_t>(e, 22);
    def.pulseWidth = get<std::int32_t>(e, 26);
    // Entries that are off are skipped only after their numbers have been checked, so a bad epoch
    // or DAC number fails the read even for an unused epoch.
    if (def.type != 0) p.outputs[std::size_t(k)].epochs.push_back(def);
  }

  const Abf2MapEntry& epochs = r.entry(Abf2Section::Epoch);
  if (epochs.count < 0 || epochs.count > p.maxEpochs) {
    error = "the digital epoch table holds " + std::to_string(epochs.count) + " entries, more than the format allows";
    return false;
  }
  for (std::int64_t i = 0; i < epochs.count; ++i) {
    unsigned char e[6];
    if (!r.read(Abf2Section::Epoch, i, e, sizeof e)) return false;
    const int n = get<std::int16_t>(e, 0);
    // n indexes the two fixed arrays of 50, so this test also guards the writes below. If a number
    // occurs twice, the later entry wins.
    if (n < 0 || n >= p.maxEpochs) {
      error = "digital epoch number " + std::to_string(n) + " is beyond what the format allows";
      return false;
    }
    p.digitalValue[std::size_t(n)] = get<std::uint16_t>(e, 2);
    p.digitalTrain[std::size_t(n)] = get<std::uint16_t>(e, 4);
  }

  // User lists apply whatever their enable word says: recordings whose
  // recorded command follows the list store 0 there.
  const Abf2MapEntry& lists = r.entry(Abf2Section::UserList);
  if (lists.count < 0 || lists.count > kMaxDacs) {
    error = "the user-list section holds " + std::to_string(lists.count) + " lists, more than the outputs";
    return false;
  }
  for (std::int64_t i = 0; i < lists.count; ++i) {
    unsigned char u[12];
    if (!r.read(Abf2Section::UserList, i, u, sizeof u)) return false;
    StimulusUserList l;
    l.dac = get<std::int16_t>(u, 0);
    l.parameter = get<std::int16_t>(u, 4);
    // An index that names no string gives an empty text, which parses to no values, and the list
    // is then dropped below.
    const std::string text = string_at(strings, get<std::int32_t>(u, 8));
    if (!parse_list(text, l.values)) {
      error = "the user list of output " + std::to_string(l.dac) + " is not a list of numbers: \"" + text + "\"";
      return false;
    }
    decode_parameter(l, p.maxEpochs);
    if (!l.values.empty()) p.userLists.push_back(std::move(l));
  }
  return true;
}

}  // namespace

// Type 6 has an enumerator but no shape, so it falls through to "type 6" like the undefined
// numbers.
std::string epoch_shape_name(int type) {
  switch (type) {
    case 0: return "off";
    case 1: return "step";
    case 2: return "ramp";
    case 3: return "pulse train";
    case 4: return "triangle";
    case 5: return "cosine";
    case 7: return "biphasic";
    default: return "type " + std::to_string(type);
  }
}

// There is no default case, which lets compilers warn when a new enumerator is missing here. The
// final return covers values outside the enum.
const char* stimulus_source_name(StimulusSource s) {
  switch (s) {
    case StimulusSource::Holding: return "holding";
    case StimulusSource::Epochs: return "epochs";
    case StimulusSource::StoredFile: return "stored file";
    case StimulusSource::NotReconstructed: return "not reconstructed";
  }
  return "not reconstructed";
}

Status read_stimulus_protocol(AbfFile& file, const AbfHeader& header, StimulusProtocol& protocol) {
  // Everything is built in a local object and moved out only at the end, so a failed read leaves
  // the caller's protocol as it was.
  StimulusProtocol p;
  p.majorVersion = header.majorVersion;
  const int channels = std::max<int>(header.adcNumChannels, 1);
  // The header counts the samples of all channels together: 20000 samples over 2 channels are
  // 10000 per channel. The channel count is raised to at least 1 above so that this never divides
  // by zero.
  p.samplesPerChannel = header.numSamplesPerEpisode > 0 ? std::uint32_t(header.numSamplesPerEpisode) / channels : 0;
  p.sweepCount = header.actualEpisodes > 0 ? std::uint32_t(header.actualEpisodes) : 0;
  std::string error;
  const bool ok = header.majorVersion == 2 ? read_abf2(file, header, p, error) : read_abf1(header, p, error);
  // finish must come after the reader has succeeded, as it sorts and judges complete tables.
  if (!ok || !finish(p, error)) return Status::failed(error);
  protocol = std::move(p);
  return {};
}

Status read_stimulus_protocol(const std::string& path, const AbfHeader& header, StimulusProtocol& protocol) {
  AbfFile file;
  // For other versions the file is passed on unopened, which works because read_abf1 takes
  // everything from header.bytes.
  if (header.majorVersion == 2) {
    if (const AbfError e = file.open(path); e != AbfError::None) return Status::failed(abf_error_text(e));
  }
  return read_stimulus_protocol(file, header, protocol);
}

// The result is an index into outputs, not a DAC number. An output counts as on whenever its
// source is not Holding, so the one chosen may be a stored file or not reconstructed, and playing
// it can still fail.
int stimulus_command_output(const StimulusProtocol& protocol) {
  const int active = stimulus_output_index(protocol, protocol.activeDac);
  if (active >= 0 && protocol.outputs[std::size_t(active)].source != StimulusSource::Holding) return active;
  for (std::size_t i = 0; i < protocol.outputs.size(); ++i)
    if (protocol.outputs[i].source != StimulusSource::Holding) return int(i);
  // Here all outputs are at holding. If the active DAC has no entry, the first output stands in
  // for it.
  return active >= 0 ? active : (protocol.outputs.empty() ? -1 : 0);
}

// A linear search is enough for at most eight outputs. DAC numbers can have gaps in ABF 2.x, so
// the number itself must not be used as an index.
int stimulus_output_index(const StimulusProtocol& protocol, int dac) {
  for (std::size_t i = 0; i < protocol.outputs.size(); ++i)
    if (protocol.outputs[i].dac == dac) return int(i);
  return -1;
}

std::vector<int> stimulus_columns(const StimulusProtocol& protocol) {
  std::vector<int> out;
  for (std::size_t i = 0; i < protocol.outputs.size(); ++i)
    if (protocol.outputs[i].source != StimulusSource::Holding) out.push_back(int(i));
  // The result can still be empty, when no waveform is on and the active DAC has no entry.
  if (out.empty()) {
    const int k = stimulus_output_index(protocol, protocol.activeDac);
    if (k >= 0) out.push_back(k);
  }
  return out;
}

}  // namespace kymo
