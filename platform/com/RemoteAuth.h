#pragma once
// Proof of the shared key for remote peers: the server sends a fresh random challenge, the client
// answers with an HMAC-SHA-256 of it under a key derived from the shared key text. The key text
// itself never travels, and nothing here logs it.

#include "SysUtils.h"

#include <array>
#include <cstdint>

namespace RemoteAuth {

constexpr size_t NonceSize = 32;
constexpr size_t ProofSize = 32;
using TKey = std::array<uint8_t, 32>;
using TNonce = std::array<uint8_t, NonceSize>;
using TProof = std::array<uint8_t, ProofSize>;

TKey DeriveKey(const AnsiString& sharedKey);
TNonce NewChallenge();
TProof Prove(const TKey& key, const TNonce& challenge);
bool Verify(const TKey& key, const TNonce& challenge, const TProof& proof);   // constant time

} // namespace RemoteAuth
