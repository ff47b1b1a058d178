#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace kymo {

int clock_ms() {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const long long seconds = now / 1000;
  return static_cast<int>((seconds % 65536) * 1000 + now % 1000);
}

void delay_ms(int n) {
  if (n <= 0) return;
  // Measured on a steady clock: the wall clock of clock_ms() may jump or wrap,
  // which would make a spin on it end early or never.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(n);
  while (std::chrono::steady_clock::now() <= until) {
  }
}

void sleep_ms(int n) {
  if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(n));
}

}  // namespace kymo
