#pragma once
// SerializedFile: one opened serialized asset file. It owns the block source through which the
// file's bytes are reached (a file on disk, or the memory blocks of a decompressed web file),
// parses the header and the metadata when it is opened, answers questions about its object table
// and reads one object at a time on request of the persistent manager.
//
// Layout of a file (every position counts from the read offset, where the file starts inside a
// larger file or block array):
//   header, 20 bytes, always big-endian: metadataSize, fileSize, version, dataOffset (version 9
//   only), endianness byte (version 9 only), 3 reserved bytes;
//   version 9: the metadata right behind the header (metadataSize bytes), object positions count
//   from dataOffset and the object data ends by fileSize;
//   versions 0 and 2 to 8: the metadata at the end, [fileSize - metadataSize, fileSize), whose
//   first byte is the endianness; object positions count from the file start and the object data
//   ends where the metadata starts. Versions 1 and above 9 are refused.
//   metadata, in the file's byte order: engine version string (>= 7), build target int32 (>= 8,
//   must be 9), type-tree flag int32, big-ID flag int32 (>= 7), object count and rows {localID
//   (int32, or 64 bits with the big-ID flag, of which the low word counts), byteStart, byteSize,
//   typeID (int32 each), classID, isDestroyed (int16 each)}, external count and rows (< 5: the
//   path; >= 5: a discarded string (>= 6), the GUID as four int32, type int32, the path), user
//   information string (>= 5, discarded). Strings end at a zero byte.
//
// Every read of the metadata is bounded by its block, every count is checked against the bytes
// left before anything is reserved for it, and every object row must lie inside the data area
// (checked in 64 bits) in strictly ascending local-ID order, so a corrupt file fails to open instead of reading or allocating what it
// claims. Object bytes are read in the native (little-endian) order only: a big-endian file opens,
// but reading one of its objects is refused with the corrupted-file error naming the file. A file
// on disk that is there but cannot be opened or read (no permission, a folder in its place) is
// reported with the system's reason ("Failed to read file 'PATH': it cannot be opened (Permission
// denied). ..."), never as corrupted.
//
// A SerializedFile has no lock of its own: the persistent manager uses it under its main mutex, on
// the main thread or on the loading thread. The record, its table, its externals and the metadata
// buffer live under the Serialization label; the source and its blocks under File.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Core/GUID.h"
#include "Runtime/Core/dynamic_array.h"
class CacheReaderBase;
class Object;
class ResourceImage;
class TypeTree;
struct ClassInfo;
enum ObjectCreationMode : int; // BaseObject.h

// One row of the object table. byteStart is stored with the data offset already added, so it
// counts from the start of the serialized file (the read offset).
struct ObjectTableEntry
{
    int32_t byteStart = 0;
    int32_t byteSize = 0;
    int32_t typeID = 0;
    int16_t classID = 0;
    int16_t isDestroyed = 0;
};

// A serialized file referenced by the objects of another: local file ID i (from 1) of a file is
// its external i - 1.
struct ExternalReference
{
    std::string pathName;
    int32_t type = 0;
    OrvelGUID guid;
};

class SerializedFile
{
public:
    // Options word given at open (bit 8 is always added by the open).
    static constexpr uint32_t kOptionReadFromSerializedFile = 0x100; // carried into every read transfer
    static constexpr uint32_t kOptionSwapEndian = 0x200;             // the endianness before the header
    static constexpr uint32_t kOptionBuiltinResourceFile = 0x1000000; // no version check, hide flags set

    static constexpr size_t kHeaderSize = 20;
    static constexpr int32_t kCurrentFileVersion = 9;
    static constexpr int32_t kBuildTarget = 9;
    static constexpr int32_t kUnsetBuildTarget = -2;
    static constexpr const char* kEngineVersion = "4.5.3f3";
    static constexpr size_t kExternalsPerBlock = 1024;
    static constexpr size_t kMemoryBlockSize = 102400;

    enum Endianness : uint8_t
    {
        kLittleEndian = 0,
        kBigEndian = 1,
    };

    struct ObjectTableRow
    {
        int32_t localID;
        ObjectTableEntry entry;
        // Set once the row's object has been reported as one that cannot be produced, so that a
        // file load and the references to the object report it once between them.
        bool unproducibleReported = false;
    };
    using ObjectTable = dynamic_array<ObjectTableRow>; // sorted by localID

    // Empty tables, no source, build target -2.
    SerializedFile();
    // Destroys the source, the externals, the table and the resource images handed to the open.
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at path (its header at readOffset) through a FileCacherRead with the given
    // block size and count (the persistent manager passes 7168 and 2), then reads the header and
    // the metadata. resourceImages holds three pointers (index 0 "resG", 1 "res", 2 "resS"), any of
    // them null, or is null for none. The file takes ownership of the images whatever the result:
    // they must have been made with ORVEL_NEW(kMemResource, ResourceImage) and are released with
    // ORVEL_DELETE under kMemResource when the file is destroyed. False when the file cannot be
    // opened or is not a valid serialized file (see the failure notes at the top); the record is
    // then to be destroyed by its owner. A record is opened once: a second open is refused.
    bool OpenFromFile(std::string_view path, ResourceImage* const* resourceImages, size_t cacheBlockSize,
                      int cacheBlockCount, uint32_t options, uint32_t readOffset = 0);
    // Opens a file held in the 102400-byte memory blocks of someone else (not copied; they must
    // outlive the record); fileLength is the length of the whole block array. Sets the
    // memory-stream flag. No resource images.
    bool OpenFromMemoryBlocks(std::string_view path, unsigned char* const* blocks, size_t fileLength,
                              uint32_t readOffset, uint32_t options);

    // Reads the object of localID. inOutObject holds an object to read into, or null to have one
    // produced (Object::Produce with instanceID, label BaseObject and mode; mode 1 on the loading
    // thread leaves it out of the id map); it receives the produced object. A missing or destroyed
    // entry does nothing. outTypeTree is never written (files carry no type trees);
    // outTypeTreeChanged (may be null) receives false. Both out pointers may be null.
    // Failures are reported: a class that cannot be produced ("Could not produce class with ID n
    // (file 'PATH', local ID L): ...", once per object, shared with GetAllFileIDs),
    // an existing object of another class than the entry's (left untouched),
    // a big-endian file (corrupted-file error, the object keeps its constructed state), and a
    // read that consumed more or fewer bytes than the row says: a built-in object made by this
    // read is then deleted and inOutObject left null (references to it read as null); a script
    // behaviour, or an object the caller handed in, is kept.
    void ReadObject(int32_t localID, int instanceID, ObjectCreationMode mode, bool isPersistent,
                    TypeTree** outTypeTree, bool* outTypeTreeChanged, Object*& inOutObject);

    // The table has localID and it is not destroyed.
    bool IsAvailable(int32_t localID) const;
    // The class id of the entry; -1 (reported) when the table has no such entry. Check
    // IsAvailable first.
    int GetClassIDOfObject(int32_t localID) const;
    // The entry of localID, or null.
    const ObjectTableEntry* FindEntry(int32_t localID) const;
    // Appends, in table order, the local IDs of the entries that are not destroyed and whose class
    // is registered with a factory. Each entry left out for its class (not registered, or
    // abstract) is reported once per object with the file, its local ID and its class id.
    void GetAllFileIDs(dynamic_array<int32_t>& outLocalIDs);
    // The local ID of the last table row; 0 for an empty table.
    int32_t GetHighestLocalID() const;
    // Sets the dirty flag. Marks the entry destroyed and returns true; a missing entry is inserted
    // at its sorted place, zeroed and destroyed, and false is returned.
    bool MarkObjectDestroyed(int32_t localID);
    const ObjectTable& GetObjectTable() const { return m_Objects; }

    // Appends a copy; returns the new number of externals (the new one's local file ID).
    size_t AddExternal(const ExternalReference& reference);
    size_t GetExternalCount() const { return m_ExternalCount; }
    // External i (from 0); i must be below GetExternalCount().
    const ExternalReference& GetExternal(size_t index) const;

    // The name used in reports: the source's absolute path, the path given to a memory open, or
    // empty before an open.
    std::string GetPathName() const;
    CacheReaderBase* GetCacher() const { return m_Cacher; }
    ResourceImage* GetResourceImage(int index) const;

    uint32_t GetReadOffset() const { return m_ReadOffset; }
    uint32_t GetOptions() const { return m_Options; }
    int32_t GetVersion() const { return m_Version; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    uint8_t GetEndianness() const { return m_Endianness; }
    // Where object positions count from, and where the object data must end, relative to the read
    // offset (as read from the header).
    uint32_t GetDataOffset() const { return m_DataOffset; }
    uint32_t GetDataEnd() const { return m_DataEnd; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    bool IsDirty() const { return m_IsDirty; }
    bool IsMemoryStream() const { return m_IsMemoryStream; }
    // Set by the persistent manager for a file opened at an offset inside another file.
    bool IsExternalFile() const { return m_IsExternalFile; }
    void SetIsExternalFile(bool external) { m_IsExternalFile = external; }

private:
    class MetadataReader;

    bool FinishOpen(uint32_t options);
    bool ReadHeader();
    bool ParseMetadata(const uint8_t* metadata, size_t size);
    // Returns one of the parse results of the .cpp (ok, corrupted, failed with its own report).
    template <bool kSwap>
    int ParseMetadataInOrder(const uint8_t* metadata, size_t size);
    void ReportCorrupted() const;
    void ReleaseResourceImages();
    void ReleaseExternals();
    ExternalReference& ExternalAt(size_t index) const;
    size_t FindRow(int32_t localID) const;
    // Reports, once per row, that the row's object cannot be produced and why.
    void ReportUnproducible(ObjectTableRow& row, const ClassInfo* record); // index of the row, or the table size

    uint32_t m_ReadOffset = 0;
    ObjectTable m_Objects;
    uint8_t m_Endianness = kLittleEndian;
    bool m_IsDirty = false;
    bool m_IsMemoryStream = false;
    bool m_IsExternalFile = false;
    bool m_HasTypeTrees = false;
    bool m_Opened = false;
    bool m_SourceMissing = false; // the file was absent at open (the source has reported it)
    uint32_t m_Options = 0;
    int32_t m_BuildTarget = kUnsetBuildTarget;
    int32_t m_Version = 0;
    uint32_t m_DataOffset = 0;
    uint32_t m_DataEnd = 0;
    std::string m_EngineVersion;
    std::string m_OpenPath; // the path given to a memory open, whose source is named "none"

    // Externals in blocks of kExternalsPerBlock entries, so that entries never move while the
    // array grows; a block is freed when its last entry goes.
    dynamic_array<ExternalReference*> m_ExternalBlocks;
    size_t m_ExternalCount = 0;

    CacheReaderBase* m_Cacher = nullptr;
    ResourceImage* m_ResourceImages[3] = {};
};

// Enters the stored-name to current-name pairs of older files in the type-name conversion registry
// (done when the persistent manager is created), and empties the registry again.
void RegisterTypeNameConversions();
void ClearTypeNameConversions();

// Why the file at path, which is there, cannot be read: "it is a folder, not a file (Is a
// directory)", "it is a FIFO, not a regular file" (or a socket, a device: never opened, so a FIFO
// cannot hold the caller), "it cannot be reached (REASON)" (a folder on the way may not be
// searched), "it cannot be opened (REASON)" or "it cannot be read (REASON)", with the system's
// text for the error. Empty when it can be read, and for a path where nothing is.
std::string GetUnreadableFileReason(std::string_view path);
