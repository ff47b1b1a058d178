// kymo: Kymotrac's analysis for scripts and batch work.
//
//   kymo params show [FILE.kyt]
//   kymo info FILE.abf... [--json]
//   kymo run FILE.abf... [--params P.kyt] [--set KEY=VALUE ...] ...
//
// Each command lives in cmd_<name>.cpp; `kymo help` lists them.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/cli/commands.h"
#include "kymo_build_info.h"
#include "platform/heap_pages.h"
#include "recording/alloc_or_exit.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const kymo::cli::Args&);
  const char* synopsis;
};

const Command kCommands[] = {
    {"params", kymo::cli::cmd_params,
     "params show [FILE.kyt] | params set FILE.kyt KEY=VALUE ..."},
    {"info", kymo::cli::cmd_info, "info FILE.abf... [--json]"},
    {"export", kymo::cli::cmd_export,
     "export FILE.abf [--sweeps LIST] [--params P.kyt] [--set KEY=VALUE ...] [--raw] "
     "[--format tsv|csv] [-o OUT]"},
    {"synth", kymo::cli::cmd_synth, "synth OUT.abf [options]  (see kymo synth --help)"},
    {"plot", kymo::cli::cmd_plot,
     "plot IN.tsv [--style LM] [--log-x] [--log-y] [--title T] [--caption C] "
     "[--width W] [--height H] -o OUT.svg|.hpgl|.cgm"},
    {"run", kymo::cli::cmd_run,
     "run FILE.abf|DIR... [--params P.kyt] [--set KEY=VALUE ...] [--cursors END:WIDTH,...] "
     "[--answers LIST] [--picture OUT.svg] [--results OUT.tsv] [--results-picture OUT.svg] "
     "[--save-params OUT.kyt] [--hpgl OUT.plt] [--cgm OUT.cgm] [--jobs N] [--quiet]  "
     "(see kymo run --help)"},
    {"table", kymo::cli::cmd_table, "table merge OUT.tsv PART.tsv...  (checks that the columns agree)"},
};

void print_usage(std::FILE* out) {
  std::fprintf(out, "usage: kymo COMMAND [ARGUMENTS]\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  kymo %s\n", c.synopsis);
  std::fprintf(out,
               "\n\"--\" ends a command's options (kymo info -- -odd.abf).\n"
               "exit status: 0 done; 1 a file, a result or an output asked for was not done;\n"
               "2 bad usage, bad input, or an output that would replace an input or a recording;\n"
               "255 out of memory.\n");
}

}  // namespace

int main(int argc, char** argv) {
  kymo::use_large_heap_pages();
  if (argc < 2) {
    print_usage(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    print_usage(stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("kymo (Kymotrac) %s, commit %s\n", KYMO_VERSION, KYMO_COMMIT);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    try {
      return c.run(kymo::cli::Args(argv + 2, argv + argc));
    } catch (const kymo::AllocFailure& failure) {
      // Memory for a recording's arrays could not be had.
      std::fprintf(stderr, "%s\n", failure.what());
      return kymo::kAllocFailureExitCode & 0xFF;
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "kymo %s: out of memory\n", name.c_str());
      return kymo::kAllocFailureExitCode & 0xFF;
    }
  }
  std::fprintf(stderr, "kymo: unknown command '%s'\n", name.c_str());
  print_usage(stderr);
  return 2;
}
