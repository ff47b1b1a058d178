// The error contract of the run layer (everything under src/run):
//
// - A file that cannot run at all says so once through the host's error and
//   ends with a FileResult other than `processed` (run_recording.h's
//   RunOutcome): its header or data cannot be read, the host refused the
//   settings, or memory ran out.
// - Inside a run that goes on, what was asked for and could not be done (a
//   sweep list naming no sweep, a channel that is not recorded, a refused
//   append, a measurement no sweep allowed) is one plain sentence given to
//   report_not_done (session.h): the host shows it at once, and it is kept in
//   RunState::notDone and RunOutcome::notDone, so a program can end with
//   "not done" (kymo exits 1).
// - Errors from below arrive as their own layer gives them (recording:
//   recording/recording_error.h) and are turned into one of the two above
//   where they are met, with the recording layer's text kept word for word.
// - Running out of memory is never caught below: AllocFailure and
//   std::bad_alloc reach run_recording, which reports it ("Out of memory: the
//   run of cell.abf stopped", or the allocation's own text), closes the file
//   and ends the run with FileResult::outOfMemory (kymo exits 255). No
//   analysis kernel catches bad_alloc.
#pragma once

namespace kymo {

enum class FileResult {
  processed,        // the file ran (possibly cancelled)
  notOpened,        // its header or data could not be read ("Error in KyMtr")
  settingsRefused,  // the host's settings for the file were refused
  outOfMemory,      // an allocation failed; the run stopped
};

}  // namespace kymo
