// The names of a run's outputs (see out_names.h).
#include "app/cli/out_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "app/cli/run_options.h"
#include "recording/recording_info.h"

namespace kymo::cli {

namespace fs = std::filesystem;

namespace {

const char* const kOptionOf[] = {"--picture", "--hpgl", "--cgm", "--results", "--results-picture"};

std::string stem_of(const std::string& recording) { return base_name_of(recording); }

// The name of the folder that holds the recording ("cell3" for
// "data/cell3/a.abf"; the current folder's own name for "a.abf").
std::string folder_of(const std::string& recording) {
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(recording), ec).lexically_normal();
  std::string name = abs.parent_path().filename().string();
  return name.empty() ? std::string("root") : name;
}

bool known_templates(const std::string& name, std::string& bad) {
  for (std::size_t at = name.find('{'); at != std::string::npos; at = name.find('{', at + 1)) {
    const std::size_t end = name.find('}', at);
    const std::string t = end == std::string::npos ? name.substr(at) : name.substr(at, end - at + 1);
    if (t != "{stem}" && t != "{folder}" && t != "{n}") {
      bad = t;
      return false;
    }
  }
  return true;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// A name two writers would share: the same path once made absolute and
// tidied; an existing file reached through another name by its inode.
std::string key_of(const std::string& path) {
  std::error_code ec;
  return fs::absolute(fs::path(path), ec).lexically_normal().string();
}

}  // namespace

bool has_template(const std::string& name) {
  return name.find("{stem}") != std::string::npos || name.find("{folder}") != std::string::npos ||
         name.find("{n}") != std::string::npos;
}

std::string output_name(const std::string& name, const std::string& recording, std::size_t n,
                        bool several, const std::string& outDir) {
  if (name.empty()) return name;
  std::string out;
  if (has_template(name)) {
    out = replace_all(name, "{stem}", stem_of(recording));
    out = replace_all(out, "{folder}", folder_of(recording));
    out = replace_all(out, "{n}", std::to_string(n));
  } else {
    out = per_file_name(name, recording, several);
  }
  if (!outDir.empty() && out.front() != '/') out = (fs::path(outDir) / out).string();
  return out;
}

std::string sidecar_name(const std::string& output) {
  const auto slash = output.find_last_of('/');
  const auto dot = output.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return output + ".json";
  return output.substr(0, dot) + ".json";
}

bool plan_outputs(const RunRequest& r, const std::vector<std::string>& files,
                  const std::vector<std::size_t>& numbers, bool several, int sidecarsFor,
                  OutputPlan& plan, std::string& error) {
  const std::string* asked[] = {&r.picture, &r.hpgl, &r.cgm, &r.results, &r.resultsPicture};
  const std::string& outDir = r.batch.outDir;
  for (const std::string* a : asked) {
    std::string bad;
    if (!known_templates(*a, bad)) {
      error = *a + ": " + bad + " is not a name template ({stem}, {folder} or {n})";
      return false;
    }
  }
  std::string bad;
  if (!known_templates(r.table, bad)) {
    error = r.table + ": " + bad + " is not a name template ({stem}, {folder} or {n})";
    return false;
  }
  plan.names.assign(files.size(), {});
  plan.sidecars.assign(files.size(), {});
  for (std::size_t f = 0; f < files.size(); ++f)
    for (std::size_t o = 0; o < std::size(asked); ++o) {
      plan.names[f][o] = output_name(*asked[o], files[f], numbers[f], several, outDir);
      const bool sidecar = sidecarsFor == 2 && static_cast<Output>(o) != Output::hpgl &&
                           static_cast<Output>(o) != Output::cgm;
      if (sidecar && !plan.names[f][o].empty()) plan.sidecars[f][o] = sidecar_name(plan.names[f][o]);
    }
  plan.tables.clear();
  plan.tableSidecars.clear();
  plan.tablePerFile = !r.table.empty() && has_template(r.table) && files.size() > 1;
  if (plan.tablePerFile) {
    for (std::size_t f = 0; f < files.size(); ++f)
      plan.tables.push_back(output_name(r.table, files[f], numbers[f], false, outDir));
  } else if (!r.table.empty()) {
    plan.tables.push_back(files.size() == 1 ? output_name(r.table, files[0], numbers[0], false, outDir)
                                            : output_name(r.table, "", 0, false, outDir));
  }
  if (sidecarsFor >= 1)
    for (const std::string& t : plan.tables) plan.tableSidecars.push_back(sidecar_name(t));

  // Every name once: who writes it (a recording, or the whole run) and as what.
  struct Writer {
    std::string recording;  // "" for the whole run
    std::string what;
  };
  std::map<std::string, Writer> owner;
  // No output over an input, by any name (a link or a second hard link too).
  std::set<std::pair<dev_t, ino_t>> inputs;
  std::set<std::string> inputNames;
  for (const std::string& f : files) {
    inputNames.insert(key_of(f));
    struct stat st {};
    if (::stat(f.c_str(), &st) == 0) inputs.insert({st.st_dev, st.st_ino});
  }
  auto claim = [&](const std::string& name, const std::string& recording, const std::string& what) {
    if (name.empty()) return true;
    struct stat st {};
    if (inputNames.count(key_of(name)) > 0 ||
        (::stat(name.c_str(), &st) == 0 && inputs.count({st.st_dev, st.st_ino}) > 0)) {
      error = what + " would write over the recording " + name +
              "; an output never replaces an input: choose another name";
      return false;
    }
    auto [it, added] = owner.emplace(key_of(name), Writer{recording, what});
    if (added) return true;
    // One recording named twice writes its own outputs again, as before.
    if (it->second.recording == recording && it->second.what == what) return true;
    const auto who = [](const Writer& w) {
      return w.what + (w.recording.empty() ? std::string() : " of " + w.recording);
    };
    error = "two outputs would be written to " + name + ": " + who(it->second) + " and " +
            who(Writer{recording, what}) +
            "; give the names a {folder} or {n} template (e.g. out-{folder}-{stem}.svg) or --out-dir";
    return false;
  };
  for (std::size_t f = 0; f < files.size(); ++f)
    for (std::size_t o = 0; o < std::size(asked); ++o) {
      if (!claim(plan.names[f][o], files[f], kOptionOf[o])) return false;
      if (!claim(plan.sidecars[f][o], files[f], std::string(kOptionOf[o]) + "'s sidecar")) return false;
    }
  for (std::size_t t = 0; t < plan.tables.size(); ++t) {
    const std::string rec = plan.tablePerFile ? files[t] : std::string();
    if (!claim(plan.tables[t], rec, "--table")) return false;
    if (t < plan.tableSidecars.size() && !claim(plan.tableSidecars[t], rec, "--table's sidecar"))
      return false;
  }
  if (!claim(r.saveParams, "", "--save-params")) return false;

  return true;
}

}  // namespace kymo::cli
