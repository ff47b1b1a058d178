// The HP-GL mirror: the exact bytes each device operation writes, in plain
// HP-GL and in HP-GL/2 mode.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "plot/hpgl_writer.h"
#include "plot/plot_device.h"
#include "plot/recording_canvas.h"

namespace kymo {
namespace {

// A device on a recording canvas whose HP-GL mirror writes into a string stream. The scales are 1,
// so coordinates appear in the text as they were passed, and the mode is set before begin_hpgl.
struct Hpgl {
  RecordingCanvas canvas{800, 600};
  PlotDevice dev;
  std::ostringstream out;
  HpglOutput hpgl;
  explicit Hpgl(bool hpgl2 = true) {
    bind_canvas(canvas, dev);
    dev.hpgl2Mode = hpgl2 ? 1 : 0;
    dev.xScale = 1;
    dev.yScale = 1;
    dev.width = 800;
    dev.height = 600;
    dev.xAxisKind = dev.yAxisKind = 'N';
    begin_hpgl(out, hpgl, dev);
  }
  // What was written since the last call.
  std::string take() {
    // Emptying the stream after copying makes each check see just the bytes of the operations
    // since the last one.
    std::string s = out.str();
    out.str("");
    return s;
  }
};

// Starting the mirror leaves the file empty: the printer's reset comes with the page set-up and
// has to stand first.
TEST(Hpgl, BeginWritesNothingAndSwitchesTheMirrorOn) {
  Hpgl h;
  EXPECT_EQ(h.dev.hpglOn, 1);
  EXPECT_EQ(h.take(), "");
}

TEST(Hpgl, PenSelectionIsWrittenOnlyWhenItChanges) {
  Hpgl h;
  select_color(3, h.dev);
  select_color(3, h.dev);
  select_color(0, h.dev);
  // Pens count from 1 and colours from 0, so colour 3 is SP4 and colour 0 is SP1. The repeated
  // colour writes nothing.
  EXPECT_EQ(h.take(), "SP4;SP1;");
}

TEST(Hpgl, LineTypes) {
  struct Case {
    int style;
    const char* text;
  };
  // Style 0 is the solid line, LT without a number; the others shown are shifted by two, so style
  // 4 gives LT6.
  for (const Case& c : {Case{0, "LT;"}, Case{1, "LT3;"}, Case{2, "LT4;"}, Case{4, "LT6;"}}) {
    Hpgl h;
    set_line_style(c.style, 1, h.dev);
    EXPECT_EQ(h.take(), c.text);
  }
}

TEST(Hpgl, FillTypes) {
  struct Case {
    int open, color, hollow, colorFills;
    const char* text;
  };
  // A set hollow flag gives TR1 even when open is set too, as in the last case. Without colorFills
  // the shade is a full 100 whatever the colour.
  const Case cases[] = {
      {1, 7, 0, 1, "TR0;\nFT10,52;\n"},  // 100 - (7 mod 5) * 24
      {1, 7, 0, 0, "TR0;\nFT10,100;\n"},
      {0, 7, 1, 1, "TR1;\nFT10,1;\n"},
      {1, 4, 1, 1, "TR1;\nFT10,4;\n"},
  };
  for (const Case& c : cases) {
    Hpgl h;
    h.dev.colorFills = static_cast<std::int8_t>(c.colorFills);
    set_fill_style(c.open, c.color, c.hollow, h.dev);
    EXPECT_EQ(h.take(), c.text);
  }
}

TEST(Hpgl, CharacterSizeOnlyInHpgl2) {
  Hpgl h2;
  hpgl_page_setup(h2.dev);
  h2.take();
  set_text_size(12.5f, h2.dev);
  // The height follows attribute 4 of SD, and SS then makes the new font current.
  EXPECT_EQ(h2.take(), "SD1,21,2,1,4,12.500000,6,0,7,4148;SS;\n");
  // A size chosen before the page waits for the set-up: nothing may come
  // before the printer's reset.
  Hpgl early;
  set_text_size(12.5f, early.dev);
  EXPECT_EQ(early.take(), "");
  hpgl_page_setup(early.dev);
  const std::string page = early.take();
  EXPECT_EQ(page.rfind("\x1b" "E", 0), 0u) << page;
  // The waiting size comes last, so it replaces the font that the set-up itself defines.
  EXPECT_TRUE(page.ends_with("SD1,21,2,1,4,12.500000,6,0,7,4148;SS;\n")) << page;
  Hpgl h1(false);
  set_text_size(12.5f, h1.dev);
  EXPECT_EQ(h1.take(), "");
}

TEST(Hpgl, LinesMovesAndDraws) {
  Hpgl h;
  device_line(10, 20.126f, 30.5f, 40, h.dev);
  // device_line takes device coordinates and writes two decimals: 20.126 becomes 20.13.
  EXPECT_EQ(h.take(), "\nPU10.00,20.13;PD30.50,40.00;PU;");
  h.dev.xScale = 2;
  h.dev.xOffset = 1;
  move_to(1, 2, h.dev);
  draw_to(3, 4, h.dev);
  // move_to and draw_to go through the scale: x becomes 1 * 2 + 1 = 3 and 3 * 2 + 1 = 7, while y
  // keeps its scale of 1.
  EXPECT_EQ(h.take(), "PU;PA3.00,2.00;PD;PD7.00,4.00;\n");
}

TEST(Hpgl, Circles) {
  struct Case {
    int open, hollow;
    const char* text;
  };
  // Either flag adds a filled full wedge (WG) before the outline (CI). The pen is moved to the
  // centre again for the second command.
  const Case cases[] = {
      {0, 1, "PU;PA10.00,20.00;WG4.00,0,360,5;\nPU;PA10.00,20.00;CI4.00,5;\n"},
      {1, 0, "PU;PA10.00,20.00;WG4.00,0,360,5;\nPU;PA10.00,20.00;CI4.00,5;\n"},
      {0, 0, "PU;PA10.00,20.00;CI4.00,5;\n"},
  };
  for (const Case& c : cases) {
    Hpgl h;
    h.dev.fillOpen = static_cast<std::int8_t>(c.open);
    h.dev.fillHollow = static_cast<std::int8_t>(c.hollow);
    circle(10, 20, 4, h.dev);
    EXPECT_EQ(h.take(), c.text);
  }
}

TEST(Hpgl, Polygons) {
  struct Case {
    int open, hollow;
    const char* tail;
  };
  // PM2 closes the polygon, EP draws its edge and FP fills it. Unlike a circle, a polygon with
  // just the open flag is filled without an edge.
  const Case cases[] = {
      {0, 1, "PM2;PU;EP;FP;PU;"},
      {1, 0, "PM2;PU;FP;PU;"},
      {0, 0, "PM2;PU;EP;PU;"},
  };
  for (const Case& c : cases) {
    Hpgl h;
    h.dev.fillOpen = static_cast<std::int8_t>(c.open);
    h.dev.fillHollow = static_cast<std::int8_t>(c.hollow);
    const float xs[] = {1, 5, 3};
    const float ys[] = {2, 2, 6.5f};
    polygon(3, xs, ys, h.dev);
    EXPECT_EQ(h.take(), std::string("PU;PA1.000000,2.000000;PM0;PD;\nPD5.00,2.00;\nPD3.00,6.50;\n") +
                            c.tail);
  }
}

TEST(Hpgl, TextInHpgl2UsesLabelOrigins) {
  Hpgl h;
  set_text_align(1, 1, h.dev);
  device_text(100, 50, "ms", h.dev);
  // Centred both ways: origin 15; the point moved down by half the height.
  const int half = text_height("ms", h.dev) / 2;
  // The three origins in these tests fit 11 + 3 * horizontal + vertical: 1, 1 gives 15 and 2, 0
  // gives 17. The y axis points down, so half the height is added.
  EXPECT_EQ(h.take(), "DI1.000000,0.000000;PU100.000000," + std::to_string(50 + half) +
                          ".000000;LO15;LBms\x03");
  h.dev.textOrientation = 1;
  set_text_align(2, 0, h.dev);
  device_text(100, 50, "a", h.dev);
  // DI holds the cosine and sine of the text direction, here straight up. The minus sign before
  // the zero belongs to the exact text.
  EXPECT_EQ(h.take(), "DI-0.000000,1.000000;PU100.000000,50.000000;LO17;LBa\x03");
}

TEST(Hpgl, TextInPlainHpglUsesCharacterPlots) {
  Hpgl h(false);
  set_text_align(2, 2, h.dev);
  device_text(1, 2, "abcd", h.dev);
  // Plain HP-GL has no label origin here, so the start is shifted back by CP in character units:
  // all 4 for right alignment, and half of 3, or 1.5, for the centred text below.
  EXPECT_EQ(h.take(), "DI1.000000,0.000000;PU1.000000,2.000000;CP-4.000000,-0.500000;LBabcd\x03");
  set_text_align(1, 0, h.dev);
  device_text(1, 2, "abc", h.dev);
  EXPECT_EQ(h.take(), "DI1.000000,0.000000;PU1.000000,2.000000;CP-1.500000,0.000000;LBabc\x03");
}

TEST(Hpgl, LabelTerminatorInsideTextIsLeftOut) {
  Hpgl h;
  // Byte 3 ends a label. Left inside the text, it would cut the label after a, and the plotter
  // would run PG as a command.
  device_text(1, 2, "a\x03PG;b", h.dev);
  EXPECT_EQ(h.take(), "DI1.000000,0.000000;PU1.000000,2.000000;LO11;LBaPG;b\x03");
}

TEST(Hpgl, PageSetup) {
  Hpgl h;
  hpgl_page_setup(h.dev);
  // The reset and the switch into HP-GL/2 come before IN. SC runs y from 600 to 0, which puts the
  // origin at the top as on the canvas.
  EXPECT_EQ(h.take(),
            "\x1b" "E\x1b&l1O\x1b%1B\nIN;DI1,0;SP1;FT1;PW0.2;\nSC0,800,600,0;"
            "SD1,21,2,1,4,14,5,0,6,0,7,4148;SS;LA2,4;");
  // The next axis of the same picture writes no second set-up: another
  // reset would eject a page in the middle of the picture.
  hpgl_page_setup(h.dev);
  EXPECT_EQ(h.take(), "");
  // A new file is a new page.
  h.dev.hpglRotated = 1;
  h.dev.hpgl2Mode = 0;
  // begin_hpgl clears the mark that the page has been set up, so the next set-up writes again.
  // Plain mode leaves out the escape sequences and the font.
  begin_hpgl(h.out, h.hpgl, h.dev);
  hpgl_page_setup(h.dev);
  EXPECT_EQ(h.take(), "IN;RO90;IP8128,0,0,10160;DI1,0;SP1;FT1;PW0.2;\nSC800,0,600,0;");
}

TEST(Hpgl, PenIsSelectedAgainAfterAPageSetup) {
  Hpgl h;
  select_color(3, h.dev);
  hpgl_page_setup(h.dev);  // selects pen 1
  h.take();
  // The set-up's SP1 has changed the pen behind the remembered colour. Without forgetting it,
  // colour 3 would count as current and be drawn with pen 1.
  select_color(3, h.dev);
  EXPECT_EQ(h.take(), "SP4;");
}

TEST(Hpgl, EndWritesTheTrailerAndSwitchesOff) {
  Hpgl h;
  end_hpgl(h.dev);
  EXPECT_EQ(h.dev.hpglOn, 0);
  // The trailer leaves HP-GL/2 first and then resets the printer. Plain HP-GL never entered that
  // mode and gets no trailer.
  EXPECT_EQ(h.take(), "\x1b%1A\x1b" "E");
  device_line(0, 0, 1, 1, h.dev);
  EXPECT_EQ(h.take(), "");
  Hpgl plain(false);
  end_hpgl(plain.dev);
  EXPECT_EQ(plain.take(), "");
}

TEST(Hpgl, MirrorOffWritesNothing) {
  Hpgl h;
  h.dev.hpglOn = 0;
  select_color(5, h.dev);
  device_line(0, 0, 1, 1, h.dev);
  device_text(0, 0, "x", h.dev);
  EXPECT_EQ(h.take(), "");
  h.dev.hpglOn = 1;
  // The same colour as before, chosen while the mirror was off. It must not have been remembered
  // as written, or SP6 would be missing here.
  select_color(5, h.dev);
  EXPECT_EQ(h.take(), "SP6;");
}

}  // namespace
}  // namespace kymo
