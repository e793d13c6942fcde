/*
 * Turns live objects into one serialized file image, in memory or on disk. Callers first register
 * objects, externals and external objects, which fills a placement table from instance ID to (file
 * ID, local ID). A write then runs each object's own transfer with the persistent manager hooks
 * redirected, so that references met on the way are looked up in that table through a static
 * pointer to the active writer. The object bytes come first, because the metadata needs their
 * offsets and sizes, and the header comes last, because it needs the size of both.
 */
#include "Tools/SerializedFileWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
// The writer whose table the reference hook answers from while a write runs. Writes happen on the
// main thread one at a time, so one pointer is enough; a nested write is refused.
const SerializedFileWriter* s_ActiveWriter = nullptr;

// Cannot fail the write: an unknown reference is reported and becomes (0, 0), and the object's
// transfer goes on.
void WriterInstanceIDToFileIDAndPathID(int instanceID, int& outFileID, int& outPathID)
{
    if (s_ActiveWriter == nullptr || !s_ActiveWriter->ResolveReference(instanceID, outFileID, outPathID))
    {
        ORVEL_ERROR(
            "Serialized file writer: a reference to the object with instance ID %d, which is neither in the file nor declared in one of its externals, is written as null",
            instanceID);
        // ResolveReference already zeroes the pair when it fails, but it isn't called when no
        // writer is active, so the outputs are set here for both cases.
        outFileID = 0;
        outPathID = 0;
    }
}

// Installs the writer's reference conversion over whatever hooks are registered, and puts them
// back when the write ends, so that a persistent manager living in the same process (tests, later
// tools) keeps its own table.
class ScopedWriterHooks
{
public:
    explicit ScopedWriterHooks(const SerializedFileWriter& writer)
    {
        const PersistentManagerHooks* previous = GetPersistentManagerHooks();
        m_HadPrevious = previous != nullptr;
        if (m_HadPrevious)
            m_Previous = *previous;
        // Starting from the previous table keeps the other hooks as they were; just the reference
        // conversion is replaced.
        PersistentManagerHooks hooks = m_Previous;
        hooks.instanceIDToFileIDAndPathID = &WriterInstanceIDToFileIDAndPathID;
        s_ActiveWriter = &writer;
        SetPersistentManagerHooks(&hooks);
    }
    // Runs on the early return of a failed object too, so a failed write also gives the hooks back
    // and clears the pointer that would otherwise refuse the next write.
    ~ScopedWriterHooks()
    {
        SetPersistentManagerHooks(m_HadPrevious ? &m_Previous : nullptr);
        s_ActiveWriter = nullptr;
    }
    ScopedWriterHooks(const ScopedWriterHooks&) = delete;
    ScopedWriterHooks& operator=(const ScopedWriterHooks&) = delete;

private:
    PersistentManagerHooks m_Previous;
    bool m_HadPrevious = false;
};

// Data must not point into out, since growing out can move its storage.
void Append(dynamic_array<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + size);
    // An object may write no bytes, and memcpy must not be handed a null pointer even for size 0.
    if (size != 0)
        std::memcpy(out.data() + at, data, size);
}
// Shifts fix the byte order whatever the host's is: 9 becomes 09 00 00 00.
void AppendLittle32(dynamic_array<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Append(out, bytes, 4);
}
void AppendLittle16(dynamic_array<uint8_t>& out, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    Append(out, bytes, 2);
}
void AppendString(dynamic_array<uint8_t>& out, const std::string& text)
{
    // The extra byte is the terminator, which is the text's sole end mark because no length is
    // stored: "ab" takes 3 bytes.
    Append(out, text.c_str(), text.size() + 1);
}
void PutBig32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}
// Integer division drops the remainder: 13 at alignment 8 gives 20 / 8 * 8 = 16, while 16 gives 23
// / 8 * 8 = 16 and stays put. The alignment must not be 0.
size_t RoundUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
} // namespace

bool SerializedFileWriter::AddObject(Object* object, int32_t localID)
{
    if (object == nullptr || localID <= 0)
    {
        ORVEL_ERROR("SerializedFileWriter::AddObject: %s (local ID %d) cannot be written",
                    object == nullptr ? "a null object" : "an object", localID);
        return false;
    }
    // Finds the sorted position, which serves both the duplicate test and the insertion, so the
    // object table comes out in ascending local ID whatever order the objects were added in.
    auto at = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                               [](const ObjectToWrite& entry, int32_t id) { return entry.localID < id; });
    if (at != m_Objects.end() && at->localID == localID)
    {
        ORVEL_ERROR("SerializedFileWriter::AddObject: local ID %d is already used", localID);
        return false;
    }
    // The placements also hold external objects, so an object declared in an external cannot be
    // added here as well.
    if (m_Placements.count(object->GetInstanceID()) != 0)
    {
        ORVEL_ERROR("SerializedFileWriter::AddObject: the object with instance ID %d is already placed",
                    object->GetInstanceID());
        return false;
    }
    m_Objects.insert(at, ObjectToWrite{localID, object});
    // File ID 0 means this file; externals count from 1.
    m_Placements[object->GetInstanceID()] = {0, localID};
    return true;
}

int SerializedFileWriter::AddExternal(std::string_view pathName, const OrvelGUID& guid, int32_t type)
{
    if (pathName.empty())
    {
        ORVEL_ERROR("SerializedFileWriter::AddExternal: an external needs a path");
        return 0;
    }
    // The path alone decides a match: a repeated path keeps the GUID and type of its first call.
    for (size_t i = 0; i < m_Externals.size(); ++i)
    {
        if (m_Externals[i].pathName == pathName)
            return static_cast<int>(i + 1);
    }
    m_Externals.push_back(External{std::string(pathName), guid, type});
    return static_cast<int>(m_Externals.size());
}

bool SerializedFileWriter::AddExternalObject(int instanceID, int fileID, int32_t localID)
{
    // The external has to be added first: with two externals, file IDs 1 and 2 pass and 3 is
    // refused.
    if (instanceID == 0 || fileID < 1 || static_cast<size_t>(fileID) > m_Externals.size() || localID <= 0 ||
        m_Placements.count(instanceID) != 0)
    {
        ORVEL_ERROR(
            "SerializedFileWriter::AddExternalObject: instance ID %d cannot be placed at file ID %d, local ID %d",
            instanceID, fileID, localID);
        return false;
    }
    m_Placements[instanceID] = {fileID, localID};
    return true;
}

bool SerializedFileWriter::ResolveReference(int instanceID, int& outFileID, int& outPathID) const
{
    outFileID = 0;
    outPathID = 0;
    // A null reference is a valid (0, 0), unlike an unknown ID, which gives the same pair but
    // returns false.
    if (instanceID == 0)
        return true;
    const auto found = m_Placements.find(instanceID);
    if (found == m_Placements.end())
        return false;
    outFileID = found->second.first;
    outPathID = found->second.second;
    return true;
}

bool SerializedFileWriter::WriteToMemory(dynamic_array<uint8_t>& out) const
{
    // Cleared before the first check and filled only after the last one, so each false return
    // leaves out empty.
    out.clear();
    if (s_ActiveWriter != nullptr)
    {
        ORVEL_ERROR("SerializedFileWriter: a write was started while another one runs");
        return false;
    }

    // The objects' bytes first: their sizes make the table.
    dynamic_array<uint8_t> data(kMemSerialization);
    struct Row
    {
        int32_t localID;
        uint32_t start;
        uint32_t size;
        int32_t classID;
    };
    std::vector<Row> rows;
    rows.reserve(m_Objects.size());
    {
        // The inner block limits the replaced hooks to the transfers; they are restored before the
        // metadata is built.
        ScopedWriterHooks hooks(*this);
        for (const ObjectToWrite& entry : m_Objects)
        {
            // A buffer per object makes its length the object's exact size, without the padding
            // between objects.
            dynamic_array<uint8_t> bytes(kMemSerialization);
            MemoryCacheWriter cacher(bytes);
            BinaryWriteTransfer transfer(kTransferFileLocalPointers);
            transfer.GetCachedWriter().InitWrite(cacher);
            entry.object->RunTransfer(transfer);
            if (!transfer.GetCachedWriter().CompleteWriting())
            {
                ORVEL_ERROR("Serialized file writer: the object with local ID %d could not be written", entry.localID);
                return false;
            }
            // Starts count from the data offset, not from the file's beginning. After a first
            // object of 13 bytes the second starts at 16, with 3 zero bytes between.
            const size_t start = RoundUp(data.size(), kObjectAlignment);
            data.resize_initialized(start, 0);
            Append(data, bytes.data(), bytes.size());
            rows.push_back(Row{entry.localID, static_cast<uint32_t>(start), static_cast<uint32_t>(bytes.size()),
                               entry.object->GetClassID()});
        }
    }

    dynamic_array<uint8_t> metadata(kMemSerialization);
    AppendString(metadata, m_EngineVersion);
    AppendLittle32(metadata, kBuildTarget);
    AppendLittle32(metadata, 0); // no type trees
    AppendLittle32(metadata, 0); // 32-bit local IDs
    AppendLittle32(metadata, static_cast<uint32_t>(rows.size()));
    // Each row takes 20 bytes: four 32-bit values and two 16-bit ones.
    for (const Row& row : rows)
    {
        AppendLittle32(metadata, static_cast<uint32_t>(row.localID));
        AppendLittle32(metadata, row.start);
        AppendLittle32(metadata, row.size);
        AppendLittle32(metadata, static_cast<uint32_t>(row.classID)); // type ID
        AppendLittle16(metadata, static_cast<uint16_t>(row.classID));
        AppendLittle16(metadata, 0); // not destroyed
    }
    // Written in the order added, since a reference's file ID is the external's position here plus
    // one.
    AppendLittle32(metadata, static_cast<uint32_t>(m_Externals.size()));
    for (const External& external : m_Externals)
    {
        AppendString(metadata, std::string()); // the discarded string of version 6 and later
        for (uint32_t word : external.guid.data)
            AppendLittle32(metadata, word);
        AppendLittle32(metadata, static_cast<uint32_t>(external.type));
        AppendString(metadata, external.pathName);
    }
    AppendString(metadata, std::string()); // user information

    // The 20 is the header's size. With 100 bytes of metadata, 120 rounds up to 128.
    const size_t dataOffset = RoundUp(20 + metadata.size(), kDataAlignment);
    const size_t fileSize = dataOffset + data.size();
    // Also covers the earlier narrowing of starts and sizes to 32 bits: a value too large for them
    // would make the file exceed this limit, and nothing has reached out yet.
    if (fileSize > 0x7FFFFFFFu)
    {
        ORVEL_ERROR("Serialized file writer: %zu bytes do not fit a serialized file", fileSize);
        return false;
    }
    uint8_t header[20] = {};
    // The metadata size leaves out the header and the padding before the data.
    PutBig32(header + 0, static_cast<uint32_t>(metadata.size()));
    PutBig32(header + 4, static_cast<uint32_t>(fileSize));
    PutBig32(header + 8, kFileVersion);
    PutBig32(header + 12, static_cast<uint32_t>(dataOffset));
    header[16] = 0; // little-endian

    out.reserve(fileSize);
    Append(out, header, sizeof(header));
    Append(out, metadata.data(), metadata.size());
    // Zero-fills the gap up to the data offset, so the objects land where the header says.
    out.resize_initialized(dataOffset, 0);
    Append(out, data.data(), data.size());
    return true;
}

bool SerializedFileWriter::WriteToFile(std::string_view path) const
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    // The image is complete before the path is touched, so a failed transfer leaves an existing
    // file alone.
    if (!WriteToMemory(bytes))
        return false;
    std::string error;
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), &error))
    {
        // A string_view need not end in a zero byte, hence the explicit length.
        ORVEL_ERROR("Serialized file writer: could not write '%.*s' (%s)", static_cast<int>(path.size()), path.data(),
                    error.c_str());
        return false;
    }
    return true;
}
