#pragma once
// Globally unique identifiers: 16 bytes, read as four 32-bit words, with a 32-digit text form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct OrvelGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool IsZero() const { return (data[0] | data[1] | data[2] | data[3]) == 0; }
    friend bool operator==(const OrvelGUID& a, const OrvelGUID& b)
    {
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
    }
    friend bool operator!=(const OrvelGUID& a, const OrvelGUID& b) { return !(a == b); }
};

// A new random (version 4, RFC 4122 variant) identifier from the kernel's random source. When no
// random source answers, an error is reported and the identifier is built from the clock, the
// process id and a counter: still unique within the process and never all zeros.
OrvelGUID GenerateGUID();

// The source GenerateGUID draws from: fills count bytes and returns true, or returns false.
using GUIDRandomSource = bool (*)(void* bytes, size_t count);
OrvelGUID GenerateGUIDFromSource(GUIDRandomSource source);

// 32 lower-case hexadecimal digits: eight per word in word order, each word's least significant
// nibble first (the words 0x12345678, 0, 0, 0xF give "87654321" ... "f0000000").
std::string GUIDToString(const OrvelGUID& guid);
// The inverse of GUIDToString; digits of either case. Returns false, leaving out unchanged, for
// anything but exactly 32 hexadecimal digits.
bool StringToGUID(std::string_view text, OrvelGUID& out);
