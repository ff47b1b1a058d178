// Conversions of device coordinates to the integers a canvas takes, shared by
// the drawing layer's sources. Not part of the layer's interface.
//
//   if (!coords_finite(x, y)) return;          // skip, never draw garbage
//   CanvasPoint p = {cut_to_int(x + 0.5f), cut_to_int(y + 0.5f)};
#pragma once

#include <cmath>

#include "plot/plot_device.h"

namespace kymo::detail {

// Canvases take int coordinates; beyond this a float-to-int cut would be
// undefined, and nothing this far off the surface is visible anyway.
inline constexpr float kCoordLimit = 134217728.0f;  // 2^27

// Cut toward zero, as the layer always converts, held within kCoordLimit.
inline int cut_to_int(float v) {
  if (std::isnan(v)) return 0;
  if (v > kCoordLimit) return static_cast<int>(kCoordLimit);
  if (v < -kCoordLimit) return -static_cast<int>(kCoordLimit);
  return static_cast<int>(v);
}

inline bool coords_finite(float a, float b) {
  return std::isfinite(a) && std::isfinite(b);
}

// The surface size that text scaling and the CGM mapping use: the axes'
// copy when they have run, the canvas size before that.
inline float surface_width(const PlotDevice& d) {
  return d.width != 0 ? d.width : static_cast<float>(d.pixelWidth);
}
inline float surface_height(const PlotDevice& d) {
  return d.height != 0 ? d.height : static_cast<float>(d.pixelHeight);
}

}  // namespace kymo::detail
