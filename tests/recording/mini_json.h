// A tiny JSON reader for test reference files: objects, arrays, strings
// (with the common escapes), numbers, true, false, null. Throws
// std::runtime_error on malformed input.
//
//   kymo_test::Json doc = kymo_test::parse_json(text);
//   double f = doc["geometry"]["factorF32"][0].number;
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kymo_test {

// Turns JSON text into a tree of values that own their strings and children, to be looked up by
// key or index. The parser is recursive descent: it looks at the next character to choose a branch
// and calls itself for array items and object members, while one shared position moves forward
// through the text. A node's kind says which of its members holds the value; the others keep their
// defaults. The label helper works on a finished tree, deriving a channel's expected label from a
// reference's geometry.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // A missing key throws with its name in the message, so a reference lacking a field stops the
  // test; where a key may be absent, ask has() first. A node that is not an object has no fields
  // and throws here too.
  const Json& operator[](const std::string& key) const {
    auto it = fields.find(key);
    if (it == fields.end()) throw std::runtime_error("no key " + key);
    return it->second;
  }
  const Json& operator[](std::size_t i) const { return items.at(i); }
  bool has(const std::string& key) const { return fields.count(key) != 0; }
  // Numbers, strings, booleans and null give 0, because their fields stay empty.
  std::size_t size() const { return kind == Kind::Array ? items.size() : fields.size(); }
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}

  // Text left after the first value is an error, though white space may follow it.
  Json parse() {
    Json v = value();
    skip();
    if (i_ != s_.size()) fail("trailing text");
    return v;
  }

 private:
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("json: ") + what + " at " + std::to_string(i_));
  }
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // Skips white space even when c does not follow, so callers can probe for an optional comma or
  // closing bracket and carry on from the same place.
  bool eat(char c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!eat(c)) fail("unexpected character");
  }
  std::string string_body() {
    expect('"');
    std::string out;
    while (true) {
      if (i_ >= s_.size()) fail("unterminated string");
      char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) fail("bad escape");
      c = s_[i_++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) fail("bad escape");
          const unsigned code = std::stoul(s_.substr(i_, 4), nullptr, 16);
          i_ += 4;
          // UTF-8 by size of the code: 00B5 becomes the two bytes C2 B5, 20AC the three bytes E2
          // 82 AC.
          if (code < 0x80) {
            out += char(code);
          } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
          } else {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
          }
          break;
        }
        // An escaped quote, backslash or slash stands for itself.
        default: out += c;
      }
    }
  }
  Json value() {
    skip();
    if (i_ >= s_.size()) fail("unexpected end");
    Json v;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Json::Kind::Object;
      // The empty object is taken here because the loop below demands a key first; for the same
      // reason a comma before the closing brace throws.
      if (eat('}')) return v;
      do {
        skip();
        std::string key = string_body();
        expect(':');
        // When a key is repeated, the last value stays.
        v.fields[key] = value();
      } while (eat(','));
      expect('}');
    } else if (c == '[') {
      ++i_;
      v.kind = Json::Kind::Array;
      if (eat(']')) return v;
      do v.items.push_back(value());
      while (eat(','));
      expect(']');
    } else if (c == '"') {
      v.kind = Json::Kind::String;
      v.text = string_body();
    } else if (s_.compare(i_, 4, "true") == 0) {
      v.kind = Json::Kind::Bool;
      v.boolean = true;
      i_ += 4;
    } else if (s_.compare(i_, 5, "false") == 0) {
      v.kind = Json::Kind::Bool;
      i_ += 5;
    } else if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
    } else if (s_.compare(i_, 3, "NaN") == 0) {
      v.kind = Json::Kind::Number;
      v.number = std::nan("");
      i_ += 3;
    } else {
      const char* begin = s_.c_str() + i_;
      char* end = nullptr;
      v.kind = Json::Kind::Number;
      v.number = std::strtod(begin, &end);
      // strtod moves end past what it could read; no movement means that no value starts here.
      if (end == begin) fail("bad value");
      i_ += std::size_t(end - begin);
    }
    return v;
  }

  // Held by reference, so the text must outlive the parser; in parse_json it does.
  const std::string& s_;
  std::size_t i_ = 0;
};

inline Json parse_json(const std::string& text) { return JsonParser(text).parse(); }

// The label our reader gives sampling position i of a reference geometry:
// its cut label ("IN (pA)"), or, where two positions' cut labels are equal,
// the whole name as stored with the cut unit ("IN 0 (pA)").
// References without stored names give the name as our header holds it
// (`headerName`), which must begin with the reference's cut name.
inline std::string expected_label(const Json& geometry, std::size_t i, const std::string& headerName = {}) {
  const Json& labels = geometry["labels"];
  const std::string& cut = labels[i].text;
  std::size_t same = 0;
  // The label counts itself, so a total of 1 means that it is unique.
  for (const Json& l : labels.items) same += l.text == cut ? 1 : 0;
  if (same < 2) return cut;
  std::string name = geometry.has("names") ? geometry["names"][i].text : headerName.substr(0, headerName.find('\0'));
  if (!geometry.has("names") && name.find_first_not_of(' ') != std::string::npos &&
      name.substr(name.find_first_not_of(' ')).rfind(cut.substr(0, cut.rfind(" (")), 0) != 0)
    return "(header name " + name + " does not begin with " + cut + ")";
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  // The search runs from the end, so that a parenthesis within the name is not taken for the unit.
  return name + cut.substr(cut.rfind(" ("));
}

}  // namespace kymo_test
