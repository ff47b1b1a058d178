// SHA-256 against the published test vectors, whole and fed in pieces that
// cross the 64-byte blocks at every offset, and a file against sha256sum.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Hashes the text in a single update, which makes it the reference for the piecewise test.
std::string digest(const std::string& text) {
  kymo::Sha256 h;
  h.update(text.data(), text.size());
  return h.hex();
}

struct Vector {
  std::string message;
  const char* hex;
};

TEST(Sha256, PublishedVectors) {
  // The lengths reach different padding paths: 56 bytes plus the marker and the 8-byte length
  // exceed one block of 64, 112 bytes still fit two, and 1000000 is exactly 15625 blocks, so the
  // padding gets a block of its own.
  const Vector cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& c : cases) EXPECT_EQ(digest(c.message), c.hex) << c.message.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string data(1000, '\0');
  // The bytes repeat only after 256, so neighbouring blocks differ and a block lost or taken twice
  // changes the digest.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  const std::string whole = digest(data);
  // Cut 0 starts with an empty update, 64 fills a block exactly, and at 62 the three-byte piece
  // covers bytes 62 to 64, across the block edge.
  for (std::size_t cut = 0; cut <= 130; ++cut) {
    kymo::Sha256 h;
    h.update(data.data(), cut);
    h.update(data.data() + cut, 3);
    h.update(data.data() + cut + 3, data.size() - cut - 3);
    ASSERT_EQ(h.hex(), whole) << "cut at " << cut;
  }
}

TEST(Sha256, FileMatchesSha256sum) {
  const auto path = std::filesystem::temp_directory_path() / ("kymo_sha_" + std::to_string(::getpid()));
  {
    // The inner scope closes the stream before sha256sum runs; otherwise the buffered tail would
    // be missing from the file.
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 3'000'000; ++i) out.put(static_cast<char>((i * 2654435761u) >> 24));
  }
  const std::string cmd = "sha256sum '" + path.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  // 64 hex digits and a terminator; the file name that follows them is not read.
  char buf[65] = {};
  ASSERT_EQ(std::fread(buf, 1, 64, p), 64u);
  ::pclose(p);
  // A failed read becomes an empty string, which shows as a mismatch instead of an exception.
  EXPECT_EQ(kymo::sha256_file(path.string()).value_or(""), std::string(buf));
  std::string why;
  EXPECT_FALSE(kymo::sha256_file(path.string() + ".missing", &why).has_value());
  EXPECT_FALSE(why.empty());
  std::filesystem::remove(path);
}

}  // namespace
