// SHA-256 digests of byte streams and files, for the sidecars that tie a
// result to the exact recordings it came from. The processor's SHA
// instructions are used where it has them (about 2 GB/s); elsewhere a
// portable loop gives the same digest.
//
//   kymo::Sha256 h;
//   h.update(bytes.data(), bytes.size());
//   std::string hex = h.hex();             // 64 lowercase hex digits
//   std::string why;
//   std::optional<std::string> d = kymo::sha256_file("cell.abf", &why);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kymo {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  // The digest of everything given; the object is spent afterwards.
  std::array<std::uint8_t, 32> finish();
  std::string hex();

 private:
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

// The digest of a whole file as 64 hex digits, read in large blocks; empty
// with `error` when the file cannot be read.
std::optional<std::string> sha256_file(const std::string& path, std::string* error = nullptr);

}  // namespace kymo
