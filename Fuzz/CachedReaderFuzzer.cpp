// Fuzzes the cached reader, through which every stored field of a data file is read: the input is
// a small script of reads, skips, alignments, seeks and element counts followed by the bytes of a
// memory block. Whatever the script asks, the reader must stay inside the block (the sanitizer
// watches), answer zeros for the read that goes out of bounds, and never hand out a count that
// does not fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"

namespace
{
struct Script
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Done() const { return at >= size; }
    uint32_t Next(uint32_t limit)
    {
        uint32_t value = 0;
        for (int i = 0; i < 3 && at < size; ++i)
            value = (value << 8) | data[at++];
        return limit == 0 ? 0 : value % limit;
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: how much of the input is script (the rest is the block).
    const size_t scriptSize = (static_cast<size_t>(data[0]) * (size - 1)) / 255;
    Script script {data + 1, scriptSize};
    const uint8_t* blockBytes = data + 1 + scriptSize;
    const size_t blockSize = size - 1 - scriptSize;

    dynamic_array<uint8_t> block(kMemDynamicArray);
    block.assign(blockBytes, blockBytes + blockSize);
    MemoryCacheReader cacher(block);

    CachedReader reader;
    const size_t rangeStart = script.Next(static_cast<uint32_t>(blockSize + 16));
    const size_t rangeSize = script.Next(static_cast<uint32_t>(blockSize + 16));
    reader.InitRead(cacher, rangeStart, rangeSize);

    uint8_t buffer[4096];
    for (int step = 0; step < 64 && !script.Done(); ++step)
    {
        switch (script.Next(5))
        {
        case 0:
        {
            const size_t length = script.Next(sizeof(buffer));
            const bool wasOutOfBounds = reader.IsOutOfBounds();
            std::memset(buffer, 0xA5, length);
            reader.Read(buffer, length);
            if (!wasOutOfBounds && reader.IsOutOfBounds())
            {
                // The read that goes out of bounds answers zeros, never stale or foreign bytes.
                for (size_t i = 0; i < length; ++i)
                    FuzzCheck(buffer[i] == 0);
            }
            break;
        }
        case 1:
            reader.Skip(script.Next(static_cast<uint32_t>(blockSize + 64)));
            break;
        case 2:
            reader.Align();
            break;
        case 3:
            reader.SetPosition(script.Next(static_cast<uint32_t>(blockSize + 64)));
            break;
        default:
        {
            int32_t count = -1;
            const size_t elementSize = 1 + script.Next(16);
            const size_t left = reader.GetBytesLeftInRange();
            if (reader.ReadCheckedCount(count, elementSize))
                FuzzCheck(count >= 0 && static_cast<size_t>(count) * elementSize <= left);
            else
                FuzzCheck(count == 0);
            break;
        }
        }
    }
    reader.End();
    return 0;
}
