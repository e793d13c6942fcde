#pragma once
// Message digests. SHA-1 (FIPS 180-4): incremental, so a caller can digest data as it arrives.
// SHA-1 is no longer collision resistant; it serves here to give stable names to cached data, not
// to authenticate it.

#include <cstddef>
#include <cstdint>

inline constexpr size_t kSHA1DigestSize = 20;

struct SHA1Context
{
    uint32_t state[5];
    uint64_t length;        // bytes taken so far
    uint8_t buffer[64];     // the unfinished block
    uint32_t bufferedBytes; // bytes waiting in buffer
};

void SHA1Init(SHA1Context& context);
void SHA1Update(SHA1Context& context, const void* data, size_t size);
// Pads, writes the 20-byte digest and leaves the context in need of SHA1Init before reuse.
void SHA1Final(SHA1Context& context, uint8_t digest[kSHA1DigestSize]);

// The digest of one buffer.
void ComputeSHA1(const void* data, size_t size, uint8_t digest[kSHA1DigestSize]);

// MD5 (RFC 1321), through OpenSSL's libcrypto. MD5 is broken for collisions; it serves to make
// identifiers and checksums that other systems expect, never to authenticate.
inline constexpr size_t kMD5DigestSize = 16;
// The digest of one buffer; false only when libcrypto fails.
bool ComputeMD5(const void* data, size_t size, uint8_t digest[kMD5DigestSize]);
