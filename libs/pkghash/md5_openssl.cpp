/*
 * Implements Md5 with OpenSSL's EVP interface, where State owns an EVP_MD_CTX and frees it on
 * destruction. New initialises the context for MD5, and Clone copies the running context so a
 * digest can be read without ending the original. Hex finalises into a buffer sized for any digest
 * and formats the length OpenSSL reports, 16 bytes for MD5.
 */
#include <openssl/evp.h>

#include "pkghash/md5.h"

namespace pkghash {

struct Md5::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5(std::unique_ptr<State> s) : s_(std::move(s)) {}
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;
Md5::~Md5() = default;

tx::Result<Md5> Md5::New() {
  auto s = std::make_unique<State>();
  s->ctx = EVP_MD_CTX_new();
  if (!s->ctx || EVP_DigestInit_ex(s->ctx, EVP_md5(), nullptr) != 1) return tx::Fail("md5: cannot initialise digest");
  return Md5(std::move(s));
}

tx::Result<Md5> Md5::Clone() const {
  auto s = std::make_unique<State>();
  s->ctx = EVP_MD_CTX_new();
  // The new context is allocated before the copy; when the copy fails, State's destructor frees
  // it.
  if (!s->ctx || EVP_MD_CTX_copy_ex(s->ctx, s_->ctx) != 1) return tx::Fail("md5: cannot copy digest");
  return Md5(std::move(s));
}

void Md5::Update(const void* data, size_t n) { EVP_DigestUpdate(s_->ctx, data, n); }

tx::Result<std::string> Md5::Hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (EVP_DigestFinal_ex(s_->ctx, md, &mdLen) != 1) return tx::Fail("md5: cannot finish digest");
  return HexDigest(md, mdLen);
}

}  // namespace pkghash
