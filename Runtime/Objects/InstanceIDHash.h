#pragma once
// InstanceIDHash: the bucket hash of maps keyed by instance id, Robert Jenkins' 32-bit integer mix.
// Instance ids are even and dense, and a table with a power-of-two bucket count would otherwise
// leave every odd bucket unused. The object root's id map and the unused-asset collector's maps
// use it.

#include <cstddef>
#include <cstdint>

struct InstanceIDHash
{
    size_t operator()(int key) const
    {
        uint32_t a = static_cast<uint32_t>(key);
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};
