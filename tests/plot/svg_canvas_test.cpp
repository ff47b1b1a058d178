// The SVG canvas: well-formed documents, escaped text, dashes, XOR pairs
// that cancel, and polyline reduction that keeps each pixel column's extent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device_picture.h"
#include "plot/plot_device.h"
#include "plot/svg_canvas.h"

namespace kymo {
namespace {

namespace fs = std::filesystem;

// Drives the SVG canvas directly and through a PlotDevice bound to it, then judges the result by
// the text of the document or by the number of elements it holds. elements_named picks elements
// out by line, and polyline_points turns a single polyline back into points, so that reduced and
// full output can be compared. Where well-formedness matters, the document goes through a
// temporary file to a python3 child process. The tests that need this call the probe below first
// and skip themselves when it cannot import xml.etree.
bool have_python() { return std::system("python3 -c 'import xml.etree' >/dev/null 2>&1") == 0; }

// Parses the document with python's XML parser; "" when it is well formed.
std::string xml_errors(const std::string& document) {
  // The name of the running test keeps two tests from sharing a file. current_test_info() is null
  // outside a test, so call this helper from within one.
  const fs::path file = fs::temp_directory_path() /
                        ("kymo_svg_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".svg");
  // The unnamed stream dies at the end of the statement, which flushes and closes the file before
  // python opens it.
  std::ofstream(file, std::ios::binary) << document;
  // ElementTree puts the namespace in braces before the tag, so an svg root without the SVG
  // namespace ends in exit code 3. A parse error ends python with a traceback, which 2>&1 brings
  // into the pipe.
  const std::string command =
      "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
      "sys.exit(0 if r.tag == '{http://www.w3.org/2000/svg}svg' else 3)\" '" +
      file.string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run python3";
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) output += buf;
  // pclose waits for python to end, so the file may be removed only after it.
  const int status = pclose(pipe);
  fs::remove(file);
  // Exit code 3 comes without output; left empty, the result would read as success.
  if (status != 0 && output.empty()) output = "not an svg root element";
  return status == 0 ? "" : output;
}

// The lines of the document that hold an element of that name (the canvas
// writes one element a line).
std::vector<std::string> elements_named(const std::string& doc, const std::string& name) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < doc.size()) {
    std::size_t end = doc.find('\n', pos);
    // A last line without a newline is still taken; pos then becomes size + 1 and ends the loop.
    if (end == std::string::npos) end = doc.size();
    const std::string line = doc.substr(pos, end - pos);
    // Searching backward from position 0 matches at the line's start only. The space after the
    // name keeps a longer name with the same beginning out, and needs at least one attribute on
    // the element.
    if (line.rfind("<" + name + " ", 0) == 0) out.push_back(line);
    pos = end + 1;
  }
  return out;
}

TEST(SvgCanvas, DemoPictureIsWellFormedSvg) {
  if (!have_python()) GTEST_SKIP() << "python3 with xml.etree not available";
  SvgCanvas svg(800, 500);
  PlotDevice dev;
  bind_canvas(svg, dev);
  testing::draw_demo_picture(dev);
  const std::string doc = svg.document();
  EXPECT_EQ(xml_errors(doc), "");
  EXPECT_NE(doc.find("Time (ms) &lt;&amp;&gt; &#xB5;A"), std::string::npos);
  EXPECT_NE(doc.find("stroke-dasharray=\"18,6\""), std::string::npos);
  EXPECT_NE(doc.find("rotate(-90.0"), std::string::npos);
  EXPECT_EQ(elements_named(doc, "ellipse").size(), 2u);
  EXPECT_EQ(elements_named(doc, "text").size(), 4u);
}

TEST(SvgCanvas, HostileTextStaysCharacterData) {
  if (!have_python()) GTEST_SKIP() << "python3 with xml.etree not available";
  SvgCanvas svg(100, 100);
  svg.select_font({19, 0, "ARIAL"});
  // One literal is split before its b, which is a hex digit and would otherwise join the \x7f
  // escape. XML 1.0 does not allow \x01 and \x1b even as references, so they have to vanish: the
  // last check expects plain ab.
  const std::string texts[] = {
      "]]><script>alert(1)</script>", "\"'&amp;", std::string("a\x01\x1b\x7f" "b", 5),
      "\xB5s \xE9t\xE9 \x80",  // Windows-1252
      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",  // UTF-8
      "\xF0\x9F\x98\x80", "\xFF\xFE\xFD",
  };
  for (const std::string& t : texts) svg.draw_text({10, 50}, t, {});
  const std::string doc = svg.document();
  EXPECT_EQ(xml_errors(doc), "");
  EXPECT_EQ(doc.find("<script"), std::string::npos);
  EXPECT_NE(doc.find("&#xB5;s &#xE9;t&#xE9; &#x20AC;"), std::string::npos);
  EXPECT_NE(doc.find("&#xE9;t&#xE9; &#x20AC;"), std::string::npos);
  EXPECT_NE(doc.find(">ab</text>"), std::string::npos);
}

TEST(SvgCanvas, XorDrawnTwiceLeavesNothing) {
  SvgCanvas svg(200, 100);
  PlotDevice dev;
  bind_canvas(svg, dev);
  dev.xScale = dev.yScale = 1;
  dev.width = 200;
  dev.height = 100;
  dev.xAxisKind = dev.yAxisKind = 'N';
  select_color(0, dev);
  // Drawn in copy mode, so it has to outlive the cancelling that follows.
  device_line(0, 50, 200, 50, dev);
  const std::size_t before = svg.element_count();
  const std::string docBefore = svg.document();

  select_raster_op(ROP_XOR_PEN, dev);
  // Adds a line, a polygon and a circle at fixed places, so a second call repeats the same three
  // elements exactly and removes them.
  const auto cursor = [&] {
    device_line(100, 0, 100, 100, dev);
    const float xs[] = {0, 10, 10};
    const float ys[] = {0, 0, 10};
    set_fill_style(0, 0, 0, dev);
    polygon(3, xs, ys, dev);
    circle(50, 50, 5, dev);
  };
  cursor();
  EXPECT_EQ(svg.element_count(), before + 3);
  cursor();
  EXPECT_EQ(svg.element_count(), before);
  select_raster_op(ROP_COPY_PEN, dev);
  // Comparing the whole text also catches an element that was swapped or changed while the count
  // stayed equal.
  EXPECT_EQ(svg.document(), docBefore);
}

TEST(SvgCanvas, XorElementThatDiffersStays) {
  SvgCanvas svg(200, 100);
  svg.select_pen({PEN_SOLID, 1, rgb(0, 0, 0)});
  svg.set_raster_op(RasterOp::Xor);
  svg.line({0, 0}, {10, 10});
  svg.select_pen({PEN_SOLID, 1, rgb(255, 0, 0)});
  svg.line({0, 0}, {10, 10});  // another colour: not the same element
  svg.set_raster_op(RasterOp::Copy);
  svg.select_pen({PEN_SOLID, 1, rgb(0, 0, 0)});
  svg.line({0, 0}, {10, 10});  // copy mode never cancels
  // Black XOR, red XOR and black copy all stay, though the first and last share place and colour.
  EXPECT_EQ(svg.element_count(), 3u);
}

TEST(SvgCanvas, WholeSurfaceFillStartsAfresh) {
  SvgCanvas svg(200, 100);
  svg.select_pen({PEN_SOLID, 1, 0});
  for (int i = 0; i < 10; ++i) svg.line({0, i}, {100, i});
  // Covers the full 200 x 100 surface, so the ten lines under it go and the fill alone remains.
  // The 20 x 10 fill below covers a part and is simply added.
  svg.fill_rect({0, 0, 200, 100}, rgb(1, 2, 3));
  EXPECT_EQ(svg.element_count(), 1u);
  svg.fill_rect({0, 0, 20, 10}, rgb(1, 2, 3));
  EXPECT_EQ(svg.element_count(), 2u);
}

TEST(SvgCanvas, PenStyles) {
  struct Case {
    PenSpec pen;
    const char* expected;  // nullptr: no dash array
  };
  // Width 0 still gets its dash array, while a dashed pen of width 3 is drawn solid.
  const Case cases[] = {
      {{PEN_SOLID, 1, 0}, nullptr},          {{PEN_DASH, 1, 0}, "18,6"},
      {{PEN_DOT, 0, 0}, "3,3"},              {{PEN_DASH_DOT, 1, 0}, "9,6,3,6"},
      {{PEN_DASH_DOT_DOT, 1, 0}, "9,3,3,3,3,3"}, {{PEN_DASH, 3, 0}, nullptr},
  };
  for (const Case& c : cases) {
    SvgCanvas svg(50, 50);
    svg.select_pen(c.pen);
    svg.line({0, 0}, {40, 40});
    const std::string doc = svg.document();
    const auto at = doc.find("stroke-dasharray=\"");
    if (c.expected == nullptr) {
      EXPECT_EQ(at, std::string::npos) << doc;
    } else {
      EXPECT_NE(doc.find(std::string("stroke-dasharray=\"") + c.expected + "\""), std::string::npos);
    }
  }
}

std::vector<CanvasPoint> polyline_points(const std::string& doc) {
  std::vector<CanvasPoint> out;
  const auto lines = elements_named(doc, "polyline");
  // No polyline, or more than one, gives an empty list, which the callers' checks then report.
  if (lines.size() != 1) return out;
  const std::string& s = lines[0];
  // 8 is the length of points=" including the quote.
  const auto start = s.find("points=\"") + 8;
  const auto end = s.find('"', start);
  std::istringstream list(s.substr(start, end - start));
  CanvasPoint p;
  char comma = 0;
  while (list >> p.x >> comma >> p.y) out.push_back(p);
  return out;
}

// Per column: lowest and highest y; the pixels a line through the points
// covers within that column.
std::map<int, std::pair<int, int>> column_extents(const std::vector<CanvasPoint>& points) {
  std::map<int, std::pair<int, int>> out;
  for (const CanvasPoint& p : points) {
    // A new column starts with its y as both lowest and highest; for a known one try_emplace
    // changes nothing and hands back the stored pair.
    auto [it, inserted] = out.try_emplace(p.x, p.y, p.y);
    it->second.first = std::min(it->second.first, p.y);
    it->second.second = std::max(it->second.second, p.y);
  }
  return out;
}

TEST(SvgCanvas, ReductionKeepsFirstLastAndEachColumnsExtent) {
  const int width = 300;
  std::vector<CanvasPoint> input;
  // About 667 points fall into each of the 300 columns; t stays below 1, so the last column is
  // 299. The fast cosine makes y swing within a column.
  for (int i = 0; i < 200000; ++i) {
    const double t = i / 200000.0;
    input.push_back({static_cast<int>(t * width),
                     static_cast<int>(150 + 100 * std::sin(t * 40) * std::cos(i * 0.37))});
  }
  SvgCanvas reduced(width, 300);
  SvgCanvas full(width, 300, SvgOptions{false});
  for (SvgCanvas* svg : {&reduced, &full}) {
    svg->select_pen({PEN_SOLID, 1, 0});
    svg->polyline(input);
  }
  const auto kept = polyline_points(reduced.document());
  const auto all = polyline_points(full.document());
  ASSERT_EQ(all.size(), input.size());
  ASSERT_FALSE(kept.empty());
  // Four points a column are enough: first, lowest, highest and last.
  EXPECT_LE(kept.size(), 4u * width);
  EXPECT_EQ(kept.front(), input.front());
  EXPECT_EQ(kept.back(), input.back());
  EXPECT_EQ(column_extents(kept), column_extents(input));
}

TEST(SvgCanvas, ReductionKeepsLowAndHighInTheirOrder) {
  SvgCanvas svg(100, 100);
  svg.select_pen({PEN_SOLID, 1, 0});
  const CanvasPoint points[] = {{5, 50}, {5, 90}, {5, 40}, {5, 10}, {5, 60}, {6, 60}};
  svg.polyline(points);
  const auto kept = polyline_points(svg.document());
  // In column 5, 50 is first, 90 highest, 10 lowest and 60 last; 40 lies between and goes. 90
  // stays ahead of 10 because it came first.
  EXPECT_EQ(kept, (std::vector<CanvasPoint>{{5, 50}, {5, 90}, {5, 10}, {5, 60}, {6, 60}}));
}

TEST(SvgCanvas, SaveWritesTheDocument) {
  SvgCanvas svg(10, 10);
  const fs::path file = fs::temp_directory_path() / "kymo_svg_save_test.svg";
  ASSERT_TRUE(svg.save(file.string()));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, svg.document());
  fs::remove(file);
  // The parent directory does not exist, so the file cannot be opened and save has to report it.
  EXPECT_FALSE(svg.save("/nonexistent-dir/x/y.svg"));
}

}  // namespace
}  // namespace kymo
