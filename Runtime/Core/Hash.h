#pragma once
// The engine's two non-cryptographic hashes: MurmurHash2A (32-bit; names) and MurmurHash64A
// (64-bit; hash-keyed caches). Both give the published algorithms' values on any platform: input
// words are read little-endian byte by byte, so neither alignment nor host byte order matters.

#include <cstddef>
#include <cstdint>

uint32_t MurmurHash2A(const void* data, size_t length, uint32_t seed);
uint64_t MurmurHash64(const void* data, size_t length, uint64_t seed);
