// Whole files from the drawing layer opened by other programs: our HP-GL
// rendered by hp2xx, our CGM converted by LibreOffice. Each test is skipped
// when its program is not installed. Set KYMO_KEEP_PLOT_FILES to a folder to
// keep the files and the pictures made from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "device_picture.h"
#include "plot/cgm_writer.h"
#include "plot/hpgl_writer.h"
#include "plot/plot_device.h"
#include "plot/recording_canvas.h"
#include "plot/svg_canvas.h"

namespace kymo {
namespace {

namespace fs = std::filesystem;

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh folder for one test's files, or the folder the user asked for.
fs::path work_folder(const std::string& name) {
  if (const char* keep = std::getenv("KYMO_KEEP_PLOT_FILES")) {
    fs::create_directories(keep);
    return keep;
  }
  const fs::path dir = fs::temp_directory_path() /
                       ("kymo_plot_files_" + name + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

void drop_folder(const fs::path& dir) {
  if (std::getenv("KYMO_KEEP_PLOT_FILES") == nullptr) fs::remove_all(dir);
}

std::uintmax_t size_of(const fs::path& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

void write_hpgl(const fs::path& file, bool hpgl2) {
  RecordingCanvas canvas(800, 500);
  PlotDevice dev;
  bind_canvas(canvas, dev);
  dev.hpgl2Mode = hpgl2 ? 1 : 0;
  testing::set_demo_transform(dev);
  std::ofstream out(file, std::ios::binary);
  HpglOutput hpgl;
  begin_hpgl(out, hpgl, dev);
  hpgl_page_setup(dev);
  testing::draw_demo_picture(dev);
  end_hpgl(dev);
}

void write_cgm(const fs::path& file) {
  RecordingCanvas canvas(800, 500);
  PlotDevice dev;
  bind_canvas(canvas, dev);
  testing::set_demo_transform(dev);
  std::ofstream out(file, std::ios::binary);
  CgmOutput cgm;
  begin_cgm(out, cgm, dev, "demo");
  testing::draw_demo_picture(dev, false);
  end_cgm(dev);
}

TEST(PlotFiles, Hp2xxRendersOurHpglInBothDialects) {
  if (!have("hp2xx")) GTEST_SKIP() << "hp2xx not installed";
  const fs::path dir = work_folder("hpgl");
  for (const bool hpgl2 : {false, true}) {
    const std::string name = hpgl2 ? "demo_hpgl2" : "demo_hpgl";
    const fs::path hpgl = dir / (name + ".plt");
    const fs::path png = dir / (name + ".png");
    write_hpgl(hpgl, hpgl2);
    const std::string command = "hp2xx -q -m png -f '" + png.string() + "' '" + hpgl.string() +
                                "' > '" + (dir / (name + ".log")).string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
    EXPECT_GT(size_of(png), 1000u) << name;
  }
  drop_folder(dir);
}

TEST(PlotFiles, LibreOfficeConvertsOurCgm) {
  const char* office = have("libreoffice") ? "libreoffice" : (have("soffice") ? "soffice" : nullptr);
  if (office == nullptr) GTEST_SKIP() << "LibreOffice not installed";
  const fs::path dir = work_folder("cgm");
  const fs::path cgm = dir / "demo.cgm";
  write_cgm(cgm);
  // A profile of its own, so that a running office or a parallel test does
  // not take the conversion over.
  // A hung office must not hold the test run; `timeout` ends it.
  const std::string limit = have("timeout") ? "timeout 300 " : "";
  const std::string command = limit + office +
                              " -env:UserInstallation=file://" + (dir / "profile").string() +
                              " --headless --convert-to pdf --outdir '" + dir.string() + "' '" +
                              cgm.string() + "' > '" + (dir / "office.log").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_GT(size_of(dir / "demo.pdf"), 1000u);
  drop_folder(dir);
}

TEST(PlotFiles, SvgOfTheSamePicture) {
  // Written for a person to compare with the two above; checked elsewhere.
  if (std::getenv("KYMO_KEEP_PLOT_FILES") == nullptr) GTEST_SKIP() << "nothing to keep";
  SvgCanvas svg(800, 500);
  PlotDevice dev;
  bind_canvas(svg, dev);
  testing::draw_demo_picture(dev);
  EXPECT_TRUE(svg.save((work_folder("svg") / "demo.svg").string()));
}

}  // namespace
}  // namespace kymo
