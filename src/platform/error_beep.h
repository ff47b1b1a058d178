// The audible error signal: two 3 ms tones of 1326 Hz with a 3 ms pause.
//
// The core cannot make a sound itself; whoever can (the desktop program)
// passes a hook. Without one the beep is silent, as on the command line:
//
//   kymo::BeepHook hook = [] { QApplication::beep(); };
//   kymo::error_beep(hook);
//   kymo::error_beep(nullptr);   // silent
#pragma once

namespace kymo {

inline constexpr int kBeepFrequencyHz = 1326;
inline constexpr int kBeepToneMs = 3;
inline constexpr int kBeepPauseMs = 3;

using BeepHook = void (*)();

void error_beep(BeepHook hook);

}  // namespace kymo
