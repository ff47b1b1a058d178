// kymo plot: draws the series of a tab-separated plot file (as a graph
// window writes it) into an SVG picture, an HP-GL file or a CGM metafile.
//
//   kymo plot results.txt -o results.svg
//   kymo plot results.txt --style M --log-y --caption "cell 1" -o results.cgm
//   kymo plot results.txt --width 1200 --height 700 -o results.hpgl
//
// Series whose x and y titles match the series before them share its panel;
// other titles start a new panel. A malformed file is reported with the line
// that is wrong (exit 2); nothing is written then.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>

#include "app/cli/commands.h"
#include "platform/atomic_file.h"
#include "platform/output_file.h"
#include "plot/cgm_writer.h"
#include "plot/graph.h"
#include "plot/graph_export.h"
#include "plot/hpgl_writer.h"
#include "plot/null_canvas.h"
#include "plot/plot_device.h"
#include "plot/svg_canvas.h"

namespace kymo::cli {
namespace {

// Plot files are text tables; anything larger is not one of ours.
constexpr std::size_t kMaxPlotFileBytes = 256u << 20;
// Picture sizes: the axes take the height as a signed 16-bit number.
constexpr int kMinPictureSide = 50;
constexpr int kMaxPictureSide = 30000;

enum class Format { Svg, Hpgl, Cgm };

struct PlotOptions {
  std::string input;
  std::string output;
  std::string style = "LM";
  bool logX = false;
  bool logY = false;
  std::string title;
  std::string caption;
  bool hasCaption = false;
  int width = kGraphDefaultWidth;
  int height = kGraphDefaultHeight;
  Format format = Format::Svg;
};

int usage(const char* problem) {
  if (problem) std::fprintf(stderr, "kymo plot: %s\n", problem);
  std::fprintf(stderr,
               "usage: kymo plot IN.tsv [--style LM] [--log-x] [--log-y] [--title T] "
               "[--caption C] [--width W] [--height H] -o OUT.svg|.hpgl|.cgm\n");
  return 2;
}

bool read_side(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= kMinPictureSide && value <= kMaxPictureSide;
}

bool format_of(const std::string& path, Format& format) {
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos)
    return false;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "svg") format = Format::Svg;
  else if (ext == "hpgl" || ext == "hpg" || ext == "plt") format = Format::Hpgl;
  else if (ext == "cgm") format = Format::Cgm;
  else return false;
  return true;
}

constexpr const char* kPlotHelp =
    "usage: kymo plot IN.tsv [--style LM] [--log-x] [--log-y] [--title T] [--caption C]\n"
    "                 [--width W] [--height H] -o OUT.svg|.hpgl|.cgm\n"
    "Draws the columns of a results file (the first column as x) as a graph.\n"
    "  --style LM      line and marker letters, as in a graph window\n"
    "  --log-x/--log-y logarithmic axes\n"
    "  --title T       the graph's title; --caption C its caption\n"
    "  --width/--height the picture's size in pixels (50 to 30000)\n"
    "  -o OUT          the picture: SVG, HP-GL (.hpgl, .plt) or CGM (.cgm)\n";

// Returns 0 when the options are complete, -1 when help was printed, else the
// exit code (usage printed).
int parse_options(const Args& args, PlotOptions& o) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::printf("%s", kPlotHelp);
      return -1;
    }
  }
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (optionsEnded || a == "--") {
      // After "--" every argument is a file name, also "-name.tsv".
      if (optionsEnded && !o.input.empty()) return usage("only one plot file can be drawn at a time");
      if (optionsEnded) o.input = a;
      optionsEnded = true;
    } else if (a == "--log-x") o.logX = true;
    else if (a == "--log-y") o.logY = true;
    else if (a == "--style") { if (!value(o.style)) return usage("--style needs letters"); }
    else if (a == "--title") { if (!value(o.title)) return usage("--title needs a text"); }
    else if (a == "--caption") {
      if (!value(o.caption)) return usage("--caption needs a text");
      o.hasCaption = true;
    } else if (a == "--width" || a == "--height") {
      int& side = a == "--width" ? o.width : o.height;
      if (!value(v) || !read_side(v, side))
        return usage((a + " needs a whole number of pixels from 50 to 30000").c_str());
    } else if (a == "-o" || a == "--output") {
      if (!value(o.output)) return usage("-o needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else if (o.input.empty()) {
      o.input = a;
    } else {
      return usage("only one plot file can be drawn at a time");
    }
  }
  if (o.input.empty()) return usage("no plot file given");
  if (o.output.empty()) return usage("no output file given (-o OUT.svg|.hpgl|.cgm)");
  if (!format_of(o.output, o.format))
    return usage("the output file must end in .svg, .hpgl (or .plt) or .cgm");
  return 0;
}

const char* read_failure(FileReadStatus s) {
  switch (s) {
    case FileReadStatus::Missing: return "does not exist";
    case FileReadStatus::NotAFile: return "is not a regular file";
    case FileReadStatus::TooLarge: return "is too large for a plot file";
    default: return "cannot be read";
  }
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

// The picture's title as the SVG <title> element, the first child of <svg>.
std::string with_svg_title(std::string doc, const std::string& title) {
  if (title.empty()) return doc;
  const std::size_t svg = doc.find("<svg");
  const std::size_t close = svg == std::string::npos ? svg : doc.find('>', svg);
  if (close == std::string::npos) return doc;
  doc.insert(close + 1, "\n<title>" + xml_escaped(title) + "</title>");
  return doc;
}

void fill_graph(const PlotFile& file, const PlotOptions& o, PlotDevice& dev, GraphWindow& g) {
  int panels = 1;
  for (const PlotFileSeries& s : file.series) panels = std::max(panels, s.panel);
  init_graph(g, o.title, panels, &dev);
  // Overlays were read with their own copy of the x values, so every column
  // becomes a series of its panel, in the file's order.
  for (const PlotFileSeries& s : file.series)
    add_series(g, s.panel, static_cast<int>(s.x.size()), s.x, s.xTitle, s.y, s.yTitle, s.label,
               o.style, 0, 0, 0, 0, 1, 1);
  if (o.hasCaption) g.caption = o.caption;
  else if (!file.caption.empty()) g.caption = file.caption;
  // The title heads the picture itself, ahead of the caption on its line.
  if (!o.title.empty())
    g.caption = g.caption && !g.caption->empty() ? o.title + ": " + *g.caption : o.title;
  g.xAxisKind = o.logX ? 'L' : 'N';
  g.yAxisKind = o.logY ? 'L' : 'N';
}

// A device set up as a graph window's: text follows the picture size.
void prepare_device(Canvas& canvas, PlotDevice& dev) {
  bind_canvas(canvas, dev);
  dev.scaleTextToWindow = 1;
  dev.repaintByInvalidate = 0;
  // The HP-GL page set-up scales to the size of the previous axis set-up;
  // the first axis of a fresh device must not scale to 0 x 0.
  dev.width = static_cast<float>(dev.pixelWidth);
  dev.height = static_cast<float>(dev.pixelHeight);
}

std::string draw_picture(const PlotFile& file, const PlotOptions& o) {
  PlotDevice dev;
  GraphWindow g;
  if (o.format == Format::Svg) {
    SvgCanvas svg(o.width, o.height);
    prepare_device(svg, dev);
    fill_graph(file, o, dev, g);
    draw_graph(g);
    return with_svg_title(svg.document(), o.title);
  }
  NullCanvas none(o.width, o.height);
  prepare_device(none, dev);
  fill_graph(file, o, dev, g);
  std::ostringstream out;
  if (o.format == Format::Hpgl) {
    HpglOutput hpgl;
    begin_hpgl(out, hpgl, dev);
    draw_graph(g);
    end_hpgl(dev);
  } else {
    CgmOutput cgm;
    begin_cgm(out, cgm, dev, o.title.empty() ? "Kymotrac graph" : o.title);
    draw_graph(g);
    end_cgm(dev);
  }
  return out.str();
}

}  // namespace

int cmd_plot(const Args& args) {
  PlotOptions o;
  if (const int rc = parse_options(args, o); rc != 0) return rc < 0 ? 0 : rc;
  // Checked before any work: the picture never replaces its plot file or a recording.
  if (const std::string why = output_refusal(o.output, std::span<const std::string>(&o.input, 1)); !why.empty()) {
    std::fprintf(stderr, "kymo plot: %s\n", why.c_str());
    return 2;
  }

  std::string text;
  const FileReadStatus rs = read_whole_file(o.input, kMaxPlotFileBytes, text);
  if (rs != FileReadStatus::Ok) {
    std::fprintf(stderr, "kymo plot: %s %s\n", o.input.c_str(), read_failure(rs));
    return 1;
  }
  PlotFile file;
  PlotFileError error;
  if (!parse_plot_file(text, file, error)) {
    std::fprintf(stderr, "kymo plot: %s line %zu: %s\n", o.input.c_str(), error.line,
                 error.message.c_str());
    return 2;
  }

  const std::string picture = draw_picture(file, o);
  std::string why;
  if (!write_file_atomically(o.output, picture, &why)) {
    std::fprintf(stderr, "kymo plot: cannot write %s: %s\n", o.output.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kymo::cli
