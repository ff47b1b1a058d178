// `kymo info` and `kymo export`, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recording/abf_test_file.h"
#include "recording/mini_json.h"

namespace {

namespace fs = std::filesystem;

// code keeps -1 when no exit status was obtained, so a run that never started cannot pass as 0, 1
// or 2.
struct KymoRun {
  int code = -1;
  std::string out, err;
};

// Wraps one argument for the shell that popen starts. Inside single quotes only the quote itself
// is special, so it closes the string, adds an escaped quote and opens it again: a'b becomes
// 'a'\''b'. Other bytes, such as a lone 0xE9, pass through unchanged.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads in binary mode so that bytes compare exactly. A file that cannot be opened gives an empty
// string, and the caller's comparison then fails on the content.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// popen hands back one stream only, so stdout comes through the pipe while stderr goes to a
// temporary file and is read afterwards. The process id in the name keeps test processes running
// side by side apart; within one process the name is the same for each call, so calls must not
// overlap.
KymoRun kymo(const std::vector<std::string>& args) {
  const fs::path errFile = fs::temp_directory_path() / ("kymo_cli_err_" + std::to_string(::getpid()));
  std::string cmd = quote(KYMO_BIN);
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " 2>" + quote(errFile.string());
  KymoRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 65536> buf;
  // The pipe is drained to its end before pclose, since a child with more output than the pipe
  // holds would otherwise block. Appending with a length also keeps zero bytes.
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // pclose waits for the command to finish, so the stderr file is complete when it is read below.
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = slurp(errFile);
  fs::remove(errFile);
  return r;
}

// getline drops the newline, and a newline at the very end adds no empty last element: "a\nb\n"
// gives two lines. The row counts checked below rely on this.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

// samplesPerSweep counts the samples of both channels together, so 200 must be reported as 100 per
// channel.
TEST(KymoInfo, JsonDescribesABuiltRecording) {
  kymo_test::AbfTestFile f;
  f.channels = 2;
  f.samplesPerSweep = 200;
  f.sweeps = 4;
  f.names = {"Im", "Vm"};
  f.units = {"pA", "mV"};
  f.synchUnitUs = 10.0f;
  const std::string path = kymo_test::write_temp(f.build(), "info.abf");
  const KymoRun r = kymo({"info", path, "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const kymo_test::Json doc = kymo_test::parse_json(r.out);
  ASSERT_EQ(doc.size(), 1u);
  const kymo_test::Json& rec = doc[0];
  EXPECT_EQ(rec["channels"].number, 2);
  EXPECT_EQ(rec["sweepCount"].number, 4);
  EXPECT_EQ(rec["samplesPerChannel"].number, 100);
  EXPECT_EQ(rec["labels"][1].text, "Vm (mV)");
  // The parser holds a double; narrowing it to float before an exact comparison checks that the
  // printed digits read back as the same float.
  EXPECT_EQ(float(rec["factor"][0].number), 10.0f / 32768.0f);
  // Sweep starts lie 1000 counts apart and a count is 10 us here, so the fourth sweep starts at 3
  // * 1000 * 10e-6 = 0.03 s.
  EXPECT_NEAR(rec["sweepStartTimesS"][3].number, 3 * 1000 * 10e-6, 1e-9);
}

// Searches the raw output as well as the parsed document, because parsing would hide how a number
// was written.
TEST(KymoInfo, NumbersInShortestFormAndTagsInUtf8AlikeInTextAndJson) {
  const fs::path dir = fs::temp_directory_path() / ("kymo_cli_tags_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "tags.abf").string();
  // A Latin-1 byte (0xE9) and a UTF-8 sequence (micro sign) in tag texts.
  const KymoRun made = kymo({"synth", path, "--force", "--sweeps", "2", "--sweep-interval", "0.3",
                             "--tag", "10=caf\xE9", "--tag", "20=5 \xC2\xB5M"});
  ASSERT_EQ(made.code, 0) << made.err;
  const KymoRun json = kymo({"info", path, "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  // 1.83 has no exact float; widened to double and printed in full it would begin 1.83000004.
  EXPECT_NE(json.out.find("\"version\": 1.83,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"sweepStartTimesS\": [0, 0.3]"), std::string::npos) << json.out;
  const kymo_test::Json doc = kymo_test::parse_json(json.out);
  ASSERT_EQ(doc[0]["tags"].size(), 2u);
  // Both expected texts are five bytes long, their non-ASCII character taking two. Comparing only
  // that prefix leaves open what follows the text in the tag's comment.
  EXPECT_EQ(doc[0]["tags"][0]["comment"].text.substr(0, 5), "caf\xC3\xA9");
  EXPECT_EQ(doc[0]["tags"][1]["comment"].text.substr(0, 5), "5 \xC2\xB5M");
  const KymoRun text = kymo({"info", path});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_NE(text.out.find("  caf\xC3\xA9"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  5 \xC2\xB5M"), std::string::npos) << text.out;
  fs::remove_all(dir);
}

// Exit code 1 stands for a file that cannot be read as a recording, 2 for a command line that is
// wrong in itself.
TEST(KymoInfo, BadFilesGetOneClearLineAndFailure) {
  const fs::path dir = fs::temp_directory_path() / ("kymo_cli_bad_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<unsigned char> abf2 = kymo_test::AbfTestFile{}.build();
  // Only the signature changes; the version bytes behind it remain those of a 1.x header and make
  // no valid 2.x version.
  std::memcpy(abf2.data(), "ABF2", 4);
  std::vector<unsigned char> cut = kymo_test::AbfTestFile{}.build();
  // The samples of a built file start at byte 6144, so 4000 bytes end within its header.
  cut.resize(4000);
  struct Case {
    std::string path, text;
  } cases[] = {
      {kymo_test::write_temp({}, "empty.abf"), "The file is empty"},
      {"/dev/null", "This is not a regular file"},
      {dir.string(), "This is a folder, not a recording"},
      {kymo_test::write_temp({'t', 'e', 'x', 't', '\n'}, "notes.abf"), "This is not an ABF recording"},
      {kymo_test::write_temp(cut, "cut.abf"), "The file ends inside its header"},
      {kymo_test::write_temp(abf2, "new.abf"), "The file's ABF version is neither 1.x nor 2.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const KymoRun r = kymo({"info", c.path});
    EXPECT_EQ(r.code, 1);
    // Comparing the whole of stderr also proves that nothing is printed beyond this one line.
    EXPECT_EQ(r.err, "kymo info: " + c.path + ": " + c.text + "\n");
  }
  EXPECT_EQ(kymo({"info"}).code, 2);
  // cases[0] is the empty file, which alone would give 1, so a 2 shows that the unknown option
  // decides the result.
  EXPECT_EQ(kymo({"info", "--bogus", cases[0].path}).code, 2);
  fs::remove_all(dir);
}

// Each listed sweep has 20 / 2 = 10 samples per channel, so the file must hold one header line and
// 2 * 10 rows.
TEST(KymoExport, WritesEverySampleOfTheListedSweeps) {
  kymo_test::AbfTestFile f;
  f.channels = 2;
  f.samplesPerSweep = 20;
  f.sweeps = 5;
  f.names = {"Im", "Vm"};
  f.units = {"pA", "mV"};
  const std::string path = kymo_test::write_temp(f.build(), "export.abf");
  const std::string out = (fs::path(path).parent_path() / "export.csv").string();
  const KymoRun r = kymo({"export", path, "--sweeps", "2,4", "--format", "csv", "-o", out});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> l = lines(slurp(out));
  ASSERT_EQ(l.size(), 1u + 2 * 10);
  EXPECT_EQ(l[0], "sweep,time_ms,Im (pA),Vm (mV)");
  // Every value reads back as exactly the float the reader gives: sweep k,
  // sample j holds the counts of elements 2j and 2j + 1 of that sweep.
  const float factor = 10.0f / 32768.0f;
  for (std::size_t n = 1; n < l.size(); ++n) {
    SCOPED_TRACE(l[n]);
    // Rows 1 to 10 belong to sweep 2 and rows 11 to 20 to sweep 4. Row 14, for example, is sweep
    // 4, sample 3, at 0.3 ms.
    const int k = n <= 10 ? 2 : 4, j = int((n - 1) % 10);
    float sweep = 0, t = 0, a = 0, b = 0;
    char tail = 0;
    // The extra %c would catch anything behind the fourth number, such as a fifth column or a
    // carriage return; exactly 4 conversions mean the row ends there.
    ASSERT_EQ(std::sscanf(l[n].c_str(), "%f,%f,%f,%f%c", &sweep, &t, &a, &b, &tail), 4);
    EXPECT_EQ(sweep, float(k));
    EXPECT_FLOAT_EQ(t, float(j) * 0.1f);
    // The builder counts sweeps from 0 and the command from 1, hence k - 1. For row 14 the two
    // elements are count(3, 6) and count(3, 7).
    EXPECT_EQ(a, float(f.count(k - 1, 2 * j)) * factor);
    EXPECT_EQ(b, float(f.count(k - 1, 2 * j + 1)) * factor);
  }
  // The shortest form: 0.3f is written "0.3", not "0.300000012".
  EXPECT_EQ(l[14].rfind("4,0.3,", 0), 0u) << l[14];
  // A successful export must leave no partial file beside the finished one.
  EXPECT_FALSE(fs::exists(out + ".part"));
}

TEST(KymoExport, HeaderIsUtf8AndNamesThatCuttingWouldMakeEqualStayWhole) {
  // Units stored as the Latin-1 micro sign, names "IN 0" and "IN 1" that
  // both cut to "IN"; a third channel's name is cut as always.
  kymo_test::AbfTestFile f;
  f.channels = 3;
  f.samplesPerSweep = 6;
  f.sweeps = 1;
  f.names = {"IN 0", "IN 1", "Vm cell"};
  f.units = {"\xB5m", "\xB5m", "mV"};
  const std::string path = kymo_test::write_temp(f.build(), "export_utf8.abf");
  const KymoRun r = kymo({"export", path});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> l = lines(r.out);
  ASSERT_FALSE(l.empty());
  // With neither -o nor --format given, the table goes to stdout, separated by tabs. The single
  // byte 0xB5 of the stored unit must come out as the two bytes C2 B5.
  EXPECT_EQ(l[0], "sweep\ttime_ms\tIN 0 (\xC2\xB5m)\tIN 1 (\xC2\xB5m)\tVm (mV)");
  // The sweep list is refused when it is no list, not read as sweep 1.
  EXPECT_EQ(kymo({"export", path, "--sweeps", "1..xx"}).code, 2);
}

// Both runs carry the same filter setting, so a difference between them can only come from --raw.
TEST(KymoExport, FilterFromTheSettingsAndRawSkipsIt) {
  kymo_test::AbfTestFile f;
  f.samplesPerSweep = 200;
  // The sign flips at each sample. At 0.05 ms per sample that is a 10 kHz alternation, far above
  // the 500 Hz filter.
  f.count = [](std::int32_t, std::int64_t i) { return std::int16_t(i % 2 ? 1000 : -1000); };
  const std::string path = kymo_test::write_temp(f.build(), "filter.abf");
  const KymoRun raw = kymo({"export", path, "--sweeps", "1", "--raw", "--set", "Filtering (Hz)=500"});
  const KymoRun filtered = kymo({"export", path, "--sweeps", "1", "--set", "Filtering (Hz)=500"});
  ASSERT_EQ(raw.code, 0) << raw.err;
  ASSERT_EQ(filtered.code, 0) << filtered.err;
  const auto rawLines = lines(raw.out), filteredLines = lines(filtered.out);
  ASSERT_EQ(rawLines.size(), 201u);
  // The built file names no channel, so the label is an empty name, a blank and the unit.
  EXPECT_EQ(rawLines[0], "sweep\ttime_ms\t (pA)");
  const double rawValue = std::stod(rawLines[50].substr(rawLines[50].rfind('\t') + 1));
  const double smooth = std::stod(filteredLines[50].substr(filteredLines[50].rfind('\t') + 1));
  EXPECT_GT(std::fabs(rawValue), 0.2);
  EXPECT_LT(std::fabs(smooth), 0.1 * std::fabs(rawValue));  // the alternation is filtered out
}

// A request that cannot be met gives 2, even where the recording must be opened to find out, as
// with sweep 9 of 3. An input that cannot be opened or an output that cannot be created gives 1.
TEST(KymoExport, BadRequestsAreRefused) {
  const std::string path = kymo_test::write_temp(kymo_test::AbfTestFile{}.build(), "refuse.abf");
  EXPECT_EQ(kymo({"export", path, "--sweeps", "1..9"}).code, 2);
  EXPECT_EQ(kymo({"export", path, "--format", "xml"}).code, 2);
  EXPECT_EQ(kymo({"export", path, "--set", "No such key=1"}).code, 2);
  EXPECT_EQ(kymo({"export"}).code, 2);
  EXPECT_EQ(kymo({"export", path + ".missing"}).code, 1);
  const KymoRun r = kymo({"export", path, "-o", "/nonexistent-dir/x.tsv"});
  EXPECT_EQ(r.code, 1);
}

// ABF 2.x: the version, the writer and the mode, for both versions; each
// sweep of an event-driven recording exported with its own length.
TEST(KymoInfo, ShowsVersionWriterAndModeOfBothVersions) {
  const std::string abf2 = std::string(KYMO_SHARED_ABF2_DIR) + "/2020_06_16_0000.abf";
  if (!fs::exists(abf2)) GTEST_SKIP() << "shared recordings not present";
  const std::string abf1 = kymo_test::write_temp(kymo_test::AbfTestFile{}.build(), "v1.abf");
  // The document lists the recordings in the order of the arguments, so doc[0] is the 2.x file and
  // doc[1] the 1.x file.
  const KymoRun r = kymo({"info", "--json", abf2, abf1});
  ASSERT_EQ(r.code, 0) << r.err;
  const kymo_test::Json doc = kymo_test::parse_json(r.out);
  EXPECT_EQ(doc[0]["abfMajorVersion"].number, 2);
  EXPECT_EQ(doc[0]["versionText"].text, "2.3.0.0");
  EXPECT_EQ(doc[0]["writerVersion"].text, "10.4.0.36");
  EXPECT_EQ(doc[0]["mode"].text, "variable-length events");
  EXPECT_EQ(doc[0]["sweepCount"].number, 3);
  EXPECT_EQ(doc[0]["sweepSamplesPerChannel"][1].number, 70040);
  EXPECT_EQ(doc[0]["samplesPerChannel"].number, 70040);  // the longest
  EXPECT_EQ(doc[1]["abfMajorVersion"].number, 1);
  EXPECT_EQ(doc[1]["versionText"].text, "1.83");
  EXPECT_EQ(doc[1]["writerVersion"].text, "header version 1.83");
  // A recording whose sweeps share one length has no list of lengths, and the key is then null.
  EXPECT_EQ(doc[1]["sweepSamplesPerChannel"].kind, kymo_test::Json::Kind::Null);
  const KymoRun text = kymo({"info", abf2});
  EXPECT_NE(text.out.find("version           2.3.0.0 (ABF 2.x)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("writer            10.4.0.36"), std::string::npos);
  EXPECT_NE(text.out.find("per channel: 3540 70040 16040"), std::string::npos);
}

TEST(KymoExport, EachSweepHasItsOwnLength) {
  const std::string abf2 = std::string(KYMO_SHARED_ABF2_DIR) + "/2020_06_16_0000.abf";
  if (!fs::exists(abf2)) GTEST_SKIP() << "shared recordings not present";
  const KymoRun r = kymo({"export", abf2, "--raw"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Counts rows by their first column. The header line lands under the key "sweep" and does not
  // disturb the counts; a sweep without rows reads as 0 and fails.
  std::map<std::string, int> perSweep;
  for (const std::string& l : lines(r.out)) perSweep[l.substr(0, l.find('\t'))]++;
  EXPECT_EQ(perSweep["1"], 3540);
  EXPECT_EQ(perSweep["2"], 70040);
  EXPECT_EQ(perSweep["3"], 16040);
}

// A file cut inside its last sweep: info warns and succeeds; export writes
// the whole sweeps, names the cut one, and exits 1 because it was asked for.
TEST(KymoInfo, FileCutInsideASweepIsNamedNeverReadAsZeros) {
  kymo_test::AbfTestFile f;
  // The synch array would lie behind the samples and be cut off with them, so the file is built
  // without one.
  f.synchArray = false;
  std::vector<unsigned char> b = f.build();
  // Two bytes per sample: header, two whole sweeps of 100 samples, then 40 samples of sweep 3.
  // That makes 6144 + 400 + 80 = 6624 bytes and leaves 60 samples missing.
  b.resize(6144 + 2 * 100 * 2 + 2 * 40);
  const std::string path = kymo_test::write_temp(b, "cut_sweep.abf");
  const KymoRun info = kymo({"info", path});
  EXPECT_EQ(info.code, 0);
  EXPECT_EQ(info.err, "kymo info: " + path + ": the file ends inside sweep 3: 60 samples are missing\n");
  const KymoRun json = kymo({"info", "--json", path});
  // In JSON the warning stands alone, without the command and path that precede it on stderr.
  EXPECT_EQ(kymo_test::parse_json(json.out)[0]["warnings"][0].text,
            "the file ends inside sweep 3: 60 samples are missing");
  const std::string out = (fs::path(path).parent_path() / "cut_sweep.tsv").string();
  const KymoRun ex = kymo({"export", path, "--raw", "-o", out});
  EXPECT_EQ(ex.code, 1);
  EXPECT_NE(ex.err.find("sweep 3: The file ends inside this sweep"), std::string::npos) << ex.err;
  EXPECT_EQ(lines(slurp(out)).size(), 1u + 2 * 100);  // sweeps 1 and 2 whole, no zeros for 3
}

}  // namespace
