#pragma once
// The compressed unsigned numbers of managed-module metadata blobs (signatures): one byte below
// 0x80, two bytes under 10xxxxxx, four bytes under 110xxxxx, big-endian. Shared by the module
// check, which reports each fault, and the class-load check, which only needs to know.

#include <cstdint>

enum class CompressedNumberRead
{
    kOK,
    // The blob ends before the number does.
    kPastEnd,
    // The first byte starts no valid form (111xxxxx).
    kMalformed
};

// Reads one number at at (advanced past it on success), never past end.
inline CompressedNumberRead ReadCompressedNumber(const uint8_t*& at, const uint8_t* end, uint32_t& value)
{
    if (at >= end)
        return CompressedNumberRead::kPastEnd;
    const uint8_t first = *at++;
    if ((first & 0x80) == 0)
    {
        value = first;
        return CompressedNumberRead::kOK;
    }
    const int extra = (first & 0xC0) == 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 3 : -1;
    if (extra < 0)
        return CompressedNumberRead::kMalformed;
    if (end - at < extra)
        return CompressedNumberRead::kPastEnd;
    value = first & (extra == 1 ? 0x3Fu : 0x1Fu);
    for (int i = 0; i < extra; ++i)
        value = (value << 8) | *at++;
    return CompressedNumberRead::kOK;
}
