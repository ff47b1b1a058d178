// The commands of the kymo tool. Each takes the arguments after its own name
// (args[0] is the first argument, not the command) and returns the process
// exit code: 0 done, 1 a file or analysis failed, 2 bad usage or bad input.
#pragma once

#include <cstddef>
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

// The value of the option at args[i], the argument after it: `out` takes it
// and i moves onto it; false with "<option> needs a value" in `error` when
// the option is the last argument.
inline bool option_value(const Args& args, std::size_t& i, std::string& out, std::string& error) {
  if (i + 1 >= args.size()) {
    error = args[i] + " needs a value";
    return false;
  }
  out = args[++i];
  return true;
}

}  // namespace kymo::cli
