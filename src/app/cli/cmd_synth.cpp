// kymo synth: writes a synthetic ABF 1.x recording with known content, for
// demos, tests and benchmarks.
//
//   kymo synth --demo demo.abf
//   kymo synth epsc.abf --sweeps 5 --noise 0=2 --event 0:biexp:20:-50:0.5:5
//   kymo synth multi.abf --sequence 3,0,7 --format float --header 1.3 --no-synch
//
// The options are described by `kymo synth --help` (synth_options.cpp).
#include <sys/stat.h>

#include <cstdio>

#include "app/cli/commands.h"
#include "app/cli/synth_options.h"
#include "recording/abf_synth.h"

namespace kymo::cli {

int cmd_synth(const Args& args) {
  SynthRequest request;
  std::string error;
  if (!parse_synth_args(args, request, error)) {
    std::fprintf(stderr, "kymo synth: %s\n", error.c_str());
    return 2;
  }
  if (request.help) {
    std::fputs(kSynthHelp, stdout);
    return 0;
  }
  const SynthRecording& r = request.recording;
  struct stat existing {};
  if (!request.force && ::lstat(request.outPath.c_str(), &existing) == 0) {
    std::fprintf(stderr, "kymo synth: %s already exists; give --force to replace it\n",
                 request.outPath.c_str());
    return 2;
  }
  const AbfWriteStatus st = write_synth(request.outPath, r);
  if (!st) {
    std::fprintf(stderr, "kymo synth: %s\n", st.message.c_str());
    return 1;
  }
  std::printf("wrote %s: %d sweeps x %zu channels x %d samples at %g us, %s, version %s\n",
              request.outPath.c_str(), r.file.sweeps, r.file.channels.size(), r.file.samplesPerChannel,
              static_cast<double>(r.file.sampleIntervalUs),
              r.file.format == AbfSampleFormat::Int16 ? "int16" : "float",
              r.file.headerStyle == AbfHeaderStyle::Extended ? "1.83" : "1.3");
  return 0;
}

}  // namespace kymo::cli
