// The commands of the kymo tool. Each takes the arguments after its own name
// (args[0] is the first argument, not the command) and returns the process
// exit code: 0 done, 1 a file or analysis failed, 2 bad usage or bad input.
#pragma once

#include <string>
#include <vector>

namespace kymo::cli {

using Args = std::vector<std::string>;

int cmd_params(const Args& args);
int cmd_info(const Args& args);
int cmd_export(const Args& args);
int cmd_synth(const Args& args);
int cmd_plot(const Args& args);
int cmd_run(const Args& args);
int cmd_table(const Args& args);

}  // namespace kymo::cli
