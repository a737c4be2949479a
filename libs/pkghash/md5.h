// An MD5 digest fed in pieces: OpenSSL's EVP on Linux, the CNG API (bcrypt) on Windows.
// One Md5 serves one thread; Hex may be called once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/error.h"

namespace pkghash {

class Md5 {
 public:
  // Fails when the system's digest cannot be set up.
  static tx::Result<Md5> New();
  Md5(Md5&&) noexcept;
  Md5& operator=(Md5&&) noexcept;
  ~Md5();

  void Update(const void* data, size_t n);
  // An independent copy of the state so far (to read a digest midway and go on).
  tx::Result<Md5> Clone() const;
  // The digest as 32 lower-case hex digits.
  tx::Result<std::string> Hex();

 private:
  struct State;
  explicit Md5(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// 32 lower-case hex digits of 16 digest bytes.
std::string HexDigest(const unsigned char* md, size_t n);

}  // namespace pkghash
