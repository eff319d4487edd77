// SHA-256 through Windows' CNG, which every supported Windows has.
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include "sha256.h"

namespace quillbyte {

namespace {

// An NTSTATUS with its high bit set is an error; zero and positive codes count as success.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// The message names the failing call and its status as eight upper-case hex digits, such as
// "BCryptCreateHash failed with status 0x12345678".
std::string Failure(const char* step, NTSTATUS status) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
  return std::string("cannot compute SHA-256: ") + step + " failed with status " + code;
}

}  // namespace

// Algorithm is opened once and kept for later digests, and Hash lives from Start to Finish.
// FailedStep names the first call that failed, and Status holds that call's code for Finish to
// report.
struct Sha256::State {
  BCRYPT_ALG_HANDLE Algorithm = nullptr;
  BCRYPT_HASH_HANDLE Hash = nullptr;
  NTSTATUS Status = 0;
  const char* FailedStep = nullptr;
};

Sha256::Sha256() : state_(new State) {}

Sha256::~Sha256() {
  if (state_->Hash != nullptr) BCryptDestroyHash(state_->Hash);
  if (state_->Algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->Algorithm, 0);
  delete state_;
}

bool Sha256::Start(std::string& error) {
  // A Start with no Finish before it discards the unfinished hash before making a new one.
  if (state_->Hash != nullptr) {
    BCryptDestroyHash(state_->Hash);
    state_->Hash = nullptr;
  }
  // Clearing the step lets a Start after a failed digest begin afresh.
  state_->FailedStep = nullptr;
  if (state_->Algorithm == nullptr) {
    const NTSTATUS status =
        BCryptOpenAlgorithmProvider(&state_->Algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!Succeeded(status)) {
      state_->Algorithm = nullptr;
      state_->FailedStep = "BCryptOpenAlgorithmProvider";
      error = Failure(state_->FailedStep, status);
      return false;
    }
  }
  // No object buffer: the system keeps the hash's state itself.
  const NTSTATUS status =
      BCryptCreateHash(state_->Algorithm, &state_->Hash, nullptr, 0, nullptr, 0, 0);
  if (!Succeeded(status)) {
    state_->Hash = nullptr;
    state_->FailedStep = "BCryptCreateHash";
    error = Failure(state_->FailedStep, status);
    return false;
  }
  return true;
}

void Sha256::Update(const void* data, size_t size) {
  const unsigned char* next = static_cast<const unsigned char*>(data);
  // Does nothing once a call has failed, or when Start made no hash.
  while (state_->FailedStep == nullptr && state_->Hash != nullptr && size > 0) {
    // The call takes a 32-bit length.
    const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    const NTSTATUS status = BCryptHashData(state_->Hash, const_cast<PUCHAR>(next), piece, 0);
    if (!Succeeded(status)) {
      state_->Status = status;
      state_->FailedStep = "BCryptHashData";
    }
    next += piece;
    size -= piece;
  }
}

bool Sha256::Finish(Sha256Digest& digest, std::string& error) {
  if (state_->Hash == nullptr) {
    error = "cannot compute SHA-256: no digest was started";
    return false;
  }
  // The hash is finished only when every Update succeeded; otherwise Finish reports the earlier
  // step and its status.
  if (state_->FailedStep == nullptr) {
    const NTSTATUS status = BCryptFinishHash(state_->Hash, digest.data(), kSha256Size, 0);
    if (!Succeeded(status)) {
      state_->Status = status;
      state_->FailedStep = "BCryptFinishHash";
    }
  }
  // The hash is destroyed whether or not it succeeded, so each digest needs a new Start. A second
  // Finish gets the "no digest was started" error.
  BCryptDestroyHash(state_->Hash);
  state_->Hash = nullptr;
  if (state_->FailedStep != nullptr) {
    error = Failure(state_->FailedStep, state_->Status);
    return false;
  }
  return true;
}

}  // namespace quillbyte
