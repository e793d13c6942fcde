#pragma once
// Name ids of the animator runtime and the fixed table of the ids of 103 evaluation quantities.
//
// A name id is the standard CRC-32 (reflected polynomial 0xEDB88320, initial value and final
// complement all ones) of the name's bytes without the terminating zero, computed through one
// shared 256-entry table. The named-constant table is built on its first use behind a one-time
// guard (concurrent first callers wait for it) and never changes afterwards.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvok
{
// The CRC-32 of length bytes; CRC32Update continues an earlier value (crc of the bytes so far).
uint32_t CRC32(const void* data, size_t length);
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length);
inline uint32_t CRC32(std::string_view text) { return CRC32(text.data(), text.size()); }

struct NamedConstantID
{
    uint32_t id;
    const char* name;
};

inline constexpr int kNamedConstantCount = 103;
// Index of "GravityWeight", the entry the animation-set bindings look up.
inline constexpr int kGravityWeightNamedConstant = 43;

// The first of the 103 records; builds the table on the first call.
const NamedConstantID* GetNamedConstantTable();
// The id of record index (below kNamedConstantCount; not checked).
uint32_t GetNamedConstantID(int index);
} // namespace tarvok
