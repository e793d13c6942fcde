#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"

namespace
{
PersistentManager* s_PersistentManager = nullptr;

// Releases a lock taken by the constructor, whatever path the function leaves by.
class ScopedLock
{
public:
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
bool HookIsObjectAvailable(int instanceID)
{
    return s_PersistentManager != nullptr && s_PersistentManager->IsObjectAvailable(instanceID);
}
void HookMakeObjectUnpersistent(int instanceID, int mode)
{
    if (s_PersistentManager != nullptr)
        s_PersistentManager->MakeObjectUnpersistent(instanceID, mode);
}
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

const char* const kBuiltinResourceFiles[] = {
    "library/orvel default resources",
    "library/orvel_web_old",
    "library/orvel editor resources",
};
} // namespace

std::string GetLevelPathName(int levelIndex) { return FormatString("level%d", levelIndex); }
std::string GetSharedAssetsPathName(int levelIndex) { return FormatString("sharedassets%d.assets", levelIndex); }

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

bool PersistentManager::CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

// --- Lifetime ---

PersistentManager::PersistentManager(int cacheBlockCount)
    : m_Remapper(ORVEL_NEW(kMemSerialization, Remapper)()), m_CacheBlockCount(cacheBlockCount > 0 ? cacheBlockCount : kDefaultCacheBlockCount)
{
    RegisterTypeNameConversions();
}

PersistentManager::~PersistentManager()
{
    {
        ScopedLock lock(*this);
        CloseAllFiles();
        ORVEL_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
        ClearTypeNameConversions();
    }
}

void PersistentManager::CloseAllFiles()
{
    ScopedLock lock(*this);
    for (size_t i = 0; i < m_Files.size(); ++i)
        CloseFile(static_cast<int>(i));
}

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
    return InsertPathName(reference.pathName, create);
}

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
    ScopedLock lock(*this);
    if (!IsValidFileIndex(fileIndex))
    {
        if (fileIndex != -1)
            ErrorString(FormatString("Serialized file index %d is not registered with the persistent manager", fileIndex).c_str());
        return nullptr;
    }
    if (m_Files[fileIndex].file != nullptr)
        return m_Files[fileIndex].file;

    const std::string path = GetPathName(fileIndex);
    if (path.empty())
        return nullptr;
    const std::string resolved = ResolvePath(path);
    if (!FileExists(resolved))
        return nullptr;

    SerializedFile* file = ORVEL_NEW(kMemSerialization, SerializedFile)();
    ResourceImage* images[kResourceImageCount] = {};
    for (int image = 0; image < kResourceImageCount; ++image)
    {
        const std::string imagePath = GetResourceImagePath(resolved, image);
        if (FileExists(imagePath))
            images[image] = ORVEL_NEW(kMemResource, ResourceImage)(imagePath, image == kResourceImageStreamed);
    }
    const uint32_t options = IsBuiltinResourceFile(path) ? SerializedFile::kOptionBuiltinResourceFile : 0u;
    // The file owns the images from here on, whatever the result.
    if (!file->OpenFromFile(resolved, images, kCacheBlockSize, m_CacheBlockCount, options, 0))
    {
        ORVEL_DELETE(file, kMemSerialization);
        return nullptr;
    }
    m_Files[fileIndex].file = file;
    RegisterFileReferences(fileIndex);
    // Registering the externals' paths grows the slot array, so the slot is looked up anew.
    return m_Files[fileIndex].file;
}

PersistentManager::FileSlot PersistentManager::GetFileSlot(int fileIndex)
{
    ScopedLock lock(*this);
    return IsValidFileIndex(fileIndex) ? m_Files[fileIndex] : FileSlot();
}

void PersistentManager::RegisterFileReferences(int fileIndex)
{
    SerializedFile& file = *m_Files[fileIndex].file;
    m_Files[fileIndex].highestLocalID = std::max(m_Files[fileIndex].highestLocalID, file.GetHighestLocalID());
    for (size_t i = 0; i < file.GetExternalCount(); ++i)
    {
        const int global = InsertPathName(file.GetExternal(i), true);
        if (global < 0)
            continue;
        // Indexed anew each time: InsertPathName may have grown the map arrays.
        SetInMap(m_GlobalToLocal[fileIndex], global, static_cast<int32_t>(i + 1));
        SetInMap(m_LocalToGlobal[fileIndex], static_cast<int32_t>(i + 1), global);
    }
    SetInMap(m_GlobalToLocal[fileIndex], fileIndex, 0);
    SetInMap(m_LocalToGlobal[fileIndex], 0, fileIndex);
}

void PersistentManager::CloseFile(int fileIndex)
{
    if (m_Files[fileIndex].file == nullptr)
        return;
    ORVEL_DELETE(m_Files[fileIndex].file, kMemSerialization);
    m_Files[fileIndex].file = nullptr;
    FileIDMap().swap(m_GlobalToLocal[fileIndex]);
    FileIDMap().swap(m_LocalToGlobal[fileIndex]);
}

SerializedFile* PersistentManager::GetSerializedFile(std::string_view path)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, true);
    return index >= 0 ? GetOrOpenFile(index) : nullptr;
}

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
        ErrorString(FormatString("The serialized file '%.*s' is already open", static_cast<int>(path.size()), path.data()).c_str());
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
    m_Files[index].file = file;
    RegisterFileReferences(index);
    Mutex::AutoLock streams(m_MemoryStreamMutex);
    m_MemoryStreamPaths.insert(std::string(path));
    return true;
}

bool PersistentManager::LoadFromExternalFile(std::string_view path, std::string_view filePath, uint32_t options,
                                             uint32_t readOffset)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, true);
    if (index < 0 || m_Files[index].file != nullptr || !FileExists(filePath))
        return false;
    SerializedFile* file = ORVEL_NEW(kMemSerialization, SerializedFile)();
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
    SerializedFile* file = GetOrOpenFile(identifier.serializedFileIndex);
    if (file == nullptr)
        return nullptr;

    Object* object = nullptr;
    m_ActiveFiles.push_back(identifier.serializedFileIndex);
    file->ReadObject(identifier.localID, instanceID, kCreationModeMainThread, true, nullptr, nullptr, object);
    m_ActiveFiles.pop_back();

    if (object != nullptr)
        object->AwakeAfterLoad(kAwakeReadOnMainThread);
    return object;
}

bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    ScopedLock lock(*this);
    const int instanceID = object->GetInstanceID();
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->Lookup(instanceID, identifier))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", instanceID);
        return false;
    }
    SerializedFile* file = identifier.serializedFileIndex != -1 ? GetOrOpenFile(identifier.serializedFileIndex) : nullptr;
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", instanceID);
        return false;
    }
    Object* target = object;
    m_ActiveFiles.push_back(identifier.serializedFileIndex);
    file->ReadObject(identifier.localID, instanceID, kCreationModeMainThread, true, nullptr, nullptr, target);
    m_ActiveFiles.pop_back();
    object->AwakeAfterLoad(kAwakeReadOnMainThread);
    return true;
}

void PersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    // Looked up before the main mutex: the object lock comes after it in the lock order.
    Object* object = Object::IDToPointer(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    {
        ScopedLock lock(*this);
        if (mode == 1)
            MarkDestroyedInFile(instanceID);
        m_Remapper->Remove(instanceID);
    }
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::MarkDestroyedInFile(int instanceID)
{
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->Lookup(instanceID, identifier) || identifier.serializedFileIndex == -1)
        return;
    if (SerializedFile* file = GetOrOpenFile(identifier.serializedFileIndex))
        file->MarkObjectDestroyed(identifier.localID);
}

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
    const ClassInfo* record = Object::ClassIDToClassRecord(file->GetClassIDOfObject(identifier.localID));
    return record != nullptr && !record->isAbstract;
}

int PersistentManager::GetClassIDAtPath(std::string_view path, int32_t localID)
{
    ScopedLock lock(*this);
    SerializedFile* file = GetSerializedFile(path);
    if (file == nullptr || !file->IsAvailable(localID))
        return -1;
    return file->GetClassIDOfObject(localID);
}

// --- Instance ids ---

int PersistentManager::GetInstanceIDFromPathAndFileID(std::string_view path, int32_t localID)
{
    ScopedLock lock(*this);
    const int index = InsertPathName(path, true);
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectIdentifier(index, localID));
}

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

void PersistentManager::ReserveInstanceIDRange()
{
    {
        ScopedLock lock(*this);
        m_Remapper->ReserveInstanceIDsUpTo(kReservedInstanceIDRange);
    }
    Object::ReserveInstanceIDRange();
}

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
        ErrorString(FormatString("%s needs a serialized file being read or written; the reference is read as null", operation).c_str());
        return -1;
    }
    return m_ActiveFiles.back();
}

int PersistentManager::LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID)
{
    ScopedLock lock(*this);
    if (pathID == 0)
        return 0;
    const int32_t active = ActiveFileIndex("Converting a file reference to an instance id");
    if (active < 0)
        return 0;
    int32_t fileIndex = active;
    if (fileID != 0 && !FindInMap(m_LocalToGlobal[active], fileID, fileIndex))
        return 0;
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectIdentifier(fileIndex, pathID));
}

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
    if (!FindInMap(m_GlobalToLocal[active], identifier.serializedFileIndex, fileID))
    {
        SerializedFile* file = m_Files[active].file;
        if (file == nullptr)
        {
            ErrorString("Converting an instance id to a file reference needs the active serialized file open");
            return;
        }
        ExternalReference reference;
        reference.pathName = GetPathName(identifier.serializedFileIndex);
        fileID = static_cast<int32_t>(file->AddExternal(reference));
        SetInMap(m_GlobalToLocal[active], identifier.serializedFileIndex, fileID);
        SetInMap(m_LocalToGlobal[active], fileID, identifier.serializedFileIndex);
    }
    outFileID = fileID;
    outPathID = identifier.localID;
}

void PersistentManager::PushActiveFile(int fileIndex)
{
    ScopedLock lock(*this);
    if (!IsValidFileIndex(fileIndex))
    {
        ErrorString(FormatString("Serialized file index %d is not registered with the persistent manager", fileIndex).c_str());
        return;
    }
    m_ActiveFiles.push_back(fileIndex);
}

void PersistentManager::PopActiveFile()
{
    ScopedLock lock(*this);
    if (m_ActiveFiles.empty())
    {
        ErrorString("The persistent manager's active-file stack is empty");
        return;
    }
    m_ActiveFiles.pop_back();
}

bool PersistentManager::FindInMap(const FileIDMap& map, int32_t key, int32_t& outValue)
{
    const auto found = std::lower_bound(map.begin(), map.end(), key,
                                        [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    if (found == map.end() || found->first != key)
        return false;
    outValue = found->second;
    return true;
}

void PersistentManager::SetInMap(FileIDMap& map, int32_t key, int32_t value)
{
    const auto found = std::lower_bound(map.begin(), map.end(), key,
                                        [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    if (found != map.end() && found->first == key)
        found->second = value;
    else
        map.insert(found, std::make_pair(key, value));
}

void PersistentManager::AwakeQueue(AwakeAfterLoadQueue& queue) { queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead); }

Object* PersistentManager::TakeFromActivationQueue(int /*instanceID*/)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return nullptr;
}

bool PersistentManager::IsQueuedOrLoading(int /*instanceID*/)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return false;
}

// --- PathNamePersistentManager ---

PathNamePersistentManager::PathNamePersistentManager(int cacheBlockCount) : PersistentManager(cacheBlockCount) {}

PathNamePersistentManager::~PathNamePersistentManager()
{
    // The files go while this manager's path list, which GetPathName reads, still exists.
    CloseAllFiles();
}

int PathNamePersistentManager::InsertPathName(std::string_view path, bool create)
{
    ScopedLock lock(*this);
    std::string key = ToLower(path);
    const auto found = m_PathIndex.find(key);
    if (found != m_PathIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int index = static_cast<int>(m_PathList.size());
    m_PathIndex.emplace(std::move(key), index);
    m_PathList.emplace_back(path);
    AddFileSlot();
    return index;
}

std::string PathNamePersistentManager::GetPathName(int fileIndex) const
{
    ScopedLock lock(*this);
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_PathList.size())
        return std::string();
    return m_PathList[fileIndex];
}

// --- The global instance ---

void InitPathNamePersistentManager()
{
    if (s_PersistentManager != nullptr)
    {
        ErrorString("The persistent manager already exists; the second one is not made");
        return;
    }
    s_PersistentManager = ORVEL_NEW(kMemManager, PathNamePersistentManager)(PersistentManager::kDefaultCacheBlockCount);

    PersistentManagerHooks hooks;
    hooks.readObject = &HookReadObject;
    // No threaded read until the loading thread's activation queue exists: an object read off the
    // main thread would have nowhere to wait for its integration.
    hooks.readObjectThreaded = nullptr;
    hooks.isObjectAvailable = &HookIsObjectAvailable;
    hooks.makeObjectUnpersistent = &HookMakeObjectUnpersistent;
    hooks.instanceIDToFileIDAndPathID = &HookInstanceIDToFileIDAndPathID;
    hooks.fileIDAndPathIDToInstanceID = &HookFileIDAndPathIDToInstanceID;
    SetPersistentManagerHooks(&hooks);
}

PersistentManager* GetPersistentManager() { return s_PersistentManager; }

void DeletePersistentManager()
{
    if (s_PersistentManager == nullptr)
        return;
    SetPersistentManagerHooks(nullptr);
    PersistentManager* manager = s_PersistentManager;
    s_PersistentManager = nullptr;
    ORVEL_DELETE(manager, kMemManager);
}
