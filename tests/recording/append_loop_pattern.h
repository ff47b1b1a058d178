// The ADC counts that append_loop_helper writes into sweep `sweep` (0-based),
// shared with the test that checks them.
#pragma once

#include <cstdint>

namespace kymo::testing {

inline std::int16_t loop_helper_count(std::uint32_t sweep, int position, std::uint32_t sample) {
  return static_cast<std::int16_t>((sweep * 37u + static_cast<std::uint32_t>(position) * 1009u + sample) % 20000u) -
         10000;
}

}  // namespace kymo::testing
