// The main window's picture drawn again when the window changes size: a
// 500-sweep picture (each sweep as the drawing layer delivers it, at most
// four points per pixel column), its frame and labels, kept in the display
// list and redrawn at the new size. Target: at most 50 ms per redraw.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>
#include <memory>

#include "app/gui/drawing_surface.h"
#include "app/gui/qt_canvas.h"

namespace {

using namespace kymo;
using kymo::gui::DrawingSurface;
using kymo::gui::SurfaceCanvas;

void draw_picture(DrawingSurface& surface, int sweeps) {
  const QSize design(1000, 700);
  surface.resize(design);
  surface.start_picture(design);
  SurfaceCanvas canvas(&surface);
  canvas.fill_rect({0, 0, 1000, 700}, rgb(255, 255, 255));
  canvas.select_font({14, 0, "ARIAL"});
  canvas.set_text_color(rgb(0, 0, 0));
  canvas.select_pen({PEN_SOLID, 1, rgb(0, 0, 0)});
  canvas.polyline(std::vector<CanvasPoint>{{80, 40}, {980, 40}, {980, 640}, {80, 640}, {80, 40}});
  for (int t = 0; t <= 10; ++t) {
    canvas.line({80 + 90 * t, 640}, {80 + 90 * t, 648});
    canvas.draw_text({80 + 90 * t, 650}, std::to_string(t * 10), {TextAlignH::Center, TextAlignV::Top});
  }
  canvas.select_pen({PEN_SOLID, 1, rgb(0, 0, 200)});
  for (int s = 0; s < sweeps; ++s) {
    canvas.move_to({80, 340});
    for (int x = 80; x < 980; ++x) {
      const double v = std::sin(x * 0.02 + s * 0.1) * 200.0 * (1.0 + s % 7 * 0.05);
      const int y = 340 + int(v);
      canvas.line_to({x, y - 3});
      canvas.line_to({x, y + 4});
      canvas.line_to({x, y - 1});
      canvas.line_to({x, y});
    }
  }
}

void BM_ResizeRedraw500Sweeps(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QGuiApplication(argc, argv);  // one for the process
  (void)app;
  DrawingSurface surface;
  draw_picture(surface, 500);
  bool big = false;
  for (auto _ : state) {
    big = !big;
    surface.resize(big ? QSize(1600, 1000) : QSize(1200, 800));
    benchmark::DoNotOptimize(surface.size());
  }
  auto guard = surface.lock();
  state.counters["points"] = double(surface.list().point_count());
}
BENCHMARK(BM_ResizeRedraw500Sweeps)->Unit(benchmark::kMillisecond);

}  // namespace
