#include "Runtime/Serialization/SerializedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RegularFileReader.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/FileCacherRead.h"
#include "Runtime/Serialization/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace
{
constexpr uint32_t kAllHideFlags = 0xF;
// An older class id (and type id) that files still carry for the class now stored as 1011.
constexpr int32_t kRenamedClassID = 1012;
constexpr int32_t kRenamedClassIDTarget = 1011;

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Which messages a failed parse has already given: a corrupt block gets the generic corrupted-file
// report from the caller, the others have reported their own reason.
enum class ParseResult
{
    kOk,
    kCorrupted,
    kReported,
};

constexpr const char* kTypeNameConversionTable[][2] = {
    {"PPtr<TransformComponent>", "PPtr<Transform>"},
    {"PPtr<FileTexture>", "PPtr<Texture2D>"},
    {"PPtr<FileTexture>", "PPtr<Texture>"},
    {"PPtr<Animation>", "PPtr<AnimationClip>"},
    {"PPtr<GOComponent>", "PPtr<Component>"},
    {"PPtr<Script>", "PPtr<TextAsset>"},
    {"UniqueIdentifier", "GUID"},
    {"Vector3f", "Vector2f"},
    {"Vector3f", "Vector4f"},
    {"vector_set", "set"},
    {"vector_map", "map"},
    {"map", "vector"},
    {"set", "vector"},
    {"list", "vector"},
    {"deque", "vector"},
    {"dynamic_array", "vector"},
    {"TypelessData", "dynamic_array"},
    {"tricky_vector", "vector"},
    {"PPtr<DataTemplate>", "PPtr<Prefab>"},
    {"PPtr<EditorExtension>", "PPtr<Object>"},
    {"GUIStyle", "vector"},
    {"Generic Mono", "GUIStyle"},
    {"Generic Mono", "RectOffset"},
    {"Generic Mono", "GUIStyleState"},
    {"PPtr<$Texture2D>", "PPtr<Texture2D>"},
    {"PPtr<$Font>", "PPtr<Font>"},
    {"PPtr<AvatarBodyMask>", "PPtr<AvatarMask>"},
    {"PPtr<AnimationSet>", "PPtr<AnimatorOverrideController>"},
    {"AvatarSkeletonMaskElement", "TransformMaskElement"},
    {"HumanLayerConstant", "LayerConstant"},
    {"PPtr<AnimatorController>", "PPtr<RuntimeAnimatorController>"},
};
} // namespace

// Reads the metadata block from memory in one byte order. Every read is bounded by the block: a
// field that would cross its end fails, and the reader stays at the end. Strings end at a zero byte
// or at the end of the block.
class SerializedFile::MetadataReader
{
public:
    MetadataReader(const uint8_t* data, size_t size, bool swap) : m_Cursor(data), m_End(data + size), m_Swap(swap) {}

    size_t BytesLeft() const { return static_cast<size_t>(m_End - m_Cursor); }

    bool Read32(int32_t& value)
    {
        uint32_t word = 0;
        if (!ReadRaw(&word, 4))
            return false;
        if (m_Swap)
            word = __builtin_bswap32(word);
        value = static_cast<int32_t>(word);
        return true;
    }
    bool Read16(int16_t& value)
    {
        uint16_t half = 0;
        if (!ReadRaw(&half, 2))
            return false;
        if (m_Swap)
            half = __builtin_bswap16(half);
        value = static_cast<int16_t>(half);
        return true;
    }
    void ReadString(std::string& text)
    {
        const uint8_t* terminator = static_cast<const uint8_t*>(std::memchr(m_Cursor, 0, BytesLeft()));
        const uint8_t* stop = terminator != nullptr ? terminator : m_End;
        text.assign(reinterpret_cast<const char*>(m_Cursor), static_cast<size_t>(stop - m_Cursor));
        m_Cursor = terminator != nullptr ? terminator + 1 : m_End;
    }
    void SkipString()
    {
        const uint8_t* terminator = static_cast<const uint8_t*>(std::memchr(m_Cursor, 0, BytesLeft()));
        m_Cursor = terminator != nullptr ? terminator + 1 : m_End;
    }

private:
    bool ReadRaw(void* destination, size_t size)
    {
        if (BytesLeft() < size)
        {
            m_Cursor = m_End;
            return false;
        }
        std::memcpy(destination, m_Cursor, size);
        m_Cursor += size;
        return true;
    }

    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swap;
};

SerializedFile::SerializedFile() : m_Objects(kMemSerialization), m_ExternalBlocks(kMemDynamicArray) {}

SerializedFile::~SerializedFile()
{
    ORVEL_DELETE(m_Cacher, kMemFile);
    m_Cacher = nullptr;
    ReleaseExternals();
    m_Objects.clear();
    ReleaseResourceImages();
}

void SerializedFile::ReleaseResourceImages()
{
    for (ResourceImage*& image : m_ResourceImages)
    {
        ORVEL_DELETE(image, kMemResource);
        image = nullptr;
    }
}

ExternalReference& SerializedFile::ExternalAt(size_t index) const
{
    return m_ExternalBlocks[index / kExternalsPerBlock][index % kExternalsPerBlock];
}

void SerializedFile::ReleaseExternals()
{
    // Entries go from the end, and a block is freed with its last entry.
    while (m_ExternalCount > 0)
    {
        --m_ExternalCount;
        ExternalAt(m_ExternalCount).~ExternalReference();
        if (m_ExternalCount % kExternalsPerBlock == 0)
        {
            ORVEL_FREE(kMemSerialization, m_ExternalBlocks.back());
            m_ExternalBlocks.pop_back();
        }
    }
    m_ExternalBlocks.clear();
}

size_t SerializedFile::AddExternal(const ExternalReference& reference)
{
    if (m_ExternalCount == m_ExternalBlocks.size() * kExternalsPerBlock)
    {
        void* block = ORVEL_MALLOC(kMemSerialization, sizeof(ExternalReference) * kExternalsPerBlock);
        m_ExternalBlocks.push_back(static_cast<ExternalReference*>(block));
    }
    new (&ExternalAt(m_ExternalCount)) ExternalReference(reference);
    return ++m_ExternalCount;
}

const ExternalReference& SerializedFile::GetExternal(size_t index) const
{
    if (index >= m_ExternalCount)
    {
        // A caller bug; answer with an empty reference instead of reading outside the blocks.
        static const ExternalReference s_Empty;
        ORVEL_ERROR("SerializedFile::GetExternal: index %zu is outside the %zu externals of '%s'", index,
                    m_ExternalCount, GetPathName().c_str());
        return s_Empty;
    }
    return ExternalAt(index);
}

std::string SerializedFile::GetPathName() const
{
    if (m_IsMemoryStream)
        return m_OpenPath;
    return m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string();
}

ResourceImage* SerializedFile::GetResourceImage(int index) const
{
    return index >= 0 && index < kResourceImageCount ? m_ResourceImages[index] : nullptr;
}

void SerializedFile::ReportCorrupted() const
{
    ORVEL_ERROR("Failed to read file '%s' because it is corrupted.", GetPathName().c_str());
}

bool SerializedFile::OpenFromFile(std::string_view path, ResourceImage* const* resourceImages, size_t cacheBlockSize,
                                  int cacheBlockCount, uint32_t options, uint32_t readOffset)
{
    if (m_Opened)
    {
        // Adopt the images all the same, as promised, so that they are not lost.
        for (int i = 0; resourceImages != nullptr && i < kResourceImageCount; ++i)
            ORVEL_DELETE(resourceImages[i], kMemResource);
        ORVEL_ERROR("SerializedFile: '%s' is already open; '%.*s' was not opened", GetPathName().c_str(),
                    static_cast<int>(path.size()), path.data());
        return false;
    }
    m_Opened = true;
    m_ReadOffset = readOffset;
    // A file that is there but cannot be opened or read (no permission, a folder in its place, an
    // I/O error) is reported as what it is, with the system's reason, rather than as a corrupted file.
    const std::string unreadable = GetUnreadableFileReason(path);
    if (!unreadable.empty())
    {
        for (int i = 0; resourceImages != nullptr && i < kResourceImageCount; ++i)
            ORVEL_DELETE(resourceImages[i], kMemResource);
        ORVEL_ERROR("Failed to read file '%s': %s. Nothing of it is loaded.", MakeAbsolutePath(path).c_str(),
                    unreadable.c_str());
        return false;
    }
    m_Cacher = ORVEL_NEW(kMemFile, FileCacherRead)(path, cacheBlockSize, cacheBlockCount);
    // The cacher reports a file it cannot open; the header check then fails without repeating it.
    m_SourceMissing = !FileExists(m_Cacher->GetPathName());
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = resourceImages != nullptr ? resourceImages[i] : nullptr;
    return FinishOpen(options);
}

std::string GetUnreadableFileReason(std::string_view path)
{
    const std::string absolute = MakeAbsolutePath(path);
    struct stat info;
    if (absolute.find('\0') != std::string::npos)
        return std::string();
    if (::stat(absolute.c_str(), &info) != 0)
    {
        // Nothing there is the caller's case; a folder on the way that may not be searched is not.
        const int error = errno;
        return error == ENOENT || error == ENOTDIR ? std::string()
                                                   : FormatString("it cannot be reached (%s)", strerror(error));
    }
    if (S_ISDIR(info.st_mode))
        return FormatString("it is a folder, not a file (%s)", strerror(EISDIR));
    // A FIFO would hold a plain open until a writer came, and a device or socket is no data file.
    if (!S_ISREG(info.st_mode))
        return FormatString("it is %s, not a regular file", DescribeFileKind(info.st_mode));
    RegularFileReadStatus status = RegularFileReadStatus::kFailed;
    const int descriptor = OpenRegularFile(absolute, O_RDONLY, status);
    if (descriptor < 0)
    {
        // Changed since it was examined: gone (the caller's case), or something else put there.
        const int error = errno;
        if (status == RegularFileReadStatus::kMissing)
            return std::string();
        return status == RegularFileReadStatus::kNotRegular ? std::string("it is no regular file")
                                                            : FormatString("it cannot be opened (%s)", strerror(error));
    }
    uint8_t byte = 0;
    const ssize_t count = ::pread(descriptor, &byte, 1, 0);
    const int error = errno;
    ::close(descriptor);
    if (count < 0)
        return FormatString("it cannot be read (%s)", strerror(error));
    return std::string();
}

bool SerializedFile::OpenFromMemoryBlocks(std::string_view path, unsigned char* const* blocks, size_t fileLength,
                                          uint32_t readOffset, uint32_t options)
{
    if (m_Opened)
    {
        ORVEL_ERROR("SerializedFile: '%s' is already open; '%.*s' was not opened", GetPathName().c_str(),
                    static_cast<int>(path.size()), path.data());
        return false;
    }
    m_Opened = true;
    m_IsMemoryStream = true;
    m_OpenPath.assign(path.data(), path.size());
    m_ReadOffset = readOffset;
    if (blocks == nullptr && fileLength != 0)
    {
        ORVEL_ERROR("SerializedFile: no memory blocks given for '%s'", m_OpenPath.c_str());
        return false;
    }
    m_Cacher = ORVEL_NEW(kMemFile, MemoryCacherReadBlocks)(blocks, fileLength, kMemoryBlockSize);
    return FinishOpen(options);
}

bool SerializedFile::FinishOpen(uint32_t options)
{
    m_Options = options | kOptionReadFromSerializedFile;
    m_Endianness = (options & kOptionSwapEndian) != 0 ? kBigEndian : kLittleEndian;
    if (m_Cacher == nullptr)
        return true;
    return ReadHeader();
}

bool SerializedFile::ReadHeader()
{
    const uint64_t fileLength = m_Cacher->GetFileLength();
    const uint64_t readOffset = m_ReadOffset;
    if (fileLength < kHeaderSize || readOffset + kHeaderSize > fileLength)
    {
        if (!m_SourceMissing)
            ReportCorrupted();
        return false;
    }

    uint8_t header[kHeaderSize];
    ReadThroughCache(*m_Cacher, header, m_ReadOffset, kHeaderSize);
    const uint32_t metadataSize = ReadBigEndian32(header + 0);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    const uint32_t dataOffset = ReadBigEndian32(header + 12);

    if (version == 1 || version > static_cast<uint32_t>(kCurrentFileVersion))
    {
        ORVEL_ERROR("Failed to read file '%s': serialized file version %u is not supported.", GetPathName().c_str(),
                    version);
        return false;
    }
    if (metadataSize == 0xFFFFFFFFu)
    {
        ReportCorrupted();
        return false;
    }
    m_Version = static_cast<int32_t>(version);

    // Everything below is in 64 bits: the header's words are untrusted and their sums must not
    // wrap around into a range that looks valid.
    uint64_t metadataStart = 0;
    uint64_t metadataLength = 0;
    uint8_t endianness = 0;
    if (version == 9)
    {
        if (readOffset + fileSize > fileLength || dataOffset > fileSize ||
            kHeaderSize + uint64_t(metadataSize) > fileSize)
        {
            ReportCorrupted();
            return false;
        }
        endianness = header[16];
        metadataStart = readOffset + kHeaderSize;
        metadataLength = metadataSize;
        m_DataEnd = fileSize;
        m_DataOffset = dataOffset;
    }
    else
    {
        if (metadataSize == 0 || readOffset + fileSize > fileLength || metadataSize > fileSize)
        {
            ReportCorrupted();
            return false;
        }
        ReadThroughCache(*m_Cacher, &endianness, readOffset + fileSize - metadataSize, 1);
        metadataStart = readOffset + fileSize - metadataSize + 1;
        metadataLength = metadataSize - 1;
        m_DataEnd = fileSize - metadataSize;
        m_DataOffset = 0;
    }
    if (endianness > kBigEndian)
    {
        ORVEL_ERROR(
            "Failed to read file '%s': its byte-order mark is %u, which is neither 0 (little-endian) nor 1 (big-endian).",
            GetPathName().c_str(), unsigned(endianness));
        return false;
    }
    m_Endianness = endianness;
    // The header's byte order replaces the one the options gave.
    m_Options = (m_Options & ~kOptionSwapEndian) | (endianness == kBigEndian ? kOptionSwapEndian : 0u);

    // The length is bounded by the file's real size above, so this never allocates what a corrupt
    // header merely claims.
    uint8_t* metadata = nullptr;
    if (metadataLength > 0)
    {
        metadata = static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(metadataLength), kDefaultMemoryAlignment,
                                                         kMemSerialization, kAllocateOptionReturnNullIfOutOfMemory, "",
                                                         __LINE__));
        if (metadata == nullptr)
        {
            ORVEL_ERROR("Failed to read file '%s': no memory for its %llu bytes of metadata.", GetPathName().c_str(),
                        static_cast<unsigned long long>(metadataLength));
            return false;
        }
        ReadThroughCache(*m_Cacher, metadata, static_cast<size_t>(metadataStart), static_cast<size_t>(metadataLength));
    }
    const bool parsed = ParseMetadata(metadata, static_cast<size_t>(metadataLength));
    ORVEL_FREE(kMemSerialization, metadata);
    return parsed;
}

bool SerializedFile::ParseMetadata(const uint8_t* metadata, size_t size)
{
    static const uint8_t s_Empty = 0;
    if (metadata == nullptr)
        metadata = &s_Empty;
    const int result = m_Endianness == kBigEndian ? ParseMetadataInOrder<true>(metadata, size)
                                                  : ParseMetadataInOrder<false>(metadata, size);
    if (result == static_cast<int>(ParseResult::kCorrupted))
        ReportCorrupted();
    if (result != static_cast<int>(ParseResult::kOk))
    {
        // A failed open leaves nothing half-read behind.
        m_Objects.clear();
        ReleaseExternals();
        return false;
    }
    return true;
}

template <bool kSwap>
int SerializedFile::ParseMetadataInOrder(const uint8_t* metadata, size_t size)
{
    constexpr int kOk = static_cast<int>(ParseResult::kOk);
    constexpr int kCorrupted = static_cast<int>(ParseResult::kCorrupted);
    constexpr int kReported = static_cast<int>(ParseResult::kReported);

    MetadataReader reader(metadata, size, kSwap);
    const int32_t version = m_Version;

    if (version >= 7)
        reader.ReadString(m_EngineVersion);
    if (version >= 8)
    {
        if (!reader.Read32(m_BuildTarget))
            return kCorrupted;
        if (m_BuildTarget != kBuildTarget)
        {
            ORVEL_ERROR(
                "The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build asset bundles using the build target platform that it is used by.\nFile's Build target is: %d\n",
                m_BuildTarget);
            return kReported;
        }
    }

    int32_t typeTreeFlag = 0;
    if (!reader.Read32(typeTreeFlag))
        return kCorrupted;
    m_HasTypeTrees = typeTreeFlag != 0;
    if (m_HasTypeTrees)
        ORVEL_ERROR("Serialized file contains typetrees but the target can't use them. Will ignore typetrees.");

    int32_t bigIDFlag = 0;
    if (version >= 7 && !reader.Read32(bigIDFlag))
        return kCorrupted;

    // The count is checked against the rows that can still fit before anything is reserved, so a
    // corrupt count cannot make the table allocate what it claims.
    int32_t objectCount = 0;
    if (!reader.Read32(objectCount))
        return kCorrupted;
    const size_t rowSize = (bigIDFlag != 0 ? 8 : 4) + 4 + 4 + 4 + 2 + 2;
    if (objectCount < 0 || static_cast<size_t>(objectCount) > reader.BytesLeft() / rowSize)
        return kCorrupted;
    m_Objects.clear();
    m_Objects.reserve(static_cast<size_t>(objectCount));
    for (int32_t i = 0; i < objectCount; ++i)
    {
        ObjectTableRow row;
        if (bigIDFlag != 0)
        {
            // 64-bit ids keep their low word: the first in a little-endian file, the second in a
            // big-endian one.
            int32_t first = 0;
            int32_t second = 0;
            if (!reader.Read32(first) || !reader.Read32(second))
                return kCorrupted;
            row.localID = kSwap ? second : first;
        }
        else if (!reader.Read32(row.localID))
        {
            return kCorrupted;
        }
        int32_t byteStart = 0;
        int32_t byteSize = 0;
        int32_t typeID = 0;
        int16_t classID = 0;
        int16_t isDestroyed = 0;
        if (!reader.Read32(byteStart) || !reader.Read32(byteSize) || !reader.Read32(typeID) ||
            !reader.Read16(classID) || !reader.Read16(isDestroyed))
            return kCorrupted;
        // In 64 bits: a start and size that each look valid must not wrap past the data end.
        const int64_t start = int64_t(byteStart) + int64_t(m_DataOffset);
        if (byteStart < 0 || byteSize < 0 || start + int64_t(byteSize) > int64_t(m_DataEnd) || start > INT32_MAX)
            return kCorrupted;
        row.entry.byteStart = static_cast<int32_t>(start);
        row.entry.byteSize = byteSize;
        row.entry.typeID = typeID == kRenamedClassID ? kRenamedClassIDTarget : typeID;
        row.entry.classID = classID == kRenamedClassID ? static_cast<int16_t>(kRenamedClassIDTarget) : classID;
        row.entry.isDestroyed = isDestroyed;
        // Rows are found by bisection, so a row out of ascending order (or a repeated ID) would be
        // listed but never found: such a table is refused whole.
        if (!m_Objects.empty() && row.localID <= m_Objects.back().localID)
            return kCorrupted;
        m_Objects.push_back(row);
    }

    if (!m_Objects.empty() && typeTreeFlag == 0 && (m_Options & kOptionBuiltinResourceFile) == 0)
    {
        const size_t lineFeed = m_EngineVersion.find('\n');
        const bool matches = lineFeed != std::string::npos ? m_EngineVersion.compare(lineFeed + 1, std::string::npos, "1") == 0
                                                           : m_EngineVersion == kEngineVersion;
        if (!matches)
        {
            ORVEL_ERROR("Invalid serialized file version. File: \"%s\". Expected version: 4.5.3f3. Actual version: %s.",
                        GetPathName().c_str(), m_EngineVersion.c_str());
            return kReported;
        }
    }

    int32_t externalCount = 0;
    if (!reader.Read32(externalCount))
        return kCorrupted;
    // The least an external row can take in a sound file: its strings' terminators, and from
    // version 5 on the GUID and the type.
    const size_t minimalExternalSize = version < 5 ? 1 : (version >= 6 ? 1 : 0) + 16 + 4 + 1;
    if (externalCount < 0 || static_cast<size_t>(externalCount) > reader.BytesLeft() / minimalExternalSize)
        return kCorrupted;
    ReleaseExternals();
    ExternalReference external;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        external = ExternalReference();
        if (version >= 5)
        {
            if (version >= 6)
                reader.SkipString();
            for (uint32_t& word : external.guid.data)
            {
                int32_t value = 0;
                if (!reader.Read32(value))
                    return kCorrupted;
                word = static_cast<uint32_t>(value);
            }
            if (!reader.Read32(external.type))
                return kCorrupted;
        }
        reader.ReadString(external.pathName);
        AddExternal(external);
    }

    if (version >= 5)
        reader.SkipString();
    return kOk;
}

size_t SerializedFile::FindRow(int32_t localID) const
{
    const ObjectTableRow* found = std::lower_bound(
        m_Objects.begin(), m_Objects.end(), localID, [](const ObjectTableRow& row, int32_t id) { return row.localID < id; });
    if (found != m_Objects.end() && found->localID == localID)
        return static_cast<size_t>(found - m_Objects.begin());
    return m_Objects.size();
}

const ObjectTableEntry* SerializedFile::FindEntry(int32_t localID) const
{
    const size_t index = FindRow(localID);
    return index < m_Objects.size() ? &m_Objects[index].entry : nullptr;
}

bool SerializedFile::IsAvailable(int32_t localID) const
{
    const ObjectTableEntry* entry = FindEntry(localID);
    return entry != nullptr && entry->isDestroyed == 0;
}

int SerializedFile::GetClassIDOfObject(int32_t localID) const
{
    const ObjectTableEntry* entry = FindEntry(localID);
    if (entry == nullptr)
    {
        ORVEL_ERROR("SerializedFile::GetClassIDOfObject: '%s' has no object with local ID %d", GetPathName().c_str(),
                    localID);
        return -1;
    }
    return entry->classID;
}

void SerializedFile::ReportUnproducible(ObjectTableRow& row, const ClassInfo* record)
{
    if (row.unproducibleReported)
        return;
    row.unproducibleReported = true;
    const int classID = row.entry.classID;
    if (record == nullptr)
        ORVEL_ERROR("Could not produce class with ID %d (file '%s', local ID %d): class ID %d is not a registered class. "
                    "The object is skipped and references to it read as null.",
                    classID, GetPathName().c_str(), row.localID, classID);
    else
        ORVEL_ERROR("Could not produce class with ID %d (file '%s', local ID %d): class '%s' is abstract. The object is "
                    "skipped and references to it read as null.",
                    classID, GetPathName().c_str(), row.localID, Object::ClassIDToString(classID));
}

void SerializedFile::GetAllFileIDs(dynamic_array<int32_t>& outLocalIDs)
{
    for (ObjectTableRow& row : m_Objects)
    {
        if (row.entry.isDestroyed != 0)
            continue;
        const ClassInfo* record = Object::ClassIDToClassRecord(row.entry.classID);
        if (record != nullptr && record->factory != nullptr)
            outLocalIDs.push_back(row.localID);
        else
            ReportUnproducible(row, record);
    }
}

int32_t SerializedFile::GetHighestLocalID() const { return m_Objects.empty() ? 0 : m_Objects.back().localID; }

bool SerializedFile::MarkObjectDestroyed(int32_t localID)
{
    m_IsDirty = true;
    ObjectTableRow* found = std::lower_bound(
        m_Objects.begin(), m_Objects.end(), localID, [](const ObjectTableRow& row, int32_t id) { return row.localID < id; });
    if (found != m_Objects.end() && found->localID == localID)
    {
        found->entry.isDestroyed = 1;
        return true;
    }
    ObjectTableRow row;
    row.localID = localID;
    row.entry.isDestroyed = 1;
    m_Objects.insert(found, row);
    return false;
}

namespace
{
// Takes back an object Produce made for a read: out of the id map when Produce entered it there
// (a loading thread's object is not in it), then deleted.
void DiscardProducedObject(Object* object, ObjectCreationMode mode)
{
    if (mode == kCreationModeLoadingThread)
        Object::DeleteWithoutUnregister(object);
    else if (mode == kCreationModeLockHeld)
        Object::DeleteObjectNoLock(object);
    else
        Object::DeleteObjectLocked(object);
}
} // namespace

void SerializedFile::ReadObject(int32_t localID, int instanceID, ObjectCreationMode mode, bool isPersistent,
                                TypeTree** /*outTypeTree*/, bool* outTypeTreeChanged, Object*& inOutObject)
{
    if (outTypeTreeChanged != nullptr)
        *outTypeTreeChanged = false;
    const ObjectTableEntry* found = FindEntry(localID);
    if (found == nullptr || found->isDestroyed != 0 || m_Cacher == nullptr)
        return;
    const ObjectTableEntry entry = *found;

    // Object bytes are only ever read in the native order; rather than hand out an object that
    // silently kept its constructed state, a big-endian file's objects are refused.
    if (m_Endianness != kLittleEndian)
    {
        ReportCorrupted();
        return;
    }

    const bool produced = inOutObject == nullptr;
    if (produced)
    {
        inOutObject = Object::Produce(entry.classID, instanceID, kMemBaseObject, mode);
        if (inOutObject == nullptr)
        {
            ReportUnproducible(m_Objects[FindRow(localID)], Object::ClassIDToClassRecord(entry.classID));
            return;
        }
    }
    else if (inOutObject->GetClassID() != entry.classID)
    {
        // Reading one class's bytes into another would fill its fields with garbage.
        ORVEL_ERROR(
            "Failed to read file '%s': local ID %d holds a '%s', which cannot be read into the '%s' with instance ID %d.",
            GetPathName().c_str(), localID, Object::ClassIDToString(entry.classID), Object::GetClassName(inOutObject),
            inOutObject->GetInstanceID());
        return;
    }
    Object& object = *inOutObject;
    object.SetIsPersistent(isPersistent);

    uint32_t flags = m_Options | kTransferFileLocalPointers;
    if (mode == kCreationModeLoadingThread)
        flags |= kTransferLoadingThread;
    BinaryReadTransfer transfer(flags);
    CachedReader& reader = transfer.GetCachedReader();
    const size_t start = size_t(m_ReadOffset) + size_t(entry.byteStart);
    reader.InitRead(*m_Cacher, start, static_cast<size_t>(entry.byteSize));
    reader.SetResourceImages(m_ResourceImages);
    object.RunTransfer(transfer);
    const size_t bytesRead = reader.End() - start;
    // A script behaviour whose read ran out of its bytes has said so itself (its fields ended
    // early, naming the script, or its own part is corrupted): no second report for the same cut.
    const bool behaviourReported = entry.classID == kMonoBehaviourClassID && reader.IsOutOfBounds();
    if (bytesRead != static_cast<size_t>(entry.byteSize) && !behaviourReported)
    {
        if (entry.classID == kMonoBehaviourClassID)
            ORVEL_ERROR(
                "A script behaviour has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\nDid you #ifdef ORVEL_EDITOR a section of your serialized properties in any of your scripts?",
                static_cast<int>(bytesRead), entry.byteSize);
        else
            ORVEL_ERROR("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                        Object::ClassIDToString(entry.classID), static_cast<int>(bytesRead), entry.byteSize);
        // A built-in object whose bytes do not match its class is half read: its links and counts
        // cannot be trusted, so an object made by this read is not handed out at all (references
        // to it read as null). An object read into by the caller stays the caller's.
        if (produced && entry.classID != kMonoBehaviourClassID)
        {
            DiscardProducedObject(inOutObject, mode);
            inOutObject = nullptr;
            return;
        }
    }

    if ((m_Options & kOptionBuiltinResourceFile) != 0)
        object.SetHideFlags(object.GetHideFlags() | static_cast<int>(kAllHideFlags));
}

void RegisterTypeNameConversions()
{
    for (const auto& pair : kTypeNameConversionTable)
        RegisterTypeNameConversion(pair[0], pair[1]);
}

void ClearTypeNameConversions() { ClearNameConversionTables(); }
