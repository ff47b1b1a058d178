/*
 * Describes the main parameter table as rows that point into an AnalysisSettings, splits rows into
 * dialog pages and connects the result to a DialogDescriptor. build_parameter_table makes the rows
 * and hands them to link_parameter_table, which copies them into the ParameterTable, has
 * compute_page_layout divide them at the PARAM_PAGE_END flags and names the pages. The dialog then
 * refers to the table, and the rows refer to the settings, so both must outlive the dialog's use
 * of them. Sweep limits are copied while the rows are made, so set_sweeps_row_range has to be
 * called after building, not before.
 */
#include "params/parameter_table.h"

#include <algorithm>

namespace kymo {

namespace {

// Rows are described here in one place; the helpers keep each line short.
ParamDescriptor text_row(std::string* s, std::size_t cap, std::string_view label,
                         std::string_view field, std::uint32_t extra = 0) {
  ParamDescriptor r;
  // The capacity travels with the pointer because a std::string has no limit of its own;
  // store_param_text cuts to it when a file is read.
  r.target = TextTarget{s, cap};
  r.flags = PARAM_TEXT | extra;
  r.label = label;
  r.fieldName = field;
  return r;
}

// The limits take effect only when extra contains PARAM_RANGE. A row without that flag keeps lo
// and hi at 0 and accepts other values when it is read.
ParamDescriptor int_row(std::int32_t* v, std::string_view label, std::string_view field,
                        std::uint32_t extra = 0, double lo = 0, double hi = 0) {
  ParamDescriptor r;
  r.target = v;
  r.flags = PARAM_INT | extra;
  r.label = label;
  r.minValue = lo;
  r.maxValue = hi;
  r.fieldName = field;
  return r;
}

// Unlike int_row this takes no limits, so a real row given PARAM_RANGE would also need its
// minValue and maxValue set afterwards.
ParamDescriptor real_row(float* v, std::string_view label, std::string_view field,
                         std::uint32_t extra = 0) {
  ParamDescriptor r;
  r.target = v;
  r.flags = PARAM_REAL | extra;
  r.label = label;
  r.fieldName = field;
  return r;
}

// Set 1 in the dialog; every set and their count in parameter files.
ParamDescriptor cursor_row(std::array<float, kMaxCursorSets>& values, std::int32_t& count,
                           std::string_view label, std::string_view field, std::uint32_t extra = 0) {
  // The row's target is element 0 of the same array that sets covers. The plain key therefore
  // carries set 1, and the numbered keys in parameter files begin at 2.
  ParamDescriptor r = real_row(&values[0], label, field, extra);
  r.sets = {values.data(), kMaxCursorSets, &count};
  return r;
}

// The letters stand in the same order as the options after the label's colon, one letter for each:
// "SMN" goes with "SD,M(s.e.m.),None". An option added or moved in the label needs the same change
// in the letters.
ParamDescriptor choice_row(char* v, std::string_view letters, std::string_view label,
                           std::string_view field, std::uint32_t extra = 0) {
  ParamDescriptor r;
  r.target = v;
  r.letters = letters;
  r.flags = PARAM_CHOICE | extra;
  r.label = label;
  r.fieldName = field;
  return r;
}

// The target is a char holding 'Y' or 'N', not a number, so these rows use PARAM_CHECK rather than
// PARAM_BOOL.
ParamDescriptor check_row(char* v, std::string_view label, std::string_view field,
                          std::uint32_t extra = 0) {
  ParamDescriptor r;
  r.target = v;
  r.flags = PARAM_CHECK | extra;
  r.label = label;
  r.fieldName = field;
  return r;
}

// One name for each page of main_parameter_rows, in order. Adding or removing a PARAM_PAGE_END
// there shifts the names of the pages after it.
constexpr const char* kMainPageNames[] = {"Main",    "Analysis 1", "Analysis 2",
                                          "Display", "STA",        "Misc", "Fit"};

}  // namespace

// Only choice rows are cut at the colon, so "Polarity:Auto,Positive,Negative" gives "Polarity",
// and a colon in another kind of label stays. A choice label without a colon is returned whole.
std::string_view param_caption(const ParamDescriptor& row) {
  if (param_kind(row) != PARAM_CHOICE) return row.label;
  const std::size_t colon = row.label.find(':');
  return colon == std::string_view::npos ? row.label : row.label.substr(0, colon);
}

// The rows hold addresses of members of s, so s must stay in place as long as they are used. Order
// matters: it sets the order in the dialog and which rows share a page, and the sweep row must
// stay at index kSweepsRow.
std::array<ParamDescriptor, kMainTableRows> main_parameter_rows(AnalysisSettings& s) {
  constexpr std::uint32_t E = PARAM_PAGE_END;
  constexpr std::uint32_t R = PARAM_RANGE;
  // The whole label is also the key in parameter files. Changing even one option's wording makes
  // existing files lose that value on reading, because the old key is no longer found and the row
  // keeps what it had. The first page ends at "Auto read next?" with ten rows; the last has no
  // PARAM_PAGE_END and is closed by the end of the table.
  std::array<ParamDescriptor, kMainTableRows> t = {
      // Main
      text_row(&s.sweepListText, kSweepListCapacity, "Sweeps", "sweepListText", R),
      text_row(&s.commentText, kCommentCapacity, "Comment", "commentText"),
      choice_row(&s.autoScaleMode, "AOTFEK",
                 "Automatic Vertical Scaling:All,One,Ten,Full,Edit,Keep Same", "autoScaleMode"),
      check_row(&s.showAxes, "Axes", "showAxes"),
      int_row(&s.calibrationBar, "Calibration bar", "calibrationBar", R, 0, 25),
      text_row(&s.displayChannelsText, kDisplayChannelsCapacity, "Display Channels (top to bottom)",
               "displayChannelsText"),
      check_row(&s.showIndividualSweeps, "Individual Sweep Display", "showIndividualSweeps"),
      check_row(&s.showZeroLines, "Zero Lines", "showZeroLines"),
      check_row(&s.colorPlots, "Color plots?", "colorPlots"),
      check_row(&s.autoReadNext, "Auto read next?", "autoReadNext", E),
      // Analysis 1
      real_row(&s.filterHz, "Filtering (Hz)", "filterHz"),
      choice_row(&s.analysisType, "MSDNHIGJCFXYZW",
                 "Analysis type:Measure,SetCursors,DisplayCurs,None,Halfwidth,Integrate,"
                 "G(RMS),J(AutoRMS),CSD,F(dV/dt),X(Ch1 vs Ch0),Y(XY+line),Z(vs command),"
                 "W(command+line)",
                 "analysisType"),
      choice_row(&s.xAxisMode, "TNVABCDEF",
                 "X axis:TimePlot,N(EpiNum),ValueAtCursor,Stim.epoch(A),(B),(C),(D),(E),(F)",
                 "xAxisMode"),
      real_row(&s.halfWidthPercent, "(Half)width (%)", "halfWidthPercent"),
      real_row(&s.secondWidthPercent, "Second width (%)", "secondWidthPercent"),
      check_row(&s.halfWidthFinalCrossing, "For halfwidth, find final crossing",
                "halfWidthFinalCrossing"),
      choice_row(&s.eventPolarity, "APN", "Polarity:Auto,Positive,Negative", "eventPolarity", E),
      // Analysis 2
      choice_row(&s.averageMode, "YPQN", "Average:Yes,Pick,Q(alt pick),No", "averageMode"),
      choice_row(&s.errorEnvelope, "SMN", "Error Envelope:SD,M(s.e.m.),None", "errorEnvelope"),
      choice_row(&s.equalGains, "YN", "Equal gains:Yes,No", "equalGains"),
      real_row(&s.offsetStartMs, "Start of offset period (ms)", "offsetStartMs"),
      real_row(&s.offsetLengthMs, "Length of offset period (ms)", "offsetLengthMs"),
      choice_row(&s.traceArithmetic, "SAN", "Subtract:Subtract,Add,No", "traceArithmetic"),
      real_row(&s.csdSpacing, "CSD Electrode spacing (or SkewVal)", "csdSpacing", E),
      // Display
      choice_row(&s.thinPointsMode, "NYDA", "Thin Points:No,Yes,Decimate,AdjacentAve",
                 "thinPointsMode"),
      real_row(&s.thinMaxDeltaT, "Max. delta t (or Dec/Ave#)", "thinMaxDeltaT"),
      real_row(&s.thinMaxDeltaY, "Max. delta y (mV or pA)", "thinMaxDeltaY"),
      check_row(&s.clipping, "Clipping", "clipping"),
      choice_row(&s.offsetTracesMode, "NYRC", "Offset traces:No,Yes,Rows,Columns",
                 "offsetTracesMode"),
      int_row(&s.offsetRowCount, "Number of Rows (or columns)", "offsetRowCount"),
      real_row(&s.yOffsetStep, "Y offset (mV or pA)", "yOffsetStep"),
      real_row(&s.xOffsetMs, "X offset (ms)", "xOffsetMs", E),
      // STA
      int_row(&s.staChannel, "SpikeTrigAve Chn# (0: no STA)", "staChannel"),
      int_row(&s.postSynChannel, "PostSynResp Chn#", "postSynChannel"),
      real_row(&s.triggerLevel, "Trigger level (mV or pA)", "triggerLevel"),
      real_row(&s.minTriggerLatencyMs, "Minimum trigger latency (ms)", "minTriggerLatencyMs"),
      real_row(&s.deadTimeMs, "Min. dead time after spike (ms)", "deadTimeMs"),
      real_row(&s.peakSearchMs, "Max. time to search for peak (ms)", "peakSearchMs"),
      check_row(&s.inwardEvents, "Inward events", "inwardEvents"),
      choice_row(&s.triggerMode, "ND", "Trigger: Normal,DV/DT", "triggerMode"),
      int_row(&s.triggerSpikeNumber, "Trigger off Spike #", "triggerSpikeNumber"),
      check_row(&s.alignToPeak, "Align to peak of action potential", "alignToPeak"),
      check_row(&s.appendStaTraces, "Append STA traces to end of file", "appendStaTraces", E),
      // Misc
      choice_row(&s.asciiOutput, "YNW", "ASCII output: Yes,No,WAV", "asciiOutput"),
      check_row(&s.cgmOutput, "Enable CGM output", "cgmOutput"),
      int_row(&s.metafileUpscale, "Metafile Upscaling", "metafileUpscale", R, 1, 20),
      check_row(&s.flipXYAxes, "Flip axis for XY", "flipXYAxes"),
      check_row(&s.exactMinMax, "Set exact min and max", "exactMinMax"),
      int_row(&s.scopePointsPerSweep, "Scope mode # of points/swp", "scopePointsPerSweep"),
      check_row(&s.overrideFrameLength, "Override Frame Length?", "overrideFrameLength"),
      real_row(&s.yUpperLimit[0], "Upper Limit Y scale, Ch1", "yUpperLimit"),
      real_row(&s.yLowerLimit[0], "Lower Limit Y scale, Ch1", "yLowerLimit"),
      // The analysis that set-cursors (S) places windows for: they are drawn
      // where that analysis measures them.
      choice_row(&s.setCursorsFor, "MHIG", "Set cursors for:Measure,Halfwidth,Integrate,G(RMS)",
                 "setCursorsFor"),
      cursor_row(s.cursorEndMs, s.cursorCount, "Measurement cursor endpt (ms)", "cursorEndMs"),
      cursor_row(s.cursorWidthMs, s.cursorCount, "Width of measurement cursor (ms)", "cursorWidthMs", E),
      // Fit
      choice_row(&s.fitModel, "N123RBL", "Curve fit:None,1 exp,2 exp,3 exp,Rise-decay,Boltzmann,Line",
                 "fitModel"),
      int_row(&s.fitWindow, "Fit window (cursor set #)", "fitWindow", R, 1, kMaxCursorSets),
      check_row(&s.fitFixedOffset, "Fit offset fixed to baseline", "fitFixedOffset"),
  };
  // These are copies of the sweep numbers at this moment; later changes to firstSweep or lastSweep
  // do not reach the row.
  t[kSweepsRow].minValue = static_cast<double>(s.firstSweep);
  t[kSweepsRow].maxValue = static_cast<double>(s.lastSweep);
  return t;
}

// Changes only the limits, not the sweep list already stored in the settings. Building the table
// again replaces these limits with those from the settings.
void set_sweeps_row_range(ParameterTable& table, int first, int last) {
  table.rows[kSweepsRow].minValue = first;
  table.rows[kSweepsRow].maxValue = last;
}

int layout_row_count(const PageLayout& layout) {
  int n = 0;
  // The page count is limited to the size of rowsPerPage, so a bad count cannot read past the
  // array. Negative row counts add nothing: pages of 10, -1 and 7 give 17.
  const int pages = std::clamp(layout.pageCount, 0, MAX_PAGES);
  for (int p = 0; p < pages; ++p) n += std::max(layout.rowsPerPage[static_cast<std::size_t>(p)], 0);
  return n;
}

std::optional<std::string> compute_page_layout(std::span<const ParamDescriptor> rows,
                                               PageLayout& layout) {
  // Starting from an empty layout matters because pageCount serves below as the index of the next
  // page and as the sign that a page has already been closed.
  layout = PageLayout{};
  std::optional<std::string> error;
  int running = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ++running;
    const bool last = i + 1 == rows.size();
    // The last row closes a page only when an earlier one was closed. Thirteen rows with the flag
    // on the tenth give pages of 10 and 3; without any flag the rows are left to the single-page
    // case after the loop.
    const bool closes = (rows[i].flags & PARAM_PAGE_END) != 0 || (last && layout.pageCount > 0);
    if (!closes) continue;
    if (layout.pageCount == MAX_PAGES) {
      // An eighth page: report it and keep its rows on the seventh page.
      if (!error) error = "Error in Dialog Preparation, pagesizes";
      // Adding to the last page rather than dropping the rows keeps the sum of the pages equal to
      // the number of rows, which layout_rows relies on to return the full table.
      layout.rowsPerPage[MAX_PAGES - 1] += running;
    } else {
      layout.rowsPerPage[static_cast<std::size_t>(layout.pageCount++)] = running;
    }
    running = 0;
  }
  // Reached when no row ended a page. All rows go on one page, and an empty table still gets one
  // page with 0 rows.
  if (layout.pageCount == 0) {
    layout.pageCount = 1;
    layout.rowsPerPage[0] = running;
  }
  return error;
}

std::span<ParamDescriptor> layout_rows(const DialogDescriptor& d) {
  // Without a layout there is nothing to limit the rows, so the full span is returned.
  if (!d.pageLayout) return d.rows;
  const std::size_t n = static_cast<std::size_t>(layout_row_count(*d.pageLayout));
  // The layout may count more rows than the span holds, and first() is undefined beyond the span's
  // size.
  return d.rows.first(std::min(n, d.rows.size()));
}

// Problems are collected rather than ending the work, so the dialog is linked even when the
// returned list is not empty. The rows passed in must not be a view of table.rows, which is
// cleared before the copy.
std::vector<std::string> link_parameter_table(DialogDescriptor& dialog, ParameterTable& table,
                                              std::span<const ParamDescriptor> rows,
                                              std::span<const char* const> names) {
  std::vector<std::string> errors;
  if (rows.size() > static_cast<std::size_t>(MAX_PARAM_ROWS)) {
    errors.emplace_back("Not enough room for dialog menu items");
    // The surplus is cut here, before the copy and the page layout, so that both see the same
    // number of rows and the fixed array is not overrun.
    rows = rows.first(MAX_PARAM_ROWS);
  }
  // Clearing first removes rows left from a longer table linked earlier.
  table.rows = {};
  std::copy(rows.begin(), rows.end(), table.rows.begin());
  table.rowCount = static_cast<int>(rows.size());
  if (auto e = compute_page_layout(rows, table.pageLayout)) errors.push_back(*e);
  for (int p = 0; p < MAX_PAGES; ++p) {
    std::string name;
    if (p < table.pageLayout.pageCount) {
      // A page with no name in the list, or a null one, is called by its number: the third becomes
      // "Page3". Pages beyond pageCount get an empty name, which also clears names from an earlier
      // link.
      name = static_cast<std::size_t>(p) < names.size() && names[static_cast<std::size_t>(p)]
                 ? names[static_cast<std::size_t>(p)]
                 : "Page" + std::to_string(p + 1);
      if (name.size() > kPageNameCapacity - 1) name.resize(kPageNameCapacity - 1);
    }
    table.pageNames[static_cast<std::size_t>(p)] = std::move(name);
  }
  // The dialog receives a view and two pointers into table, not copies. Moving or destroying table
  // afterwards would leave them dangling, so it has to be linked again at its new place.
  dialog.rows =
      std::span<ParamDescriptor>(table.rows.data(), static_cast<std::size_t>(table.rowCount));
  dialog.pageLayout = &table.pageLayout;
  dialog.pageNames = &table.pageNames;
  return errors;
}

std::vector<std::string> build_parameter_table(DialogDescriptor& dialog, AnalysisSettings& settings,
                                               ParameterTable& table) {
  // This local array may go once the rows are copied into table, because their targets point into
  // settings and not into the array.
  const auto rows = main_parameter_rows(settings);
  return link_parameter_table(dialog, table, rows, kMainPageNames);
}

}  // namespace kymo
