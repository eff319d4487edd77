// SHA-256 through libcrypto's EVP interface, which picks the processor's
// SHA or vector instructions at run time.
#include <openssl/evp.h>

#include "sha256.h"

namespace quillbyte {

// State keeps the libcrypto context out of the header. Failed records any failed step, so Update
// skips its work and Finish reports the failure.
struct Sha256::State {
  EVP_MD_CTX* Context = nullptr;
  bool Failed = false;
};

Sha256::Sha256() : state_(new State) {}

Sha256::~Sha256() {
  if (state_->Context != nullptr) EVP_MD_CTX_free(state_->Context);
  delete state_;
}

bool Sha256::Start(std::string& error) {
  // The context is made once and reused: a later Start only reinitialises it, and the destructor
  // frees it.
  if (state_->Context == nullptr) state_->Context = EVP_MD_CTX_new();
  state_->Failed =
      state_->Context == nullptr || EVP_DigestInit_ex(state_->Context, EVP_sha256(), nullptr) != 1;
  if (state_->Failed) error = "cannot compute SHA-256: libcrypto refused to start a digest";
  return !state_->Failed;
}

void Sha256::Update(const void* data, size_t size) {
  // After a failure, further bytes are dropped. Empty pieces never reach libcrypto.
  if (state_->Failed || size == 0) return;
  if (EVP_DigestUpdate(state_->Context, data, size) != 1) state_->Failed = true;
}

bool Sha256::Finish(Sha256Digest& digest, std::string& error) {
  unsigned int length = 0;
  if (state_->Failed || EVP_DigestFinal_ex(state_->Context, digest.data(), &length) != 1 ||
      length != kSha256Size) {
    state_->Failed = true;
    error = "cannot compute SHA-256: libcrypto failed";
    return false;
  }
  return true;
}

}  // namespace quillbyte
