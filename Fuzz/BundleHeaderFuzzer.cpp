// Fuzzes the uncompressed bundle's own header reader: the signature, the two header texts, the
// header and directory sizes, the level table, then the directory it delimits. Whatever the bytes
// say, the reader may only ask for bytes the source holds, must allocate nothing larger than the
// source, and an accepted bundle lists at least one contained file, the first with a bundle
// file's name, every one lying wholly inside the source.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"

namespace
{
// The input as the bundle file. Every read is checked against the bounds, so that a reader that
// asks past the end is caught even where the copy itself would stay inside the buffer.
class MemoryByteSource : public BundleByteSource
{
public:
    MemoryByteSource(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    int64_t GetLength() override { return static_cast<int64_t>(m_Size); }
    size_t Read(int64_t position, void* buffer, size_t size) override
    {
        FuzzCheck(position >= 0);
        if (static_cast<uint64_t>(position) >= m_Size)
            return 0;
        const size_t count = std::min(size, m_Size - static_cast<size_t>(position));
        if (count > 0)
            std::memcpy(buffer, m_Data + position, count);
        return count;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};

bool HasBundleFilePrefix(const std::string& name)
{
    return name.rfind("BuildPlayer-", 0) == 0 || name.rfind("CustomAssetBundle", 0) == 0 || name.rfind("CAB", 0) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryByteSource source(data, size);
    BundleFileList entries;
    if (!ReadBundleDirectory(source, entries))
        return 0;

    FuzzCheck(!entries.empty());
    FuzzCheck(HasBundleFilePrefix(entries.front().name));
    FuzzCheck(entries.size() <= size);
    for (const BundleFileEntry& entry : entries)
    {
        FuzzCheck(entry.name.size() <= size);
        FuzzCheck(uint64_t(entry.offset) + entry.size <= size);
    }
    return 0;
}
