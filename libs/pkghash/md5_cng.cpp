/*
 * Implements Md5 on the Windows CNG API. New opens one process-wide MD5 provider on first use and
 * creates a hash object for each instance, which State owns and destroys. Update feeds bytes into
 * that object. Clone duplicates the running hash so a digest can be taken midway. Hex finishes the
 * hash into 16 bytes and formats them with HexDigest.
 */
#include <windows.h>
#include <bcrypt.h>

#include "pkghash/md5.h"

namespace pkghash {

struct Md5::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    // Only a created hash is destroyed; a State whose BCryptCreateHash failed still holds nullptr.
    if (hash) BCryptDestroyHash(hash);
  }
};

Md5::Md5(std::unique_ptr<State> s) : s_(std::move(s)) {}
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;
Md5::~Md5() = default;

tx::Result<Md5> Md5::New() {
  // One algorithm provider for the whole program; providers may be shared by threads.
  static const BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    // A failed open leaves the handle null, and because the static is initialised only once, every
    // later New fails too.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_MD5_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  auto s = std::make_unique<State>();
  if (!alg || !BCRYPT_SUCCESS(BCryptCreateHash(alg, &s->hash, nullptr, 0, nullptr, 0, 0))) {
    return tx::Fail("md5: cannot initialise digest");
  }
  return Md5(std::move(s));
}

tx::Result<Md5> Md5::Clone() const {
  auto s = std::make_unique<State>();
  if (!BCRYPT_SUCCESS(BCryptDuplicateHash(s_->hash, &s->hash, nullptr, 0, 0))) {
    return tx::Fail("md5: cannot copy digest");
  }
  return Md5(std::move(s));
}

void Md5::Update(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    // BCryptHashData takes a ULONG count, so a size_t length goes in slices of at most 1 GiB (1 <<
    // 30); a 3 GiB buffer takes three calls.
    const ULONG chunk = static_cast<ULONG>(n > (1u << 30) ? (1u << 30) : n);
    BCryptHashData(s_->hash, const_cast<PUCHAR>(p), chunk, 0);
    p += chunk;
    n -= chunk;
  }
}

tx::Result<std::string> Md5::Hex() {
  unsigned char md[16];
  if (!BCRYPT_SUCCESS(BCryptFinishHash(s_->hash, md, sizeof md, 0))) return tx::Fail("md5: cannot finish digest");
  return HexDigest(md, sizeof md);
}

}  // namespace pkghash
