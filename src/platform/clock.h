// The millisecond clock and a busy wait on it.
//
//   int t0 = kymo::clock_ms();
//   kymo::delay_ms(3);          // returns once the clock has passed t0 + 3
//
// clock_ms() is (seconds since 1970 modulo 65,536) * 1000 + the milliseconds
// of the current second: it wraps every 18.2 hours, so compare nearby values
// only. delay_ms() spins without yielding, for the few-millisecond gaps of
// the error beep; use a sleep for anything longer.
#pragma once

namespace kymo {

int clock_ms();
void delay_ms(int n);
// Sleeps for n milliseconds (the thread gives its core away).
void sleep_ms(int n);

}  // namespace kymo
