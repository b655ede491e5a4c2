/*
 * Derives a 32-byte key by hashing the shared key text with a fixed salt used as the hash key. It
 * makes random 32-byte challenges, and proves or checks one with an HMAC-SHA-256 over a fixed
 * context text followed by the challenge. Every public function calls Init first, so the library
 * is ready whichever is called first.
 */
#include "RemoteAuth.h"

#include <sodium.h>

namespace RemoteAuth {

namespace {

void Init()
{
    // sodium_init returns a positive value when it is already initialised, so repeated calls pass;
    // only a negative result throws.
    if (sodium_init() < 0) throw Exception("The crypto library cannot be initialised");
}

constexpr char Context[] = "zorvane-remote-proof-1";

} // namespace

TKey DeriveKey(const AnsiString& sharedKey)
{
    Init();
    TKey key;
    static const unsigned char salt[] = "zorvane-remote-key-1";
    crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(sharedKey.data()),
                       sharedKey.size(), salt, sizeof salt - 1);
    return key;
}

TNonce NewChallenge()
{
    Init();
    TNonce n;
    randombytes_buf(n.data(), n.size());
    return n;
}

namespace {

void Mac(const TKey& key, const TNonce& challenge, unsigned char* out)
{
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, key.data(), key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(Context), sizeof Context - 1);
    crypto_auth_hmacsha256_update(&st, challenge.data(), challenge.size());
    crypto_auth_hmacsha256_final(&st, out);
}

} // namespace

TProof Prove(const TKey& key, const TNonce& challenge)
{
    Init();
    TProof p;
    Mac(key, challenge, p.data());
    return p;
}

bool Verify(const TKey& key, const TNonce& challenge, const TProof& proof)
{
    Init();
    unsigned char expected[crypto_auth_hmacsha256_BYTES];
    Mac(key, challenge, expected);
    // ProofSize equals the 32 bytes of an HMAC-SHA-256, so the whole MAC is compared.
    return sodium_memcmp(expected, proof.data(), ProofSize) == 0;
}

} // namespace RemoteAuth
