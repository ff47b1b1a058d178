// The command line of `kymo synth`, turned into a SynthRecording.
//
//   kymo::cli::SynthRequest request;
//   std::string error;
//   if (!kymo::cli::parse_synth_args({"x.abf", "--channels", "2", "--noise", "1=2.5"}, request, error))
//     std::fprintf(stderr, "kymo synth: %s\n", error.c_str());
//   // request.outPath == "x.abf", request.recording.noiseRms == {0, 2.5}
#pragma once

#include <string>

#include "app/cli/commands.h"
#include "recording/abf_synth.h"

namespace kymo::cli {

// The text `kymo synth --help` prints.
extern const char* const kSynthHelp;

// What the command line asks for.
struct SynthRequest {
  SynthRecording recording;
  std::string outPath;
  bool help = false;
  bool force = false;  // replace an existing OUT
};

// Parses `args` (the arguments after "synth"). False with `error` set for bad
// usage or a bad value; the recording is then not to be written.
bool parse_synth_args(const Args& args, SynthRequest& request, std::string& error);

}  // namespace kymo::cli
