#pragma once
// zlib's crc32 of a text, the tests' oracle for name ids and path hashes.

#include <zlib.h>

#include <cstdint>
#include <string_view>

inline uint32_t ZlibCrc32(std::string_view text)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}
