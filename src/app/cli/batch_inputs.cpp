// The recordings of a batch run (see batch_inputs.h).
#include "app/cli/batch_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "app/cli/run_options.h"
#include "platform/atomic_file.h"

namespace kymo::cli {

namespace fs = std::filesystem;

namespace {

// Takes a decimal whole number in 1..max and sets `out` only on success, so a refused text leaves
// the caller's value alone. Leading spaces or a plus sign pass, since strtol skips them.
bool read_count(const std::string& text, long max, long& out) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Text after the digits, as in "3x", leaves `end` short of the terminator and is refused; 0 and
  // negative numbers fail v < 1.
  if (*end != '\0' || errno == ERANGE || v < 1 || v > max) return false;
  out = v;
  return true;
}

// Five characters is the least that leaves a letter before the extension, so "a.abf" passes and
// ".abf" does not. The extension is compared in lower case, so "A.ABF" counts too.
bool is_recording_name(const std::string& name) {
  if (name.size() < 5 || name[0] == '.') return false;  // hidden files are no one's data
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".abf";
}

// Dropping "." gives "a.abf" rather than "./a.abf", and a folder that ends in a slash, such as
// "/", gets no second one.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

using FolderId = std::pair<dev_t, ino_t>;

// The recordings in `folder` (and below it with `recursive`), by their
// names as reached from the name given. `entered` holds the folders on the
// way down, so that a link back up is seen and not followed.
void walk(const std::string& folder, bool recursive, std::set<FolderId>& entered,
          std::vector<std::string>& found, std::vector<std::string>& notes) {
  // stat follows links, so a linked folder gets the device and inode of its target; the loop check
  // below depends on that.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    notes.push_back(folder + ": " + std::strerror(errno) + "; skipped");
    return;
  }
  const FolderId id{st.st_dev, st.st_ino};
  if (!entered.insert(id).second) {
    notes.push_back(folder + ": leads back into a folder already searched (a link loop); skipped");
    return;
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    notes.push_back(folder + ": cannot be read (" + ec.message() + "); its recordings are skipped");
    // Each way out after the insert has to take the id off again, or a later link to this folder
    // would be reported as a loop.
    entered.erase(id);
    return;
  }
  // The names are gathered and sorted before any is looked at, because a directory iterator gives
  // them in no set order.
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // A failed increment turns the iterator into the end one, so the loop stops and the names read
  // up to then are still used.
  if (ec) notes.push_back(folder + ": could not be read to its end (" + ec.message() + ")");
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = joined(folder, name);
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) {
      // A broken link or vanished entry is worth a note only when its name is that of a recording;
      // others are passed over silently.
      if (is_recording_name(name)) notes.push_back(path + ": " + std::strerror(errno) + "; skipped");
      continue;
    }
    // The kind is tested before the name, so a folder called "x.abf" is searched or passed over as
    // a folder and never listed as a recording. Hidden folders are not entered.
    if (S_ISDIR(s.st_mode)) {
      if (recursive && name[0] != '.') walk(path, true, entered, found, notes);
    } else if (S_ISREG(s.st_mode) && is_recording_name(name)) {
      found.push_back(path);
    }
  }
  // Only folders on the current way down stay in the set. Two links side by side to one folder are
  // therefore both searched, and its recordings are listed under both names.
  entered.erase(id);
}

}  // namespace

// Each option overwrites what an earlier one set, so of --keep-going and --fail-fast the last one
// given holds.
int parse_batch_option(const Args& args, std::size_t& i, RunRequest& r, std::string& error) {
  const std::string& a = args[i];
  BatchOptions& b = r.batch;
  auto value = [&](std::string& out) { return option_value(args, i, out, error); };
  std::string v;
  if (a == "--recursive" || a == "-r") {
    b.recursive = true;
  } else if (a == "--keep-going") {
    b.failFast = false;
  } else if (a == "--fail-fast") {
    b.failFast = true;
  } else if (a == "--sweeps") {
    // The same list `kymo export --sweeps` takes, as the parameter "Sweeps".
    if (!value(v)) return -1;
    if (v.empty()) {
      error = "--sweeps needs a list such as 1..3,7";
      return -1;
    }
    r.assignments.push_back("Sweeps=" + v);
  } else if (a == "--out-dir") {
    if (!value(b.outDir)) return -1;
    if (b.outDir.empty()) {
      error = "--out-dir needs a folder";
      return -1;
    }
  } else if (a == "--manifest") {
    if (!value(b.manifest)) return -1;
  } else if (a == "--index") {
    if (!value(v)) return -1;
    if (!read_count(v, 1L << 40, b.index)) {
      error = "--index needs a whole number from 1 (the first recording of the list)";
      return -1;
    }
    b.indexGiven = true;
  } else if (a == "--shard") {
    if (!value(v)) return -1;
    const auto slash = v.find('/');
    long k = 0, n = 0;
    // N is read first because it is the upper bound for K: "2/4" gives k = 2 and n = 4, while
    // "3/2" fails as 3 is above 2. The limit on N also keeps both casts to int below in range.
    if (slash == std::string::npos || !read_count(v.substr(slash + 1), 1'000'000, n) ||
        !read_count(v.substr(0, slash), n, k)) {
      error = "--shard needs K/N with 1 <= K <= N (the Kth of N shares), not \"" + v + "\"";
      return -1;
    }
    b.shardK = static_cast<int>(k);
    b.shardN = static_cast<int>(n);
  } else if (a == "--params-from") {
    if (!value(b.paramsFrom)) return -1;
  } else if (a == "--table-format") {
    if (!value(v)) return -1;
    if (v != "wide" && v != "long") {
      error = "--table-format is wide or long, not \"" + v + "\"";
      return -1;
    }
    b.tableLayout = v == "long" ? TableLayout::long_ : TableLayout::wide;
  } else if (a == "--sidecar") {
    b.sidecar = SidecarChoice::always;
  } else if (a == "--no-sidecar") {
    b.sidecar = SidecarChoice::never;
  } else {
    return 0;
  }
  // Checked after every batch option that was read, so the pair is refused in whichever order it
  // is given.
  if (b.indexGiven && b.shardN > 0) {
    error = "--index and --shard cannot be combined";
    return -1;
  }
  return 1;
}

// Appends to `lines` without clearing it. A file over 1 GiB is refused.
bool read_manifest(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::string text;
  const FileReadStatus st = read_whole_file(path, std::size_t{1} << 30, text);
  if (st != FileReadStatus::Ok) {
    error = path + (st == FileReadStatus::Missing    ? ": no such manifest"
                    : st == FileReadStatus::NotAFile ? ": is not a file"
                    : st == FileReadStatus::TooLarge ? ": is too large for a manifest"
                                                     : ": cannot be read");
    return false;
  }
  // Names ended by NUL bytes (find -print0) may hold any character, a line
  // end too; otherwise one name per line.
  const char sep = text.find('\0') != std::string::npos ? '\0' : '\n';
  // The loop ends once `start` reaches the end of the text, so a last name counts with or without
  // its separator: "a\nb" and "a\nb\n" both give two names.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (sep == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (sep == '\n' && line.find('\0') != std::string::npos) continue;
    lines.push_back(line);
  }
  return true;
}

// Builds the list in stages: names and folders, then the manifest, then the one index or share.
// `files` is cleared first, so it must not be the same vector as `named`. True can still come with
// an empty `files`, when a share holds no recording.
bool gather_recordings(const std::vector<std::string>& named, const BatchOptions& options,
                       const char* slurmTask, std::vector<std::string>& files,
                       std::vector<std::string>& notes, InputProblem& problem,
                       std::size_t* firstPlace) {
  files.clear();
  if (firstPlace) *firstPlace = 0;
  for (const std::string& name : named) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string folder = name;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      // A fresh set for each name, so a folder given twice is searched twice and its recordings
      // are listed twice.
      std::set<FolderId> entered;
      const std::size_t before = files.size();
      walk(folder, options.recursive, entered, files, notes);
      // Only the part this folder added is sorted, which keeps the order of the names given.
      // Sorting whole paths differs from the order of the walk: "d/a.abf" comes before
      // "d/a/z.abf", though the walk enters "a" first.
      std::sort(files.begin() + static_cast<std::ptrdiff_t>(before), files.end());
      if (files.size() == before)
        notes.push_back(name + ": no .abf recordings in this folder" +
                        (options.recursive ? " or below it" : " (--recursive searches below it)"));
    } else {
      files.push_back(name);  // a file that cannot be read is reported by its run
    }
  }
  if (!options.manifest.empty()) {
    std::vector<std::string> lines;
    std::string error;
    if (!read_manifest(options.manifest, lines, error)) {
      problem = {1, "--manifest " + error};
      return false;
    }
    if (lines.empty()) {
      problem = {2, "--manifest " + options.manifest + ": lists no recordings"};
      return false;
    }
    files.insert(files.end(), lines.begin(), lines.end());
  }
  if (files.empty()) {
    problem = {2, "no recordings to run"};
    return false;
  }

  // 0 stands for no index, which is why read_count refuses it. An explicit --index keeps the task
  // id from being looked at.
  long index = options.indexGiven ? options.index : 0;
  std::string from = "--index";
  if (!options.indexGiven && slurmTask != nullptr && *slurmTask != '\0') {
    if (!read_count(slurmTask, 1L << 40, index)) {
      problem = {2, std::string("SLURM_ARRAY_TASK_ID=") + slurmTask +
                        " is not an index from 1 (start the array at 1: --array=1-N)"};
      return false;
    }
    from = "SLURM_ARRAY_TASK_ID";
  }
  if (index > 0) {
    if (static_cast<std::size_t>(index) > files.size()) {
      problem = {2, from + " " + std::to_string(index) + " is out of range: the list holds " +
                        with_thousands(files.size()) + " recording" + (files.size() == 1 ? "" : "s") +
                        " (1.." + std::to_string(files.size()) + ")"};
      return false;
    }
    // Indexes count from 1 and places from 0: --index 3 picks files[2] and sets `firstPlace` to 2.
    files = {files[static_cast<std::size_t>(index - 1)]};
    if (firstPlace) *firstPlace = static_cast<std::size_t>(index - 1);
  } else if (options.shardN > 0) {
    const std::size_t m = files.size(), k = static_cast<std::size_t>(options.shardK),
                      n = static_cast<std::size_t>(options.shardN);
    // Each share ends where the next begins, so the shares cover the list without gap or overlap.
    // Ten recordings in 3 shares give places 0..2, 3..5 and 6..9; two recordings in 3 shares leave
    // share 1 empty, as 1 * 2 / 3 is 0.
    const std::size_t first = (k - 1) * m / n, last = k * m / n;
    if (firstPlace) *firstPlace = first;
    files = std::vector<std::string>(files.begin() + static_cast<std::ptrdiff_t>(first),
                                     files.begin() + static_cast<std::ptrdiff_t>(last));
  }
  return true;
}

// A comma goes where the digits still to come are a multiple of three: 1234567 gets one before the
// 2 and one before the 5. The i > 0 test keeps "100" from starting with one.
std::string with_thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace kymo::cli
