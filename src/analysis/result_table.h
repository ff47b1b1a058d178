// The run's per-sweep result table: numbered series of 32-bit values, one row
// per sweep (or per measurement call), and the list of 0-based sweep numbers
// that labels each row.
//
// Rows and series are created when first written, so a row such as
// "sweep number - 1" always exists, whatever the sweep list looks like. Rows
// never written read as 0. Writes at or beyond kMaxResultRows (or series at or
// beyond kMaxResultSeries) are refused
// (false) instead of growing without bound.
//
//   kymo::ResultTable table;
//   table.set(0, 4, 12.5f);        // series 0, row 4
//   table.set_sweep(4, 4);         // row 4 belongs to sweep 5
//   float v = table.value(0, 4);   // 12.5
#pragma once

#include <cstdint>
#include <vector>

namespace kymo {

inline constexpr int kMaxResultRows = 32000;
// Cursor sets x channels, the nine half-width series per channel, STA series.
inline constexpr int kMaxResultSeries = 1024;

class ResultTable {
 public:
  bool set(int series, int row, float value) {
    if (series < 0 || series >= kMaxResultSeries || row < 0 || row >= kMaxResultRows) return false;
    if (static_cast<std::size_t>(series) >= series_.size()) series_.resize(series + 1);
    auto& column = series_[static_cast<std::size_t>(series)];
    if (static_cast<std::size_t>(row) >= column.size()) column.resize(row + 1, 0.0f);
    column[static_cast<std::size_t>(row)] = value;
    return true;
  }

  bool set_sweep(int row, std::int32_t sweepIndex) {
    if (row < 0 || row >= kMaxResultRows) return false;
    if (static_cast<std::size_t>(row) >= sweeps_.size()) sweeps_.resize(row + 1, 0);
    sweeps_[static_cast<std::size_t>(row)] = sweepIndex;
    return true;
  }

  float value(int series, int row) const {
    if (series < 0 || row < 0 || static_cast<std::size_t>(series) >= series_.size()) return 0.0f;
    const auto& column = series_[static_cast<std::size_t>(series)];
    return static_cast<std::size_t>(row) < column.size() ? column[static_cast<std::size_t>(row)]
                                                         : 0.0f;
  }

  std::int32_t sweep(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < sweeps_.size()
               ? sweeps_[static_cast<std::size_t>(row)]
               : 0;
  }

  // Series `series` padded with zeros to `rows` rows (for plotting n points).
  std::vector<float> column(int series, int rows) const {
    std::vector<float> out(static_cast<std::size_t>(rows > 0 ? rows : 0), 0.0f);
    for (int r = 0; r < rows; ++r) out[static_cast<std::size_t>(r)] = value(series, r);
    return out;
  }

  int series_count() const { return static_cast<int>(series_.size()); }
  int row_count() const {
    std::size_t rows = sweeps_.size();
    for (const auto& c : series_) rows = c.size() > rows ? c.size() : rows;
    return static_cast<int>(rows);
  }

  void clear() {
    series_.clear();
    sweeps_.clear();
  }

 private:
  std::vector<std::vector<float>> series_;
  std::vector<std::int32_t> sweeps_;
};

}  // namespace kymo
