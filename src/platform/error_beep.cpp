/*
 * Runs the hook on the calling thread; null does nothing.
 */
#include "platform/error_beep.h"

namespace kymo {

void error_beep(BeepHook hook) {
  if (hook != nullptr) hook();
}

}  // namespace kymo
