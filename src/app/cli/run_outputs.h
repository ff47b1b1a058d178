// The files `kymo run` will write, checked before any work: none may be one
// of the run's inputs or a recording, be read-only or a folder, or be
// reached through another user's link (output_file.h).
//
//   if (std::string why = kymo::cli::run_output_refusal(request, plan); !why.empty()) return usage(why);
#pragma once

#include <string>
#include <vector>

#include "app/cli/out_names.h"
#include "app/cli/run_options.h"

namespace kymo::cli {

// Every output name the request can write, each recording's own included.
std::vector<std::string> run_output_names(const RunRequest& request, const OutputPlan& plan);

// Why one of them cannot be written, "" when all can.
std::string run_output_refusal(const RunRequest& request, const OutputPlan& plan);

}  // namespace kymo::cli
