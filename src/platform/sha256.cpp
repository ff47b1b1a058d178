// SHA-256 (FIPS 180-4), see sha256.h.
#include "platform/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The target attribute and __builtin_cpu_supports used below are GCC and Clang features, so other
// compilers build just the portable loop.
#define KYMO_SHA_NI 1
#endif

namespace kymo {

namespace {

// One constant per round, in round order: the portable loop adds one at a time, the SHA version
// loads four together from kRound + 4 * r.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must be 1 to 31; with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds `blocks` whole blocks of 64 bytes from `p` into the eight state words at `h`, which carry
// over from block to block. It does no padding; finish() supplies that.
void compress_portable(std::uint32_t* h, const std::uint8_t* p, std::size_t blocks) {
  for (; blocks > 0; --blocks, p += 64) {
    std::uint32_t w[64];
    // Words are read most significant byte first whatever the host's order: bytes 61 62 63 80
    // become 0x61626380.
    for (int i = 0; i < 16; ++i)
      w[i] = (std::uint32_t{p[4 * i]} << 24) | (std::uint32_t{p[4 * i + 1]} << 16) |
             (std::uint32_t{p[4 * i + 2]} << 8) | std::uint32_t{p[4 * i + 3]};
    // Each later word mixes four earlier ones, so they must be made in order: w[16] comes from
    // w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    // The eight values move along one place per round, and just `a` and `e` get new content. The
    // assignments run from `k` back to `a` so that each value is copied before it is overwritten.
    // `k` is the eighth value, as `h` already names the state.
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 =
          k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
}

#ifdef KYMO_SHA_NI
// The same rounds with the SHA extensions: four rounds per pair of
// sha256rnds2, the message schedule from sha256msg1/msg2.
__attribute__((target("sha,sse4.1"))) void compress_sha_ni(std::uint32_t* h, const std::uint8_t* p,
                                                          std::size_t blocks) {
  // Shuffle mask that reverses the bytes within each 32-bit word, doing the big-endian read of the
  // portable loop four words at a time.
  const __m128i kSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // sha256rnds2 wants the state as ABEF and CDGH, not in the order of `h`, so it is rearranged
  // once here and put back after the last block.
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);          // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);    // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH

  for (; blocks > 0; --blocks, p += 64) {
    const __m128i save0 = state0, save1 = state1;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), kSwap);
    // Sixteen turns of four rounds make the 64. `m` is a ring holding the latest 16 schedule
    // words: turn r uses m[r & 3], and from turn 4 on first overwrites the oldest four with w[4r]
    // to w[4r + 3].
    for (int r = 0; r < 16; ++r) {
      __m128i& cur = m[r & 3];
      if (r >= 4) {
        // w[16..] from the four words before: msg1 on the oldest, the
        // shifted-in seventh-before words, then msg2 with the newest.
        __m128i& prev = m[(r + 3) & 3];
        // Picks the words seven places back: at r = 4 this is w[9] to w[12], needed for w[16] to
        // w[19].
        __m128i t = _mm_alignr_epi8(prev, m[(r + 2) & 3], 4);
        cur = _mm_add_epi32(_mm_sha256msg1_epu32(cur, m[(r + 1) & 3]), t);
        cur = _mm_sha256msg2_epu32(cur, prev);
      }
      __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * r)));
      // Two rounds use the low two words of `msg`. The result is the new ABEF, while the old ABEF
      // serves as the new CDGH, so state0 and state1 trade roles; the second call, fed the high
      // two words, trades them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    }
    state0 = _mm_add_epi32(state0, save0);
    state1 = _mm_add_epi32(state1, save1);
  }

  // Undoes the rearrangement made on entry, so that `h` again holds the words in the order the
  // portable loop uses and either version can continue from it.
  tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);    // ABEF
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), state1);
}

// The processor is asked once, on the first call; later calls reuse the answer.
bool has_sha_ni() {
  static const bool has = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

void compress(std::uint32_t* h, const std::uint8_t* p, std::size_t blocks) {
#ifdef KYMO_SHA_NI
  if (has_sha_ni()) return compress_sha_ni(h, p, blocks);
#endif
  compress_portable(h, p, blocks);
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Accepts pieces of any size. It tops up a partly filled block first, then compresses whole blocks
// straight from the caller's memory, and keeps the rest in block_. On return used_ is below 64.
// With 60 bytes waiting, a piece of 10 gives 4 to complete the block and leaves 6.
void Sha256::update(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  length_ += size;
  if (used_ > 0) {
    const std::size_t take = std::min(size, 64 - used_);
    std::memcpy(block_.data() + used_, p, take);
    used_ += take;
    p += take;
    size -= take;
    // The piece is used up here and `size` is 0; going on would set used_ to 0 and lose the
    // waiting bytes.
    if (used_ < 64) return;
    compress(state_.data(), block_.data(), 1);
    used_ = 0;
  }
  if (size >= 64) {
    compress(state_.data(), p, size / 64);
    p += size / 64 * 64;
    size %= 64;
  }
  std::memcpy(block_.data(), p, size);
  used_ = size;
}

std::array<std::uint8_t, 32> Sha256::finish() {
  // Taken before the padding, because update() counts the padding bytes in length_ too.
  const std::uint64_t bits = length_ * 8;
  const std::uint8_t one = 0x80;
  update(&one, 1);
  const std::uint8_t zero[64] = {};
  // Zeros up to byte 56 leave room for the 8-byte length. A 3-byte message has used_ = 4 after the
  // marker and gets 52 zeros; a 60-byte one has 61, too far along, and gets 59, which run into a
  // second block.
  update(zero, (used_ <= 56 ? 56 - used_ : 120 - used_));
  std::uint8_t len[8];
  // The length goes in most significant byte first and fills the block exactly, so this update()
  // compresses the last block.
  for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(len, 8);
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
  return out;
}

// Calls finish(), so it too spends the object: call one or the other, once.
std::string Sha256::hex() {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : finish()) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::optional<std::string> sha256_file(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  Sha256 h;
  // One buffer per thread for every file: a thousand small recordings cost
  // no allocation and no fresh pages each.
  thread_local std::vector<std::uint8_t> buf(std::size_t{1} << 18);
  for (;;) {
    // A short read is fine, as update() takes any size; just 0 means the end. A folder may open
    // but then fails here.
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // The text is made before close(), which may change errno.
      if (error) *error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    h.update(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return h.hex();
}

}  // namespace kymo
