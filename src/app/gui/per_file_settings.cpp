// The user's choices for each file of a run; see per_file_settings.h.
#include "app/gui/per_file_settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>

#include "params/cursor_window.h"
#include "params/sweep_list.h"

namespace kymo::gui {

namespace {

// Commas without blanks: 1, 2 and 5 give "1,2,5", and no values give an empty text.
std::string join(const std::vector<std::int32_t>& values) {
  std::string text;
  for (std::int32_t v : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

std::string file_name(const RecordingInfo& info) {
  const std::size_t slash = info.path.find_last_of('/');
  return slash == std::string::npos ? info.path : info.path.substr(slash + 1);
}

// %g drops trailing zeros, so 200.0 reads "200" in a note.
std::string ms_text(float ms) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", double(ms));
  return buffer;
}

// Carries the user's sweep list over as far as the file has those sweeps. On the paths that find
// nothing to carry, s keeps the list and the first and last sweep it came with.
void keep_sweeps(const AnalysisSettings& user, const RecordingInfo& info, AnalysisSettings& s,
                 std::vector<std::string>& notes) {
  std::string text = user.sweepListText;
  // The upper limit is left wide open so that sweeps beyond this file are still read; the loop
  // below sorts them out and the note can mention them.
  const SweepListResult read = read_sweep_list(text, 1, INT32_MAX, SweepListReader::lenient);
  if (read.status != SweepListStatus::ok || read.list.entries.empty()) return;  // the run says why
  std::vector<std::int32_t> kept;
  for (std::int32_t v : read.list.entries)
    if (v <= info.sweepCount) kept.push_back(v);
  // Nothing was dropped, so the user's own spelling of the list is kept. The last sweep is still
  // limited, since it is a separate setting that may exceed the file's count.
  if (kept.size() == read.list.entries.size()) {
    s.sweepListText = user.sweepListText;
    s.firstSweep = user.firstSweep;
    s.lastSweep = std::min(user.lastSweep, info.sweepCount);
    return;
  }
  const std::string name = file_name(info);
  if (kept.empty()) {
    notes.push_back(name + " holds " + std::to_string(info.sweepCount) + " sweeps, none of \"" +
                    user.sweepListText + "\": all its sweeps are run (" + s.sweepListText + ")");
    return;
  }
  std::string compact = join(kept);
  // On 0 the plain comma list is built afresh instead of using whatever the call left in the text.
  if (compact_sweep_list(compact, info.sweepCount) == 0) compact = join(kept);
  s.sweepListText = compact;
  // The list need not be ascending: 5,2 gives first sweep 2 and last sweep 5. With 10 sweeps in
  // the file, 2,4,12 keeps 2 and 4, so the range becomes 2 to 4.
  s.firstSweep = *std::min_element(kept.begin(), kept.end());
  s.lastSweep = *std::max_element(kept.begin(), kept.end());
  notes.push_back(name + " holds " + std::to_string(info.sweepCount) + " sweeps: Sweeps \"" +
                  user.sweepListText + "\" became \"" + compact + "\"");
}

// Keeps those of the user's channels that the file's default list also names. If none match, s
// keeps its own channels and a note says so.
void keep_channels(const AnalysisSettings& user, const RecordingInfo& info, AnalysisSettings& s,
                   std::vector<std::string>& notes) {
  std::string mine = user.displayChannelsText;
  std::string theirs = info.defaults.displayChannelsText;
  const SweepListResult asked = read_channel_list(mine, 15);
  const SweepListResult held = read_channel_list(theirs, 15);
  if (asked.status != SweepListStatus::ok || asked.list.entries.empty() ||
      held.status != SweepListStatus::ok)
    return;  // an empty or unreadable list: the run's own rules apply
  // The set serves only for lookup; the kept channels follow the order of the user's entries.
  // Entries 3, 1, 7 against a file with 1 and 3 become "3,1".
  const std::set<std::int32_t> has(held.list.entries.begin(), held.list.entries.end());
  std::vector<std::int32_t> kept;
  for (std::int32_t c : asked.list.entries)
    if (has.count(c) != 0) kept.push_back(c);
  if (kept.size() == asked.list.entries.size()) {
    s.displayChannelsText = user.displayChannelsText;
    return;
  }
  const std::string name = file_name(info);
  if (kept.empty()) {
    notes.push_back(name + " has none of Display Channels \"" + user.displayChannelsText +
                    "\": its channels " + s.displayChannelsText + " are shown");
    return;
  }
  s.displayChannelsText = join(kept);
  notes.push_back(name + " lacks some of Display Channels \"" + user.displayChannelsText +
                  "\": " + s.displayChannelsText + " are shown");
}

// Copies the cursor sets that fit into the sweeps and closes the gaps. If the second of three is
// dropped, the third moves into the second slot and the count becomes 2.
void keep_cursors(const AnalysisSettings& user, const RecordingInfo& info, AnalysisSettings& s,
                  std::vector<std::string>& notes) {
  // Limits the count to the array's size, and a negative count to none, before it is used for
  // indexing.
  const int count = std::clamp(user.cursorCount, 0, int(user.cursorEndMs.size()));
  int kept = 0;
  std::vector<int> dropped;
  for (int i = 0; i < count; ++i) {
    const float end = user.cursorEndMs[std::size_t(i)];
    const float width = user.cursorWidthMs[std::size_t(i)];
    // The window the analysis measures (centred on the end in H and I; the
    // signs only choose mean, minimum or maximum) must lie in the sweeps.
    const WindowMs w = measured_window(user.analysisType, {end, width});
    // Touching the edges is allowed: a window from 0 to exactly the sweep duration is kept.
    if (w.startMs < 0.0f || w.stopMs > info.sweepDurationMs) {
      // Numbered from 1 by the user's own order, so the note names the sets as they were before
      // the gaps closed.
      dropped.push_back(i + 1);
      continue;
    }
    s.cursorEndMs[std::size_t(kept)] = end;
    s.cursorWidthMs[std::size_t(kept)] = width;
    ++kept;
  }
  // Set even when nothing was dropped, because the user's count replaces the one in s; it is 0
  // when no set fits.
  s.cursorCount = kept;
  if (dropped.empty()) return;
  std::string list;
  for (int d : dropped) list += (list.empty() ? "" : ", ") + std::to_string(d);
  notes.push_back("Cursor set" + std::string(dropped.size() > 1 ? "s " : " ") + list +
                  " lie" + (dropped.size() > 1 ? "" : "s") + " beyond the " +
                  ms_text(info.sweepDurationMs) + " ms sweeps of " + file_name(info) +
                  " and " + (dropped.size() > 1 ? "were" : "was") + " left out");
}

}  // namespace

// The settings must come in holding usable values for this file, since each step overwrites only
// what it can carry over. The notes come in the order sweeps, channels, cursors. No notes does not
// mean that everything was carried over: an empty or unreadable list is passed over silently.
std::vector<std::string> keep_user_choices(const AnalysisSettings& user, const RecordingInfo& info,
                                           AnalysisSettings& settings) {
  std::vector<std::string> notes;
  keep_sweeps(user, info, settings, notes);
  keep_channels(user, info, settings, notes);
  keep_cursors(user, info, settings, notes);
  return notes;
}

}  // namespace kymo::gui
