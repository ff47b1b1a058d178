// How the process's heap takes its memory from the system.
//
//   int main(...) { kymo::use_large_heap_pages(); ... }   // first, before any thread
//
// A run works through buffers of hundreds of kilobytes to a few megabytes
// (sweeps, sums, work arrays), made and freed file after file. By default
// each comes as fresh 4 KB pages straight from the system, each page a
// fault on first use and a TLB entry afterwards; on virtual machines both
// are expensive. This keeps such buffers in one heap that grows in large
// steps, keeps what it has, and is backed by 2 MB pages where the system
// gives them on request. Nothing else changes: the call may do nothing
// (another C library or system), and the program is the same either way.
#pragma once

namespace kymo {

void use_large_heap_pages();

}  // namespace kymo
