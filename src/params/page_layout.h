// How the rows of a table fall into dialog pages. Pages hold consecutive rows:
// a row flagged PARAM_PAGE_END closes its page, and the last row closes the
// final page, so a table without any page end is one page.
//
//   kymo::PageLayout layout;
//   if (auto err = kymo::compute_page_layout(rows, layout)) show_error(*err);
//   // layout.pageCount == 6, layout.rowsPerPage == {10, 7, 7, 8, 11, 11, 0}
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "params/param_descriptor.h"

namespace kymo {

inline constexpr int MAX_PAGES = 7;

struct PageLayout {
  int pageCount = 0;
  std::array<int, MAX_PAGES> rowsPerPage{};
};

// The number of rows a layout covers: the sum of its page counts.
int layout_row_count(const PageLayout& layout);

// Splits `rows` into pages. When the rows need more than MAX_PAGES pages it
// returns "Error in Dialog Preparation, pagesizes"; the rows that would have
// gone to later pages are then added to the last page, so the layout still
// covers every row and nothing is dropped from storage.
std::optional<std::string> compute_page_layout(std::span<const ParamDescriptor> rows,
                                               PageLayout& layout);

}  // namespace kymo
