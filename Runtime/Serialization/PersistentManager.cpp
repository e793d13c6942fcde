/*
 * Ties instance ids to objects stored in serialized files: m_Remapper turns an id into a file
 * index and a local id, GetOrOpenFile opens that file when needed, and the file reads the object.
 * ReadObject also wakes the object at once; threaded loads put it in an activation queue, from
 * which the main thread later registers and wakes it. References are converted against the top of
 * m_ActiveFiles, so a read pushes its file first. The main mutex guards files, ids and that stack,
 * the integration mutex the queue; they are taken in that order, before the id map's lock.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"

namespace
{
// Cleared before the manager it points at is deleted, so a call-up made during the deletion finds
// null instead of a half-destroyed manager.
PersistentManager* s_PersistentManager = nullptr;

// Releases a lock taken by the constructor, whatever path the function leaves by.
class ScopedLock
{
public:
    // Scopes nest on one thread (GetClassIDAtPath calls GetSerializedFile, which calls
    // InsertPathName, and all three lock), so the manager's lock has to be re-entrant.
    explicit ScopedLock(const PersistentManager& manager) : m_Manager(manager) { m_Manager.Lock(); }
    ~ScopedLock() { m_Manager.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    const PersistentManager& m_Manager;
};

// The object root's call-ups, forwarded to the global instance. They are entered only while one
// exists, but a null check keeps a call that races the tear-down harmless.
Object* HookReadObject(int instanceID)
{
    return s_PersistentManager != nullptr ? s_PersistentManager->ReadObject(instanceID) : nullptr;
}
Object* HookReadObjectThreaded(int instanceID)
{
    return s_PersistentManager != nullptr ? s_PersistentManager->ReadObjectThreaded(instanceID) : nullptr;
}
bool HookIsObjectAvailable(int instanceID)
{
    return s_PersistentManager != nullptr && s_PersistentManager->IsObjectAvailable(instanceID);
}
void HookMakeObjectUnpersistent(int instanceID, int mode)
{
    if (s_PersistentManager != nullptr)
        s_PersistentManager->MakeObjectUnpersistent(instanceID, mode);
}
// The outputs are zeroed first, so without a manager the caller gets the null reference (0, 0).
void HookInstanceIDToFileIDAndPathID(int instanceID, int& outFileID, int& outPathID)
{
    outFileID = 0;
    outPathID = 0;
    if (s_PersistentManager != nullptr)
        s_PersistentManager->GetLocalIdentifier(instanceID, outFileID, outPathID);
}
int HookFileIDAndPathIDToInstanceID(int fileID, int pathID)
{
    return s_PersistentManager != nullptr ? s_PersistentManager->LocalIdentifierToInstanceID(fileID, pathID) : 0;
}

// A steady clock does not jump when the system time is changed, so the difference of two readings
// can be compared with a time budget.
double SteadyClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
LoadingClockFunction s_LoadingClock = &SteadyClockSeconds;

// The loading thread polls the queue at least this often while it waits for the main thread.
constexpr double kIntegrationPollSeconds = 0.1;

// The entries must be in lower case: IsBuiltinResourceFile lowers the path it is given, not these
// names.
const char* const kBuiltinResourceFiles[] = {
    "library/orvel default resources",
    "library/orvel_web_old",
    "library/orvel editor resources",
};
} // namespace

// --- Threaded-loading state ---

namespace
{
// Rounds up to a whole number of pointers, as the integer division drops the remainder: 17 bytes
// become 24 with 8-byte pointers and 20 with 4-byte ones.
constexpr int RoundToPointer(size_t bytes)
{
    return static_cast<int>((bytes + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*));
}
} // namespace

// The activation queue and what the two threads need to share it. The list, the index and
// beingLoaded are touched only under the integration mutex; count is atomic, and changes has a
// mutex of its own, so the loading thread can wait without the integration mutex.
struct PersistentManager::ThreadedState
{
    using EntryList = std::list<ThreadActivationEntry, RemapperPoolAllocator<ThreadActivationEntry>>;
    using EntryIndex = std::map<int32_t, EntryList::iterator, std::less<int32_t>,
                                RemapperPoolAllocator<std::pair<const int32_t, EntryList::iterator>>>;

    // One node of each container: the links plus the payload, rounded to the pointer size (24
    // bytes each with 32-bit pointers). Anything else a container asks for goes to the heap.
    static constexpr int kListNodeSize = RoundToPointer(2 * sizeof(void*) + sizeof(ThreadActivationEntry));
    // With 64-bit pointers and an iterator of one pointer this gives 48 bytes: 32 for the links, 8
    // for the padded id and 8 for the iterator.
    static constexpr int kIndexNodeSize = RoundToPointer(4 * sizeof(void*) + sizeof(std::pair<const int32_t, EntryList::iterator>));
    static constexpr int kBubbleSize = 16384;

    // The containers' allocators are given the addresses of the pools, so the pools must be
    // initialized first; members are initialized in the order of their declaration.
    ThreadedState()
        : listPool(true, "Remapper pool", kListNodeSize, kBubbleSize, kMemPoolAlloc),
          indexPool(true, "RemapperMap pool", kIndexNodeSize, kBubbleSize, kMemPoolAlloc),
          list(EntryList::allocator_type(&listPool)),
          index(std::less<int32_t>(), EntryIndex::allocator_type(&indexPool))
    {
    }

    // Needs the integration mutex. The same id can be queued twice: if entries A and B both carry
    // id 10, the index points at B, and removing A must leave B reachable.
    void Remove(EntryList::iterator entry)
    {
        const auto indexed = index.find(entry->instanceID);
        // A later entry of the same id owns the index entry; leave it.
        if (indexed != index.end() && indexed->second == entry)
            index.erase(indexed);
        // This frees the node, so a caller that still needs the entry has to copy it beforehand.
        list.erase(entry);
        CountChanged();
    }
    // Drops the entries, not the objects they point at; the caller has passed those on or deleted
    // them by now.
    void Clear()
    {
        index.clear();
        list.clear();
        CountChanged();
    }
    // The release store pairs with the acquire load in AllowIntegrationAndWait. Whatever changes
    // the list's length has to call this, or the waiting thread goes by an old count.
    void CountChanged() { count.store(list.size(), std::memory_order_release); }

    // Declared before the containers, which give their nodes back on destruction.
    MemoryPool listPool;
    MemoryPool indexPool;
    // In the order the reads began. List nodes do not move, which lets ReadQueuedObject keep a
    // reference to its entry while nested reads append others.
    EntryList list;
    // Leads from an id to its newest entry in the list.
    EntryIndex index;
    std::set<int32_t> beingLoaded;
    // The list's length, readable without the integration mutex: the waiting loading thread looks
    // at it instead of taking the mutex, so that its polling never makes the main thread's
    // try-lock fail and cost a frame its integration.
    std::atomic<size_t> count {0};

    // Wakes the loading thread in AllowIntegrationAndWait as soon as the queue changes, instead of
    // leaving it to its next poll.
    std::mutex wakeMutex;
    std::condition_variable wake;
    // Grows by one with each NotifyQueueChanged, under wakeMutex. A waiter compares it with the
    // value it saw earlier, so a change made just before the wait starts is not missed.
    uint64_t changes = 0;
};

// Publishes the finished share times the scale: with total 4, scale 0.5 and done going from 2 to
// 3, the target receives 0.375. The clamp keeps surplus steps from passing the scale, and a total
// of zero publishes 1 instead of dividing by it.
void LoadProgress::Step(float n)
{
    done = std::min(done + n, total);
    if (target != nullptr)
        target->store(total == 0.0f ? 1.0f : done * scale / total, std::memory_order_release);
}

// A null clock brings the steady clock back, so the pointer can be called without a check.
void SetLoadingClock(LoadingClockFunction clock) { s_LoadingClock = clock != nullptr ? clock : &SteadyClockSeconds; }
double GetLoadingClockSeconds() { return s_LoadingClock(); }

std::string GetLevelPathName(int levelIndex)
{
    // Level 0 is the start-up data itself; the level files count from the second level.
    if (levelIndex < 0)
        return std::string();
    // Index 1 gives "level0" and index 3 gives "level2".
    return levelIndex == 0 ? std::string(kMainDataPath) : FormatString("level%d", levelIndex - 1);
}
// The number is not shifted here as it is for level files: index 1 gives "sharedassets1.assets",
// though its level file is "level0".
std::string GetSharedAssetsPathName(int levelIndex) { return FormatString("sharedassets%d.assets", levelIndex); }

// Compares the whole path, ignoring case. The same name behind a further folder does not match.
bool IsBuiltinResourceFile(std::string_view path)
{
    const std::string lowered = ToLower(path);
    for (const char* name : kBuiltinResourceFiles)
    {
        if (lowered == name)
            return true;
    }
    return false;
}

// Paths that differ only in case count as equal, so a container ordered by this holds one entry
// for them.
bool PersistentManager::CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

// --- Lifetime ---

PersistentManager::PersistentManager(int cacheBlockCount)
    : m_Remapper(ORVEL_NEW(kMemSerialization, Remapper)()), m_CacheBlockCount(cacheBlockCount > 0 ? cacheBlockCount : kDefaultCacheBlockCount),
      m_Threaded(ORVEL_NEW(kMemSerialization, ThreadedState)())
{
    // The destructor takes these back with ClearTypeNameConversions.
    RegisterTypeNameConversions();
}

// Tears down in two steps under two different mutexes: first the files and the id mapping, then
// the objects still waiting in the queue.
PersistentManager::~PersistentManager()
{
    {
        ScopedLock lock(*this);
        // A derived class may have closed the files already; CloseFile passes over empty slots, so
        // a second round does nothing.
        CloseAllFiles();
        ORVEL_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
        ClearTypeNameConversions();
    }
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // Objects read but never integrated belong to nothing: they are not in the id map, so no
        // one else can free them.
        if (!m_Threaded->list.empty())
            ORVEL_ERROR("The persistent manager is destroyed with %d objects waiting for integration; they are deleted",
                        static_cast<int>(m_Threaded->list.size()));
        for (ThreadActivationEntry& entry : m_Threaded->list)
        {
            if (entry.object != nullptr)
                Object::DeleteWithoutUnregister(entry.object);
        }
        m_Threaded->Clear();
        // The integration mutex belongs to the manager, not to this state, so it can still be
        // released at the end of the scope.
        ORVEL_DELETE(m_Threaded, kMemSerialization);
        m_Threaded = nullptr;
    }
}

// Only the files go. The slots stay, so file indices keep their meaning and GetOrOpenFile can open
// a file again later.
void PersistentManager::CloseAllFiles()
{
    ScopedLock lock(*this);
    for (size_t i = 0; i < m_Files.size(); ++i)
        CloseFile(static_cast<int>(i));
}

// The three arrays share one index and must grow together. A derived class calls this once for
// each new index it hands out. Growing can move the elements, so no reference to a slot or map may
// be held across a call that can register a path.
void PersistentManager::AddFileSlot()
{
    m_Files.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

bool PersistentManager::IsValidFileIndex(int fileIndex) const
{
    return fileIndex >= 0 && static_cast<size_t>(fileIndex) < m_Files.size();
}

// --- Paths ---

int PersistentManager::InsertPathName(const ExternalReference& reference, bool create)
{
    // Only the path name identifies the file; the reference's other fields play no part.
    return InsertPathName(reference.pathName, create);
}

// To change a target, remove the entry with an empty target first, then enter the new one. A file
// that is already open is not affected.
void PersistentManager::RemapPath(std::string_view path, std::string_view target)
{
    ScopedLock lock(*this);
    const std::string key(path);
    if (target.empty())
    {
        m_PathRemap.erase(key);
        return;
    }
    // emplace keeps an existing entry: the first target stays.
    m_PathRemap.emplace(key, std::string(target));
}

// Follows one remapping step only: the target is returned as it was entered, without another
// lookup and without being made absolute.
std::string PersistentManager::ResolvePath(std::string_view path)
{
    ScopedLock lock(*this);
    const auto found = m_PathRemap.find(std::string(path));
    if (found != m_PathRemap.end())
        return found->second;
    return MakeAbsolutePath(path);
}

// --- Files ---

SerializedFile* PersistentManager::GetOrOpenFile(int fileIndex)
{
    // An open file is returned as it is. A missing file gives null without an error, so callers
    // that want it reported go through OpenFileForObjectRead.
    ScopedLock lock(*this);
    if (!IsValidFileIndex(fileIndex))
    {
        // An index of -1 stands for "no file" and is an ordinary answer elsewhere, so it gives
        // null quietly.
        if (fileIndex != -1)
            ORVEL_ERROR("Serialized file index %d is not registered with the persistent manager", fileIndex);
        return nullptr;
    }
    if (m_Files[fileIndex].file != nullptr)
        return m_Files[fileIndex].file;

    const std::string path = GetPathName(fileIndex);
    if (path.empty())
        return nullptr;
    const std::string resolved = ResolvePath(path);
    // A folder in the file's place is opened all the same, so that the open reports it.
    if (!FileExists(resolved) && !DirectoryExists(resolved))
        return nullptr;

    SerializedFile* file = ORVEL_NEW(kMemSerialization, SerializedFile)();
    // An image that has no file on disk stays null in this array.
    ResourceImage* images[kResourceImageCount] = {};
    for (int image = 0; image < kResourceImageCount; ++image)
    {
        const std::string imagePath = GetResourceImagePath(resolved, image);
        if (FileExists(imagePath))
            images[image] = ORVEL_NEW(kMemResource, ResourceImage)(imagePath, image == kResourceImageStreamed);
    }
    // Tested on the registered path, not the resolved one, so a built-in file keeps its option
    // when it has been remapped elsewhere.
    const uint32_t options = IsBuiltinResourceFile(path) ? SerializedFile::kOptionBuiltinResourceFile : 0u;
    // The file owns the images from here on, whatever the result.
    if (!file->OpenFromFile(resolved, images, kCacheBlockSize, m_CacheBlockCount, options, 0))
    {
        ORVEL_DELETE(file, kMemSerialization);
        return nullptr;
    }
    // Must be set before RegisterFileReferences, which takes the file from the slot.
    m_Files[fileIndex].file = file;
    // Should it go missing again, that is news again.
    m_ReportedMissingFiles.erase(fileIndex);
    RegisterFileReferences(fileIndex);
    // Registering the externals' paths grows the slot array, so the slot is looked up anew.
    return m_Files[fileIndex].file;
}

// GetOrOpenFile plus a report for a missing file, made once per file rather than once per
// reference: a hundred references into one missing file give one error. The caller holds the main
// mutex.
SerializedFile* PersistentManager::OpenFileForObjectRead(int fileIndex)
{
    SerializedFile* file = GetOrOpenFile(fileIndex);
    if (file != nullptr || !IsValidFileIndex(fileIndex))
        return file;
    const std::string path = GetPathName(fileIndex);
    // The built-in resources are looked up by name through their table, which reports every
    // lookup that finds nothing by the resource's name.
    if (path.empty() || IsBuiltinResourceFile(path))
        return nullptr;
    // A file that is there but does not open has reported its own fault.
    const std::string resolved = ResolvePath(path);
    // The insert stands last, so it runs only when neither a file nor a folder is there. A file
    // that exists but fails to open is not marked as missing.
    if (FileExists(resolved) || DirectoryExists(resolved) || !m_ReportedMissingFiles.insert(fileIndex).second)
        return nullptr;
    ORVEL_ERROR("The file '%s' is missing (looked for at '%s'): references to its objects stay null.", path.c_str(),
                resolved.c_str());
    return nullptr;
}

// After this each file still missing is reported once more when a read next asks for it.
void PersistentManager::ForgetReportedMissingFiles()
{
    ScopedLock lock(*this);
    m_ReportedMissingFiles.clear();
}

// Returns a copy of the slot. The manager still owns the file pointer in it, and closing the file
// leaves the copy's pointer dangling.
PersistentManager::FileSlot PersistentManager::GetFileSlot(int fileIndex)
{
    ScopedLock lock(*this);
    return IsValidFileIndex(fileIndex) ? m_Files[fileIndex] : FileSlot();
}

// Builds the two maps between the file's own numbering and the manager's. Local 0 is the file
// itself and local i + 1 is external i. If the file has index 5 and its externals have indices 2
// and 9, local to global holds 0:5, 1:2, 2:9 and global to local holds 2:1, 5:0, 9:2.
void PersistentManager::RegisterFileReferences(int fileIndex)
{
    // This refers to the file object, not to its slot, so it stays valid when the slot array grows
    // below.
    SerializedFile& file = *m_Files[fileIndex].file;
    // The slot outlives the open file, so this value does not fall when the file is closed and
    // opened again.
    m_Files[fileIndex].highestLocalID = std::max(m_Files[fileIndex].highestLocalID, file.GetHighestLocalID());
    for (size_t i = 0; i < file.GetExternalCount(); ++i)
    {
        const int global = InsertPathName(file.GetExternal(i), true);
        // An external without an index gets no map entry; references through it are then read as
        // null by LocalIdentifierToInstanceID.
        if (global < 0)
            continue;
        // Indexed anew each time: InsertPathName may have grown the map arrays.
        SetInMap(m_GlobalToLocal[fileIndex], global, static_cast<int32_t>(i + 1));
        SetInMap(m_LocalToGlobal[fileIndex], static_cast<int32_t>(i + 1), global);
    }
    // Written after the externals, so a file that lists itself among them still maps its own index
    // to local 0.
    SetInMap(m_GlobalToLocal[fileIndex], fileIndex, 0);
    SetInMap(m_LocalToGlobal[fileIndex], 0, fileIndex);
}

// The index must be valid. The slot itself and its highestLocalID stay.
void PersistentManager::CloseFile(int fileIndex)
{
    if (m_Files[fileIndex].file == nullptr)
        return;
    ORVEL_DELETE(m_Files[fileIndex].file, kMemSerialization);
    m_Files[fileIndex].file = nullptr;
    // Both maps belong to the open file and are built anew on the next open. Swapping with a fresh
    // map also lets go of the storage, which clearing might keep.
    FileIDMap().swap(m_GlobalToLocal[fileIndex]);
    FileIDMap().swap(m_LocalToGlobal[fileIndex]);
}

// Registers an unknown path even when no such file exists, so the path keeps its index from then
// on.
SerializedFile* PersistentManager::GetSerializedFile(std::string_view path)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, true);
    return index >= 0 ? GetOrOpenFile(index) : nullptr;
}

// Only looks: it neither registers the path nor opens the file.
bool PersistentManager::IsFileOpen(std::string_view path)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, false);
    return index >= 0 && m_Files[index].file != nullptr;
}

bool PersistentManager::LoadFromMemoryBlocks(std::string_view path, unsigned char* const* blocks, uint32_t readOffset,
                                             size_t fileLength)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, true);
    if (index < 0)
        return false;
    if (m_Files[index].file != nullptr)
    {
        // Replacing the open file would orphan the objects being read through it.
        ORVEL_ERROR("The serialized file '%.*s' is already open", static_cast<int>(path.size()), path.data());
        return false;
    }
    uint32_t options = kExternalFileOptions;
    if (IsBuiltinResourceFile(path))
        options |= SerializedFile::kOptionBuiltinResourceFile;
    SerializedFile* file = ORVEL_NEW(kMemSerialization, SerializedFile)();
    if (!file->OpenFromMemoryBlocks(path, blocks, fileLength, readOffset, options))
    {
        ORVEL_DELETE(file, kMemSerialization);
        return false;
    }
    // From here on GetOrOpenFile finds the slot filled and does not look for the path on disk.
    m_Files[index].file = file;
    RegisterFileReferences(index);
    // Taken while the main mutex is held. Code that holds the stream mutex must therefore not ask
    // for the main one.
    Mutex::AutoLock streams(m_MemoryStreamMutex);
    m_MemoryStreamPaths.insert(std::string(path));
    return true;
}

bool PersistentManager::LoadFromExternalFile(std::string_view path, std::string_view filePath, uint32_t options,
                                             uint32_t readOffset)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, true);
    // Each of these cases is refused quietly; the caller has only the return value to go by.
    if (index < 0 || m_Files[index].file != nullptr || !FileExists(filePath))
        return false;
    SerializedFile* file = ORVEL_NEW(kMemSerialization, SerializedFile)();
    // The file is read from filePath but entered under path, and the two may differ. No resource
    // images are looked for.
    if (!file->OpenFromFile(filePath, nullptr, kCacheBlockSize, m_CacheBlockCount, options, readOffset))
    {
        ORVEL_DELETE(file, kMemSerialization);
        return false;
    }
    file->SetIsExternalFile(true);
    m_Files[index].file = file;
    RegisterFileReferences(index);
    Mutex::AutoLock streams(m_MemoryStreamMutex);
    m_MemoryStreamPaths.insert(std::string(path));
    return true;
}

// Closes whatever file is open under the path, one opened from disk included. The instance ids of
// its objects stay in the remapper until ForgetInstanceIDsOfPath drops them.
void PersistentManager::UnloadStream(std::string_view path)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, false);
    if (index < 0 || m_Files[index].file == nullptr)
        return;
    CloseFile(index);
    Mutex::AutoLock streams(m_MemoryStreamMutex);
    m_MemoryStreamPaths.erase(std::string(path));
}

// Closes every open file that can be opened again from its path, whether or not loaded objects
// came from it; the next read reopens it. Reads hold the main mutex throughout, so another thread
// cannot lose a file in the middle of one.
void PersistentManager::UnloadUnusedSerializedFiles()
{
    ScopedLock lock(*this);
    int unloaded = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        SerializedFile* file = m_Files[i].file;
        if (file == nullptr)
            continue;
        // Memory-stream and external files cannot be reopened from a path of their own.
        if (file->IsMemoryStream() || file->IsExternalFile())
        {
            ++kept;
            continue;
        }
        CloseFile(static_cast<int>(i));
        ++unloaded;
    }
    PrintToConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n",
                   unloaded, kept, 0);
}

bool PersistentManager::IsStreamLoaded(std::string_view path)
{
    // Has its own mutex, so the question need not wait for a long read that holds the main one.
    Mutex::AutoLock streams(m_MemoryStreamMutex);
    return m_MemoryStreamPaths.count(std::string(path)) != 0;
}

int PersistentManager::GetOpenFileCount()
{
    ScopedLock lock(*this);
    int count = 0;
    for (const FileSlot& slot : m_Files)
        count += slot.file != nullptr ? 1 : 0;
    return count;
}

// --- Objects ---

Object* PersistentManager::ReadObject(int instanceID)
{
    // Three places are asked in turn: the activation queue, the id map, the file. The queue has to
    // come first, because a queued object is not in the id map yet and would otherwise be read a
    // second time.
    ScopedLock lock(*this);
    if (Object* integrated = TakeFromActivationQueue(instanceID))
        return integrated;
    // A second read of a loaded object would produce a twin under the same id, which the id map
    // refuses and nothing would ever free.
    if (Object* loaded = Object::IDToPointer(instanceID))
        return loaded;

    SerializedObjectIdentifier identifier;
    if (!m_Remapper->Lookup(instanceID, identifier) || identifier.serializedFileIndex == -1)
        return nullptr;
    SerializedFile* file = OpenFileForObjectRead(identifier.serializedFileIndex);
    if (file == nullptr)
        return nullptr;

    Object* object = nullptr;
    // References met during the read are converted against this file. A nested read pushes its own
    // file and pops it again, which brings this one back to the top.
    m_ActiveFiles.push_back(identifier.serializedFileIndex);
    file->ReadObject(identifier.localID, instanceID, kCreationModeMainThread, true, nullptr, nullptr, object);
    m_ActiveFiles.pop_back();

    // A read that produces nothing leaves the pointer null, and null is returned.
    if (object != nullptr)
    {
        AwakeAfterLoadQueue::CheckConsistencyOfSceneObject(*object);
        object->AwakeAfterLoad(kAwakeReadOnMainThread);
    }
    return object;
}

// Reads the stored state into the existing object, so pointers to it and its instance id stay
// valid. It is then repaired and woken as after a first read.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
    {
        ORVEL_ERROR("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    ScopedLock lock(*this);
    const int instanceID = object->GetInstanceID();
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->Lookup(instanceID, identifier))
    {
        ORVEL_ERROR_OBJECT(instanceID, "Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* file = identifier.serializedFileIndex != -1 ? GetOrOpenFile(identifier.serializedFileIndex) : nullptr;
    if (file == nullptr)
    {
        ORVEL_ERROR_OBJECT(instanceID, "Trying to reload asset but can't find object on disk");
        return false;
    }
    // The file takes the pointer by reference, and a non-null one names the object to fill. A copy
    // is passed so that object itself cannot change.
    Object* target = object;
    m_ActiveFiles.push_back(identifier.serializedFileIndex);
    file->ReadObject(identifier.localID, instanceID, kCreationModeMainThread, true, nullptr, nullptr, target);
    m_ActiveFiles.pop_back();
    AwakeAfterLoadQueue::CheckConsistencyOfSceneObject(*object);
    object->AwakeAfterLoad(kAwakeReadOnMainThread);
    return true;
}

void PersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    // Looked up before the main mutex: the object lock comes after it in the lock order.
    Object* object = Object::IDToPointer(instanceID);
    // An object that is loaded but not persistent has nothing to undo. An id with no loaded object
    // goes on, since its mapping still has to be removed.
    if (object != nullptr && !object->IsPersistent())
        return;
    {
        ScopedLock lock(*this);
        // Must precede the removal: MarkDestroyedInFile finds the place in the file through the
        // same mapping.
        if (mode == 1)
            MarkDestroyedInFile(instanceID);
        m_Remapper->Remove(instanceID);
    }
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// May open the file just to mark the object. An id that has no file is passed over.
void PersistentManager::MarkDestroyedInFile(int instanceID)
{
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->Lookup(instanceID, identifier) || identifier.serializedFileIndex == -1)
        return;
    if (SerializedFile* file = GetOrOpenFile(identifier.serializedFileIndex))
        file->MarkObjectDestroyed(identifier.localID);
}

// Answers without reading the object, though it may open the file to look. Objects queued or being
// read on the loading thread count as available.
bool PersistentManager::IsObjectAvailable(int instanceID)
{
    ScopedLock lock(*this);
    if (IsQueuedOrLoading(instanceID))
        return true;
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->Lookup(instanceID, identifier) || identifier.serializedFileIndex == -1)
        return false;
    SerializedFile* file = GetOrOpenFile(identifier.serializedFileIndex);
    if (file == nullptr || !file->IsAvailable(identifier.localID))
        return false;
    // An object whose class is not registered, or is abstract, cannot be created from its stored
    // data, so it counts as not available.
    const ClassInfo* record = Object::ClassIDToClassRecord(file->GetClassIDOfObject(identifier.localID));
    return record != nullptr && !record->isAbstract;
}

int PersistentManager::GetClassIDAtPath(std::string_view path, int32_t localID)
{
    ScopedLock lock(*this);
    SerializedFile* file = GetSerializedFile(path);
    // The answer is -1 both for a file that does not open and for a local id the file does not
    // offer.
    if (file == nullptr || !file->IsAvailable(localID))
        return -1;
    return file->GetClassIDOfObject(localID);
}

// --- Instance ids ---

int PersistentManager::GetInstanceIDFromPathAndFileID(std::string_view path, int32_t localID)
{
    // Nothing is read from disk here: both the path and the pair receive a number on first use, so
    // an id is no proof that the object exists.
    ScopedLock lock(*this);
    const int index = InsertPathName(path, true);
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectIdentifier(index, localID));
}

// Drops the id mappings of the path's objects; its slot and index stay. True means only that the
// path was known, not that any id was removed.
bool PersistentManager::ForgetInstanceIDsOfPath(std::string_view path)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, false);
    if (index < 0)
        return false;
    dynamic_array<int32_t> removed(kMemTempAlloc);
    m_Remapper->RemoveFile(index, removed);
    return true;
}

void PersistentManager::GetLoadedInstanceIDsAtPath(std::string_view path, std::set<int32_t>& outInstanceIDs)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, false);
    if (index >= 0)
        m_Remapper->CollectLoadedInstanceIDs(index, outInstanceIDs);
}

void PersistentManager::ReserveInstanceIDsUpTo(int32_t minimum)
{
    ScopedLock lock(*this);
    m_Remapper->ReserveInstanceIDsUpTo(minimum);
}

int32_t PersistentManager::GetHighestInstanceID()
{
    ScopedLock lock(*this);
    return m_Remapper->GetHighestInstanceID();
}

// Ids are counted in two places, the remapper and the object root, and both are moved here. The
// main mutex is released before the object root is called.
void PersistentManager::ReserveInstanceIDRange()
{
    {
        ScopedLock lock(*this);
        m_Remapper->ReserveInstanceIDsUpTo(kReservedInstanceIDRange);
    }
    Object::ReserveInstanceIDRange();
}

// The outputs are written in either case, so callers must test the return value rather than the
// outputs.
bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int instanceID, int32_t& outFileIndex, int32_t& outLocalID)
{
    ScopedLock lock(*this);
    SerializedObjectIdentifier identifier;
    const bool found = m_Remapper->Lookup(instanceID, identifier);
    outFileIndex = identifier.serializedFileIndex;
    outLocalID = identifier.localID;
    return found;
}

// --- Reference conversion ---

int32_t PersistentManager::ActiveFileIndex(const char* operation) const
{
    if (m_ActiveFiles.empty())
    {
        ORVEL_ERROR("%s needs a serialized file being read or written; the reference is read as null", operation);
        return -1;
    }
    // The top of the stack is the innermost read or write under way.
    return m_ActiveFiles.back();
}

// Turns a reference as stored in the active file into an instance id. With file 5 active and its
// local file 2 mapped to index 9, the pair (2, 40) gives the id of object 40 in file 9. The target
// need not be loaded; it gets an id now and can be read later.
int PersistentManager::LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID)
{
    ScopedLock lock(*this);
    // Tested before the active file is asked for, so a null reference raises no error when no file
    // is active.
    if (pathID == 0)
        return 0;
    const int32_t active = ActiveFileIndex("Converting a file reference to an instance id");
    if (active < 0)
        return 0;
    int32_t fileIndex = active;
    // File id 0 means the active file itself and needs no lookup. An unknown file id gives the
    // null reference.
    if (fileID != 0 && !FindInMap(m_LocalToGlobal[active], fileID, fileIndex))
        return 0;
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectIdentifier(fileIndex, pathID));
}

// The reverse of LocalIdentifierToInstanceID, for writing. An object without a place in a file
// comes out as (0, 0), the null reference.
void PersistentManager::GetLocalIdentifier(int instanceID, int32_t& outFileID, int32_t& outPathID)
{
    outFileID = 0;
    outPathID = 0;
    ScopedLock lock(*this);
    SerializedObjectIdentifier identifier;
    if (instanceID == 0 || !m_Remapper->Lookup(instanceID, identifier) || identifier.serializedFileIndex == -1)
        return;
    const int32_t active = ActiveFileIndex("Converting an instance id to a file reference");
    if (active < 0)
        return;

    int32_t fileID = 0;
    // First reference from the active file to that other file: it is added to the externals, and
    // both maps learn it so that later references reuse the number.
    if (!FindInMap(m_GlobalToLocal[active], identifier.serializedFileIndex, fileID))
    {
        SerializedFile* file = m_Files[active].file;
        if (file == nullptr)
        {
            ORVEL_ERROR("Converting an instance id to a file reference needs the active serialized file open");
            return;
        }
        ExternalReference reference;
        reference.pathName = GetPathName(identifier.serializedFileIndex);
        // The result is stored as the local file id, so it has to follow the numbering of
        // RegisterFileReferences, where 0 is the file itself and externals start at 1.
        fileID = static_cast<int32_t>(file->AddExternal(reference));
        SetInMap(m_GlobalToLocal[active], identifier.serializedFileIndex, fileID);
        SetInMap(m_LocalToGlobal[active], fileID, identifier.serializedFileIndex);
    }
    outFileID = fileID;
    outPathID = identifier.localID;
}

// For conversions made outside this manager's own reads. Each successful push needs one
// PopActiveFile, since every conversion goes by the top of the stack.
void PersistentManager::PushActiveFile(int fileIndex)
{
    ScopedLock lock(*this);
    if (!IsValidFileIndex(fileIndex))
    {
        ORVEL_ERROR("Serialized file index %d is not registered with the persistent manager", fileIndex);
        return;
    }
    m_ActiveFiles.push_back(fileIndex);
}

void PersistentManager::PopActiveFile()
{
    ScopedLock lock(*this);
    if (m_ActiveFiles.empty())
    {
        ORVEL_ERROR("The persistent manager's active-file stack is empty");
        return;
    }
    m_ActiveFiles.pop_back();
}

// The map is a sequence sorted by key, so a binary search finds the entry. A miss leaves outValue
// as it was.
bool PersistentManager::FindInMap(const FileIDMap& map, int32_t key, int32_t& outValue)
{
    const auto found = std::lower_bound(map.begin(), map.end(), key,
                                        [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    if (found == map.end() || found->first != key)
        return false;
    outValue = found->second;
    return true;
}

// Inserting at the lower bound keeps the order FindInMap relies on: with keys 2 and 9, key 5 goes
// in before 9. A key already present has its value replaced.
void PersistentManager::SetInMap(FileIDMap& map, int32_t key, int32_t value)
{
    const auto found = std::lower_bound(map.begin(), map.end(), key,
                                        [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    if (found != map.end() && found->first == key)
        found->second = value;
    else
        map.insert(found, std::make_pair(key, value));
}

void PersistentManager::AwakeQueue(AwakeAfterLoadQueue& queue)
{
    // Damaged links between loaded game objects, components and Transforms are mended before any
    // of them wakes, so that nothing walks, activates or destroys a broken graph.
    queue.CheckConsistencyOfSceneObjects();
    queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
}

// --- Threaded loading ---

ThreadActivationEntry& PersistentManager::CreateActivationEntry(int instanceID)
{
    // Appends an unfinished entry and returns a reference into its list node. It stays valid until
    // the entry is removed, which IntegrateThreadedObjects and TakeFromActivationQueue do only
    // after completion.
    Mutex::AutoLock integration(m_IntegrationMutex);
    ThreadActivationEntry entry;
    entry.instanceID = instanceID;
    m_Threaded->list.push_back(entry);
    m_Threaded->CountChanged();
    const auto node = std::prev(m_Threaded->list.end());
    // A second entry for the same id takes over the index; the older one stays in the list.
    m_Threaded->index[instanceID] = node;
    return *node;
}

void PersistentManager::CompleteActivationEntry(ThreadActivationEntry& entry)
{
    // Set under the mutex, so a main thread that sees the flag also sees the object as the loading
    // thread left it. The main thread may remove the entry right after this, so the caller must
    // not touch it again.
    Mutex::AutoLock integration(m_IntegrationMutex);
    entry.threadAwakeCompleted = true;
}

// Called with the integration mutex held and returns with it released on every path. The entry
// must be a copy already removed from the queue. Returns the object that ends up in the id map, or
// null if the read produced none.
Object* PersistentManager::IntegrateEntry(const ThreadActivationEntry& entry)
{
    if (entry.object == nullptr)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    // Integration mutex, then the id map's lock: the order every thread keeps.
    Object::LockInstanceIDMap();
    // Looking up and inserting happen under one hold of the id map's lock, so no other thread can
    // register the same id in between.
    Object* existing = Object::IDToPointerNoLock(entry.instanceID);
    if (existing == nullptr)
        Object::InsertInstanceIDNoLock(entry.object);
    Object::UnlockInstanceIDMap();
    m_IntegrationMutex.Unlock();
    if (existing != nullptr && existing != entry.object)
    {
        // The main thread read the object itself meanwhile. The map keeps the live one; the queued
        // twin could never be reached and would only leak.
        ORVEL_ERROR_OBJECT(
            entry.instanceID,
            "An object read on the loading thread was loaded again on the main thread; the second copy is discarded");
        Object::DeleteWithoutUnregister(entry.object);
        return existing;
    }
    // Without the integration mutex: the after-load step may dereference references, which can
    // reach back into the queue. The repair of a scene object comes first, as for every load.
    AwakeAfterLoadQueue::CheckConsistencyOfSceneObject(*entry.object);
    entry.object->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    return entry.object;
}

// Lets the loading thread look at the queue again. Callers have already released the integration
// mutex.
void PersistentManager::NotifyQueueChanged()
{
    {
        std::lock_guard<std::mutex> lock(m_Threaded->wakeMutex);
        ++m_Threaded->changes;
    }
    m_Threaded->wake.notify_all();
}

// Reads one object on behalf of the loading thread: enter it in the queue, read it, run its
// threaded step, mark it complete. The caller holds the main mutex and has raised
// m_ThreadedBatchDepth, so that EndThreadedBatch later clears the id noted here.
Object* PersistentManager::ReadQueuedObject(int instanceID, const SerializedObjectIdentifier& identifier, SerializedFile& file,
                                            bool persistent)
{
    m_ActiveFiles.push_back(identifier.serializedFileIndex);
    ThreadActivationEntry& entry = CreateActivationEntry(instanceID);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // Stays until the whole batch ends, even after the main thread has integrated the object,
        // so that the same batch does not read it again.
        m_Threaded->beingLoaded.insert(instanceID);
    }
    // Read straight into the entry, so that a reference back to this object met during its own
    // read (a cycle) finds it through the queue instead of producing a twin.
    file.ReadObject(identifier.localID, instanceID, kCreationModeLoadingThread, persistent, nullptr, nullptr, entry.object);
    m_ActiveFiles.pop_back();
    // Copied before completion, because the entry may be gone as soon as it is marked complete.
    Object* object = entry.object;
    if (object != nullptr)
        object->AwakeAfterLoadThreaded();
    CompleteActivationEntry(entry);
    return object;
}

// Only the outermost batch clears the ids. A ReadObjectThreaded inside LoadObjectsThreaded takes
// the depth from 2 to 1 and leaves them; the outer call takes it to 0 and clears them.
void PersistentManager::EndThreadedBatch()
{
    if (--m_ThreadedBatchDepth > 0)
        return;
    m_ThreadedBatchDepth = 0;
    Mutex::AutoLock integration(m_IntegrationMutex);
    m_Threaded->beingLoaded.clear();
}

Object* PersistentManager::ReadObjectThreaded(int instanceID)
{
    ScopedLock lock(*this);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // An object met again during its own read is answered here. Its pointer may still be null
        // or its fields half read.
        const auto found = m_Threaded->index.find(instanceID);
        if (found != m_Threaded->index.end())
            return found->second->object;
    }
    SerializedObjectIdentifier identifier;
    if (instanceID == 0 || !m_Remapper->Lookup(instanceID, identifier) || identifier.serializedFileIndex == -1)
        return nullptr;
    SerializedFile* file = OpenFileForObjectRead(identifier.serializedFileIndex);
    if (file == nullptr)
        return nullptr;
    // A scene object of the level being loaded (inside the preallocated range) is not persistent.
    const bool persistent = !(m_Remapper->HasPreallocatedRange() && m_Remapper->IsInPreallocatedRange(instanceID));
    // Counts as a batch of its own, or as a nested one when a read under way asks for a reference.
    ++m_ThreadedBatchDepth;
    Object* object = ReadQueuedObject(instanceID, identifier, *file, persistent);
    // Outside a batch the id would otherwise stay "being loaded" after its integration, and an id
    // whose read produced nothing would count as available for ever.
    EndThreadedBatch();
    return object;
}

// Writes 0 over each id that needs no read and keeps the positions, so the array still matches the
// caller's other arrays: with 12 loaded, 10, 12, 14 becomes 10, 0, 14. The queue is asked before
// the id map because IntegrateEntry registers an object before it lets go of the integration
// mutex; one moving across is then seen in one of the two.
void PersistentManager::DropLoadedOrQueuedIDs(int32_t* instanceIDs, int count)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        for (int i = 0; i < count; ++i)
        {
            if (m_Threaded->index.count(instanceIDs[i]) != 0 || m_Threaded->beingLoaded.count(instanceIDs[i]) != 0)
                instanceIDs[i] = 0;
        }
    }
    Object::LockInstanceIDMap();
    Object::ZeroLoadedInstanceIDs(instanceIDs, count);
    Object::UnlockInstanceIDMap();
}

void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, int count, LoadProgress* progress)
{
    if (count <= 0)
        return;
    if (instanceIDs == nullptr)
    {
        ORVEL_ERROR("LoadObjectsThreaded was given no ids for a count of %d", count);
        return;
    }
    ScopedLock lock(*this);
    ++m_ThreadedBatchDepth;
    // A copy, because ids that need no read are set to 0 and the caller's array is not to change.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.assign(instanceIDs, instanceIDs + count);
    DropLoadedOrQueuedIDs(ids.data(), count);

    for (int i = 0; i < count; ++i)
    {
        const int32_t instanceID = ids[i];
        bool skip = instanceID == 0;
        if (!skip)
        {
            // Read earlier in this batch: as the second of two equal ids, or through a reference.
            Mutex::AutoLock integration(m_IntegrationMutex);
            skip = m_Threaded->beingLoaded.count(instanceID) != 0;
        }
        SerializedObjectIdentifier identifier;
        SerializedFile* file = nullptr;
        // An id without a place in a file, or whose file does not open, is passed over and the
        // batch goes on.
        if (!skip && m_Remapper->Lookup(instanceID, identifier) && identifier.serializedFileIndex != -1)
            file = OpenFileForObjectRead(identifier.serializedFileIndex);
        if (file != nullptr)
        {
            const bool persistent = !(m_Remapper->HasPreallocatedRange() && m_Remapper->IsInPreallocatedRange(instanceID));
            ReadQueuedObject(instanceID, identifier, *file, persistent);
        }
        // Skipped ids count too, so the progress reaches its total.
        if (progress != nullptr)
            progress->Step(1.0f);
    }
    EndThreadedBatch();
}

// Reads the listed objects of one file, or all of them when count is negative. True is returned
// when the path has no index or its file does not open.
bool PersistentManager::LoadFileCompletelyThreaded(std::string_view path, const int32_t* localIDs, int32_t* outInstanceIDs,
                                                   int count, bool preallocate, LoadProgress* progress)
{
    ScopedLock lock(*this);
    const int fileIndex = InsertPathName(path, true);
    if (fileIndex < 0)
        return true;
    SerializedFile* file = GetOrOpenFile(fileIndex);
    if (file == nullptr)
        return true;

    // Declared out here because localIDs points into it for the rest of the call.
    dynamic_array<int32_t> allLocalIDs(kMemTempAlloc);
    if (count < 0)
    {
        file->GetAllFileIDs(allLocalIDs);
        localIDs = allLocalIDs.data();
        count = static_cast<int>(allLocalIDs.size());
        // The caller could not know how many objects the file holds, so they are added to the
        // total here.
        if (progress != nullptr)
            progress->total += static_cast<float>(count);
    }
    else if (count > 0 && localIDs == nullptr)
    {
        ORVEL_ERROR("LoadFileCompletelyThreaded was given no local ids for a count of %d", count);
        return false;
    }
    dynamic_array<int32_t> temporaryIDs(kMemTempAlloc);
    // The caller's array is the working array, so it ends up with 0 for each object that was
    // loaded or queued before. With a negative count it needs room for every object in the file.
    int32_t* ids = outInstanceIDs;
    if (ids == nullptr)
    {
        temporaryIDs.resize_uninitialized(static_cast<size_t>(count));
        ids = temporaryIDs.data();
    }

    // A refused range (one already active, or local ids too large) falls back to stored ids.
    const bool preallocated = preallocate && count > 0 && m_Remapper->SetPreallocatedRange(fileIndex, localIDs, static_cast<size_t>(count));
    // Positions whose object had a stored id before the range: it is kept (the object may be
    // loaded already, or be reached under it later), and the object stays persistent.
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    if (preallocated)
    {
        stored.resize_initialized(static_cast<size_t>(count), 0);
        bool anyStored = false;
        for (int i = 0; i < count; ++i)
        {
            int32_t storedID = 0;
            if (m_Remapper->FindStoredInstanceID(SerializedObjectIdentifier(fileIndex, localIDs[i]), storedID))
            {
                ids[i] = storedID;
                stored[static_cast<size_t>(i)] = 1;
                anyStored = true;
            }
            else
            {
                // The id follows from the local id alone: with base 1000, local id 7 becomes 1014.
                ids[i] = m_Remapper->GetPreallocatedBase() + 2 * localIDs[i];
            }
        }
        // Computed ids are new: only the kept ones can name an object loaded or queued already.
        if (anyStored)
            DropLoadedOrQueuedIDs(ids, count);
    }
    else
    {
        // Without a range each pair gets its ordinary stored id, new or old, so any of them may
        // already name a loaded object.
        for (int i = 0; i < count; ++i)
            ids[i] = m_Remapper->GetOrCreateInstanceID(SerializedObjectIdentifier(fileIndex, localIDs[i]));
        DropLoadedOrQueuedIDs(ids, count);
    }

    ++m_ThreadedBatchDepth;
    for (int i = 0; i < count; ++i)
    {
        bool skip = ids[i] == 0;
        if (!skip)
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            skip = m_Threaded->beingLoaded.count(ids[i]) != 0;
        }
        // Only objects under a freshly computed id are not persistent; those with a stored id are,
        // as is everything read without a range.
        const bool persistent = !preallocated || stored[static_cast<size_t>(i)] != 0;
        if (!skip)
            ReadQueuedObject(ids[i], SerializedObjectIdentifier(fileIndex, localIDs[i]), *file, persistent);
        if (progress != nullptr)
            progress->Step(1.0f);
    }
    EndThreadedBatch();

    // Cleared only by the call that set it, and after the last read, since a nested
    // ReadObjectThreaded asks the range whether its object is persistent.
    if (preallocated)
        m_Remapper->ClearPreallocatedRange();
    return false;
}

// Called by the loading thread, without the main mutex: an object being woken may call ReadObject,
// which needs that mutex, and the queue would then not empty.
void PersistentManager::AllowIntegrationAndWait()
{
    // The flag is atomic and the queue's length is mirrored in an atomic, so the waiting thread
    // never takes the integration mutex: the main thread's try-lock always finds it free.
    m_IntegrationAllowed.store(true, std::memory_order_seq_cst);
    for (;;)
    {
        uint64_t seen = 0;
        {
            // The counter is noted before the length is read. A change that falls between the two
            // makes the wait below return at once instead of after a full poll interval.
            std::lock_guard<std::mutex> lock(m_Threaded->wakeMutex);
            seen = m_Threaded->changes;
        }
        if (m_Threaded->count.load(std::memory_order_acquire) == 0)
            break;
        std::unique_lock<std::mutex> lock(m_Threaded->wakeMutex);
        m_Threaded->wake.wait_for(lock, std::chrono::duration<double>(kIntegrationPollSeconds),
                                  [&] { return m_Threaded->changes != seen; });
    }
    // An empty queue does not say that the last object has finished waking, since
    // IntegrateThreadedObjects removes an entry before it wakes the object.
    m_IntegrationAllowed.store(false, std::memory_order_seq_cst);
}

// Hands every queued object to the given queue at once. Completion flags are not looked at, so the
// loading thread must have finished its reads. Entries whose read produced nothing are dropped.
void PersistentManager::MoveActivationQueueToAwakeQueue(AwakeAfterLoadQueue& queue)
{
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        queue.Reserve(m_Threaded->list.size());
        for (const ThreadActivationEntry& entry : m_Threaded->list)
        {
            if (entry.object != nullptr)
                queue.Add(entry.object);
        }
        m_Threaded->Clear();
    }
    NotifyQueueChanged();
}

// Integrates queued objects on the main thread until the budget is spent, but at least one if it
// is ready, as the time is checked after each. With a budget of 2 ms and objects of 1.5 ms, two
// are integrated: 1.5 ms is still within it, 3 ms is not.
void PersistentManager::IntegrateThreadedObjects(float budgetSeconds)
{
    // A try-lock, so a frame does not wait for the loading thread; a failed try leaves the work to
    // a later call.
    if (!IsIntegrationAllowed() || !m_IntegrationMutex.TryLock())
        return;
    // Tells whether this function still has the mutex to release, since IntegrateEntry releases it
    // on the way.
    bool held = true;
    bool integrated = false;
    // The flag is read again under the mutex, as the loading thread may have withdrawn permission
    // since the first test.
    if (!m_Threaded->list.empty() && IsIntegrationAllowed())
    {
        const double start = GetLoadingClockSeconds();
        for (;;)
        {
            const auto first = m_Threaded->list.begin();
            // Only the front entry is considered, which keeps the order of the queue; an
            // unfinished one stops this call.
            if (!first->threadAwakeCompleted)
            {
                ORVEL_ERROR("Stalling Integration because ThreadAwake for object is not completed");
                break;
            }
            // Copied, because Remove frees the node.
            const ThreadActivationEntry entry = *first;
            m_Threaded->Remove(first);
            integrated = true;
            IntegrateEntry(entry);
            held = false;
            // The mutex was free while the object woke, so both the permission and the lock have
            // to be won again.
            if (!IsIntegrationAllowed() || !m_IntegrationMutex.TryLock())
                break;
            held = true;
            if (m_Threaded->list.empty() || GetLoadingClockSeconds() - start > static_cast<double>(budgetSeconds))
                break;
        }
    }
    if (held)
        m_IntegrationMutex.Unlock();
    // Runs after the mutex is released, and only if an entry was removed.
    if (integrated)
        NotifyQueueChanged();
}

bool PersistentManager::HasObjectsToIntegrate()
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return !m_Threaded->list.empty();
}

int PersistentManager::GetActivationQueueSize()
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return static_cast<int>(m_Threaded->list.size());
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    MoveActivationQueueToAwakeQueue(queue);
    // Every object is registered before any of them wakes, so that one that looks up another while
    // waking finds it in the id map.
    queue.RegisterObjectInstanceIDs();
    AwakeQueue(queue);
}

// Integrates one object ahead of its turn because the main thread needs it now. Null means that it
// is not queued or is still being read.
Object* PersistentManager::TakeFromActivationQueue(int instanceID)
{
    // Locked by hand, because IntegrateEntry does the unlocking.
    m_IntegrationMutex.Lock();
    const auto found = m_Threaded->index.find(instanceID);
    if (found == m_Threaded->index.end())
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (!found->second->threadAwakeCompleted)
    {
        m_IntegrationMutex.Unlock();
        ORVEL_ERROR("Internal thread activation error. Activating object that has not been fully thread loaded.");
        return nullptr;
    }
    const ThreadActivationEntry entry = *found->second;
    // Remove takes the iterator by value. That matters here, as it erases the index entry that
    // found->second lives in.
    m_Threaded->Remove(found->second);
    Object* live = IntegrateEntry(entry);
    NotifyQueueChanged();
    // This may be an object the main thread had loaded already, when IntegrateEntry discarded the
    // queued twin.
    return live;
}

Object* PersistentManager::FindInActivationQueue(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    const auto found = m_Threaded->index.find(instanceID);
    if (found == m_Threaded->index.end())
        return nullptr;
    // The loading thread writes the object pointer during the read without this mutex; only a
    // completed entry's pointer is safe to hand to another thread.
    if (CurrentThreadIsMainThread() && !found->second->threadAwakeCompleted)
        return nullptr;
    // The object stays in the queue and is not woken. Other threads can also be given an
    // unfinished object here, possibly still null.
    return found->second->object;
}

// Covers objects already integrated in the running batch too, since their ids stay in beingLoaded
// until it ends.
bool PersistentManager::IsQueuedOrLoading(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return m_Threaded->index.count(instanceID) != 0 || m_Threaded->beingLoaded.count(instanceID) != 0;
}

// --- PathNamePersistentManager ---

PathNamePersistentManager::PathNamePersistentManager(int cacheBlockCount) : PersistentManager(cacheBlockCount) {}

PathNamePersistentManager::~PathNamePersistentManager()
{
    // The files go while this manager's path list, which GetPathName reads, still exists.
    CloseAllFiles();
}

// Gives each path, compared without case, a fixed index. If "Level1" is registered first, "level1"
// finds the same index and GetPathName still answers "Level1". Paths are not removed, so an index
// keeps its meaning.
int PathNamePersistentManager::InsertPathName(std::string_view path, bool create)
{
    ScopedLock lock(*this);
    std::string key = ToLower(path);
    const auto found = m_PathIndex.find(key);
    if (found != m_PathIndex.end())
        return found->second;
    if (!create)
        return -1;
    // The index is the position in m_PathList and in the slot arrays alike, so every new path adds
    // exactly one element to each.
    const int index = static_cast<int>(m_PathList.size());
    m_PathIndex.emplace(std::move(key), index);
    m_PathList.emplace_back(path);
    AddFileSlot();
    return index;
}

// Returns a copy, which stays valid when the list grows after the lock is released.
std::string PathNamePersistentManager::GetPathName(int fileIndex) const
{
    ScopedLock lock(*this);
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_PathList.size())
        return std::string();
    return m_PathList[fileIndex];
}

// --- The global instance ---

namespace
{
void EnterPersistentManagerHooks()
{
    PersistentManagerHooks hooks;
    hooks.readObject = &HookReadObject;
    hooks.readObjectThreaded = &HookReadObjectThreaded;
    hooks.isObjectAvailable = &HookIsObjectAvailable;
    hooks.makeObjectUnpersistent = &HookMakeObjectUnpersistent;
    hooks.instanceIDToFileIDAndPathID = &HookInstanceIDToFileIDAndPathID;
    hooks.fileIDAndPathIDToInstanceID = &HookFileIDAndPathIDToInstanceID;
    SetPersistentManagerHooks(&hooks);
}
} // namespace

void InitPathNamePersistentManager()
{
    if (s_PersistentManager != nullptr)
    {
        ORVEL_ERROR("The persistent manager already exists; the second one is not made");
        return;
    }
    s_PersistentManager = ORVEL_NEW(kMemManager, PathNamePersistentManager)(PersistentManager::kDefaultCacheBlockCount);
    // The hooks are entered after the global is set, so the first call-up already finds a manager.
    EnterPersistentManagerHooks();
}

// Takes the global manager out of service without deleting it. The caller now owns it and has to
// hand it to RestorePersistentManager or delete it.
PersistentManager* DetachPersistentManager()
{
    PersistentManager* manager = s_PersistentManager;
    if (manager != nullptr)
        SetPersistentManagerHooks(nullptr);
    s_PersistentManager = nullptr;
    return manager;
}

void RestorePersistentManager(PersistentManager* manager)
{
    // The present manager is deleted first, so the one passed in must not be the same object. Null
    // leaves no manager at all.
    DeletePersistentManager();
    s_PersistentManager = manager;
    if (manager != nullptr)
        EnterPersistentManagerHooks();
}

PersistentManager* GetPersistentManager() { return s_PersistentManager; }

void DeletePersistentManager()
{
    if (s_PersistentManager == nullptr)
        return;
    // Hooks and global go before the deletion, because the destructor deletes queued objects and
    // their call-ups must not reach a manager being torn down.
    SetPersistentManagerHooks(nullptr);
    PersistentManager* manager = s_PersistentManager;
    s_PersistentManager = nullptr;
    ORVEL_DELETE(manager, kMemManager);
}
