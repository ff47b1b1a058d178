// Checking the outputs of `kymo run` before it starts; see run_outputs.h.
#include "app/cli/run_outputs.h"

#include <algorithm>
#include <span>

#include "platform/output_file.h"

namespace kymo::cli {

namespace {

// The pages "print" and "copy" answers write beside the picture.
std::string page_name(const std::string& picture, const char* suffix) {
  const auto dot = picture.find_last_of('.');
  const auto slash = picture.find_last_of('/');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasDot ? picture.substr(0, dot) : picture) + suffix;
}

}  // namespace

std::vector<std::string> run_output_names(const RunRequest& r, const OutputPlan& plan) {
  std::vector<std::string> names;
  const bool print = std::find(r.answers.begin(), r.answers.end(), "print") != r.answers.end();
  const bool copy = std::find(r.answers.begin(), r.answers.end(), "copy") != r.answers.end();
  for (std::size_t f = 0; f < plan.names.size(); ++f) {
    for (const std::string& name : plan.names[f])
      if (!name.empty()) names.push_back(name);
    const std::string& picture = plan.name(Output::picture, f);
    if (!picture.empty()) {
      if (print) names.push_back(page_name(picture, "-print.svg"));
      if (copy) names.push_back(page_name(picture, "-copy.svg"));
    }
    if (f < plan.sidecars.size())
      for (const std::string& name : plan.sidecars[f])
        if (!name.empty()) names.push_back(name);
  }
  for (const auto* list : {&plan.tables, &plan.tableSidecars})
    for (const std::string& name : *list)
      if (!name.empty()) names.push_back(name);
  if (!r.saveParams.empty()) names.push_back(r.saveParams);
  return names;
}

std::string run_output_refusal(const RunRequest& r, const OutputPlan& plan) {
  std::vector<std::string> inputs = r.files;
  if (!r.paramsFile.empty()) inputs.push_back(r.paramsFile);
  for (const std::string& name : run_output_names(r, plan)) {
    // --save-params may write back the parameter file the run read: that is
    // the file brought up to date, not an input destroyed.
    const bool paramsBack = name == r.saveParams;
    const std::span<const std::string> against(inputs.data(), paramsBack ? r.files.size() : inputs.size());
    if (std::string why = output_refusal(name, against); !why.empty()) return why;
  }
  return {};
}

}  // namespace kymo::cli
