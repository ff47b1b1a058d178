// The initialisation-file reader and writer: case-insensitive names, changes
// in place, and every other byte kept.
#include "params/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "test_dir.h"

namespace kymo {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// Blanks around the key and the value are dropped, so "Font Size = 13 " is read as "13". A missing
// key or section gives nullopt, which a caller can tell from an empty value.
TEST(IniDocument, NamesAreComparedWithoutRegardToCase) {
  IniDocument d;
  d.parse("[General]\nFont Size = 13 \n[parameters]\nSweeps=1..5\n");
  EXPECT_EQ(d.get("general", "FONT SIZE"), "13");
  EXPECT_EQ(d.get("PARAMETERS", "sweeps"), "1..5");
  EXPECT_EQ(d.get("General", "Sweeps"), std::nullopt);  // keys belong to their section
  EXPECT_EQ(d.get("Missing", "x"), std::nullopt);
}

TEST(IniDocument, ChangesKeepEveryOtherByte) {
  // Comments, blank lines, CR LF endings, odd spacing and a last line without
  // a break must survive every kind of change.
  const std::string original =
      "; written by hand\r\n"
      "[General]\r\n"
      "Font=comic sans ms\r\n"
      "  odd line without equals\r\n"
      "\r\n"
      "[Parameters]\r\n"
      "Axes = 1\r\n"
      "Comment=old\r\n"
      "\r\n"
      "[Other]\r\n"
      "x=1";
  // expected is the text of the whole document, so a lost CR, blank line or space anywhere fails
  // the comparison, not just a wrong value.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
  };
  const Case cases[] = {
      // replaced in place, the caller's spelling of the key
      {"parameters", "COMMENT", "new",
       "; written by hand\r\n[General]\r\nFont=comic sans ms\r\n  odd line without equals\r\n\r\n"
       "[Parameters]\r\nAxes = 1\r\nCOMMENT=new\r\n\r\n[Other]\r\nx=1"},
      // added after the section's last line, before the blank separator
      {"Parameters", "Sweeps", "1..5",
       "; written by hand\r\n[General]\r\nFont=comic sans ms\r\n  odd line without equals\r\n\r\n"
       "[Parameters]\r\nAxes = 1\r\nComment=old\r\nSweeps=1..5\r\n\r\n[Other]\r\nx=1"},
      // added to the last section, whose last line had no break
      {"Other", "y", "2",
       "; written by hand\r\n[General]\r\nFont=comic sans ms\r\n  odd line without equals\r\n\r\n"
       "[Parameters]\r\nAxes = 1\r\nComment=old\r\n\r\n[Other]\r\nx=1\r\ny=2\r\n"},
      // a new section at the end, in the file's line-ending style
      {"New", "k", "v",
       "; written by hand\r\n[General]\r\nFont=comic sans ms\r\n  odd line without equals\r\n\r\n"
       "[Parameters]\r\nAxes = 1\r\nComment=old\r\n\r\n[Other]\r\nx=1\r\n[New]\r\nk=v\r\n"},
  };
  // Each case parses the original afresh, so changes do not add up. Comparing the text before set
  // separates damage done by parsing from damage done by the change.
  for (const Case& c : cases) {
    IniDocument d;
    d.parse(original);
    EXPECT_EQ(d.text(), original);
    ASSERT_TRUE(d.set(c.section, c.key, c.value));
    EXPECT_EQ(d.text(), c.expected) << c.key;
  }
}

// Reading and writing pick the same line, the first k in the first section of that name, so a
// value that was set is the one read back. [A] and [a] count as the same name; the later
// duplicates stay as they were.
TEST(IniDocument, DuplicatesUseTheFirstAndCommentsAreNotKeys) {
  IniDocument d;
  d.parse("[A]\n;k=commented\nk=first\nk=second\n[a]\nk=third\n");
  EXPECT_EQ(d.get("A", "k"), "first");
  EXPECT_EQ(d.get("A", ";k"), std::nullopt);
  ASSERT_TRUE(d.set("a", "K", "new"));
  EXPECT_EQ(d.text(), "[A]\n;k=commented\nK=new\nk=second\n[a]\nk=third\n");
}

// The room includes a terminator, so 799 characters come back whole and anything longer is cut to
// its first 799.
TEST(IniDocument, ValuesAreReadIntoRoomFor800Characters) {
  IniDocument d;
  d.parse("[S]\nshort=" + std::string(799, 'a') + "\nlong=" + std::string(100000, 'b') + "\n");
  EXPECT_EQ(d.get("S", "short")->size(), 799u);
  EXPECT_EQ(*d.get("S", "long"), std::string(799, 'b'));
}

// Each CR, LF and NUL in a value becomes one blank, which keeps the value on its line. The CR LF
// pair therefore leaves two blanks before "Axes=0".
TEST(IniDocument, LineBreaksInValuesCannotAddKeysOrSections) {
  IniDocument d;
  constexpr char value[] = "one\n[Evil]\r\nAxes=0\0x";
  // The length is passed explicitly because the value holds a NUL, where a plain C string would
  // end. The subtraction leaves out only the literal's own terminator.
  ASSERT_TRUE(d.set("S", "Comment", std::string_view(value, sizeof value - 1)));
  EXPECT_EQ(d.text(), "[S]\nComment=one [Evil]  Axes=0 x\n");
  EXPECT_EQ(d.get("Evil", "Axes"), std::nullopt);
  // Names that could not be read back are refused.
  EXPECT_FALSE(d.set("S", "a=b", "v"));
  // A break in the key would split the entry over two lines. Likewise "[x" would read as the start
  // of a section, and "S]x" would close its section name too early.
  EXPECT_FALSE(d.set("S", "a\nb", "v"));
  EXPECT_FALSE(d.set("S", "", "v"));
  EXPECT_FALSE(d.set("S", "[x", "v"));
  EXPECT_FALSE(d.set("S]x", "k", "v"));
  // A refused call leaves the document as it was, with no half-added section.
  EXPECT_EQ(d.text(), "[S]\nComment=one [Evil]  Axes=0 x\n");
}

TEST(IniDocument, BinaryGarbageNeitherCrashesNorChangesOnRoundTrip) {
  // The fixed seed makes the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string junk;
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>(rng() & 0xFF);
  // The leading break ends the last junk line, so that the section header starts a line of its
  // own.
  junk += "\n[Parameters]\nAxes=1\n";
  IniDocument d;
  d.parse(junk);
  EXPECT_EQ(d.text(), junk);
  EXPECT_EQ(d.get("Parameters", "Axes"), "1");
  ASSERT_TRUE(d.set("Parameters", "Axes", "0"));
  // Only the final "1" and its break are replaced; all the junk before them must come out byte for
  // byte.
  EXPECT_EQ(d.text(), junk.substr(0, junk.size() - 2) + "0\n");
}

// A missing file is no error for either call. The second write reads back what the first one made
// and adds to its section instead of starting another.
TEST(IniFile, MissingFileGivesTheDefaultAndIsCreatedOnWrite) {
  TempDir dir;
  const std::string f = dir.file("KYMTR.ini");
  EXPECT_EQ(ini_read_string(f, "General", "Font", "comic sans ms"), "comic sans ms");
  ASSERT_TRUE(ini_write_string(f, "General", "Font", "Arial"));
  ASSERT_TRUE(ini_write_string(f, "General", "Font size", "13"));
  EXPECT_EQ(read_text(f), "[General]\nFont=Arial\nFont size=13\n");
  EXPECT_EQ(ini_read_string(f, "general", "font", "x"), "Arial");
}

// A write has to read the file first in order to keep its other lines. If that reading fails,
// going on would replace the contents with the single new key, so the write returns false.
TEST(IniFile, ADirectoryOrUnreadableFileIsNeverReplaced) {
  TempDir dir;
  const std::string sub = dir.file("sub.ini");
  std::filesystem::create_directory(sub);
  EXPECT_EQ(ini_read_string(sub, "S", "k", "d"), "d");
  EXPECT_FALSE(ini_write_string(sub, "S", "k", "v"));
  EXPECT_TRUE(std::filesystem::is_directory(sub));

  // Permission bits do not stop root, so the locked file would be readable and the checks below
  // would fail. The directory checks have already run by now.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string f = dir.file("locked.ini");
  write_text(f, "[S]\nk=secret\n");
  ::chmod(f.c_str(), 0);
  EXPECT_EQ(ini_read_string(f, "S", "k", "d"), "d");
  // Writing would lose what we could not read: refused, file untouched.
  EXPECT_FALSE(ini_write_string(f, "S", "other", "v"));
  ::chmod(f.c_str(), 0600);
  // The mode had to be restored first, or this read would be refused as well.
  EXPECT_EQ(read_text(f), "[S]\nk=secret\n");
}

TEST(IniFile, AFileThatIsNotTextIsNeitherReadNorRewritten) {
  TempDir dir;
  const std::string f = dir.file("cell.abf");
  // The length of 8 keeps the four NUL bytes, which a plain literal would lose. The valid section
  // behind them shows that the refusal rests on the file as a whole, not on a lack of keys.
  const std::string image = std::string("ABF \0\0\0\0", 8) + "[S]\nk=v\n";
  write_text(f, image);
  IniDocument doc;
  EXPECT_EQ(doc.load(f), FileReadStatus::NotText);
  // A load that is turned away leaves no keys in the document, even though k=v stands in the file.
  EXPECT_FALSE(doc.get("S", "k"));
  EXPECT_EQ(ini_read_string(f, "S", "k", "d"), "d");
  EXPECT_FALSE(ini_write_string(f, "S", "k", "w"));
  EXPECT_EQ(read_text(f), image);
}

}  // namespace
}  // namespace kymo
