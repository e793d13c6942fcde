/*
 * Opens asset bundles from disk, finds assets in them by name, checks that they fit the running
 * program, and unloads them. LoadAssetBundleFromFile reads the header and directory, registers
 * each contained file with the persistent manager at its place inside the bundle file, and hands
 * the resulting list to CreateAssetBundleObject, which finds the stored AssetBundle object or
 * makes an empty one. That list then belongs to the bundle object and says which streams to close,
 * so UnloadAssetBundle works only while it is attached. Registration runs under the manager's
 * lock, and closing streams runs with the loading thread held. Hooks supply the hashes for the
 * compatibility check.
 */
#include "Runtime/Serialization/Loading/AssetBundle.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/WebFile.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
// The loader's first read: the fixed part of the header up to and including levelCount, as long
// as it is when the two header texts hold 12 characters together.
constexpr size_t kFixedHeaderReadSize = 43;
// The most of the file read to find the fields up to levelCount.
constexpr int64_t kMaxHeaderPrefixSize = 65536;
// The label is named once because allocation and release of a list must agree on it;
// NewBundleFileList and DeleteBundleFileList both go through this constant.
constexpr MemoryLabel kFileListLabel = kMemSerialization;

// Holds a copy of the caller's hooks, empty until they are set. CheckCompatibility skips a check
// whose hooks are absent.
std::optional<BuildSettingsHooks> s_BuildSettingsHooks;
std::optional<AssetBundleScriptHooks> s_ScriptHooks;

// One m_Container element as stored: the key string is aligned before the AssetInfo, which a bare
// std::pair would not do in the byte passes.
struct ContainerEntry
{
    std::string first;
    AssetInfo second;

    // Together with the "map" type string given in AssetBundle::Transfer, this makes the vector of
    // entries appear in the stored layout as a map of pairs, although neither type is used here.
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        // The key can have any length, so the position is aligned here in the passes that count or
        // move bytes. Dropping this call would shift the AssetInfo that follows.
        transfer.Align();
        transfer.Transfer(second, "second");
    }
};

// ReadBundleDirectory applies this to the first directory entry only. It separates a bundle from
// another raw web file whose header and directory are just as well formed.
bool StartsWithBundleFilePrefix(const std::string& name)
{
    return BeginsWith(name, "BuildPlayer-") || BeginsWith(name, "CustomAssetBundle") || BeginsWith(name, "CAB");
}

// The bundle file on disk, as the header reader's source.
class FileByteSource : public BundleByteSource
{
public:
    // Borrows the file, which has to outlive this source and stay open while it is read from.
    explicit FileByteSource(File& file) : m_File(file) {}
    int64_t GetLength() override { return m_File.GetLength(); }
    size_t Read(int64_t position, void* buffer, size_t size) override { return m_File.Read(position, buffer, size); }

private:
    File& m_File;
};

// Makes sure the loading thread works on nothing while the bundle's files change.
class LoadingThreadHold
{
public:
    // Whether a preload manager exists is asked once and remembered, so the destructor releases
    // exactly when the constructor held, even if a manager appears in between.
    LoadingThreadHold() : m_Held(HasPreloadManager())
    {
        if (m_Held)
            GetPreloadManager().HoldLoadingThread();
    }
    ~LoadingThreadHold()
    {
        if (m_Held)
            GetPreloadManager().ReleaseLoadingThread();
    }
    // A copy would release the loading thread a second time for a single hold.
    LoadingThreadHold(const LoadingThreadHold&) = delete;
    LoadingThreadHold& operator=(const LoadingThreadHold&) = delete;

private:
    bool m_Held;
};
} // namespace

BundleFileList* NewBundleFileList() { return ORVEL_NEW(kFileListLabel, BundleFileList)(); }
void DeleteBundleFileList(BundleFileList* list) { ORVEL_DELETE(list, kFileListLabel); }

// ---------------------------------------------------------------------------------------------
// Stored form

template <class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    // The two numbers select a run of the bundle's m_PreloadTable: index 10 with size 3 means
    // elements 10, 11 and 12. LoadPreloadRange walks that run once the asset itself is wanted.
    transfer.Transfer(preloadIndex, "preloadIndex");
    transfer.Transfer(preloadSize, "preloadSize");
    transfer.Transfer(asset, "asset");
}

template <class TransferFunction>
void AssetBundleScriptInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(className, "className");
    transfer.Align();
    transfer.Transfer(nameSpace, "nameSpace");
    transfer.Align();
    transfer.Transfer(assemblyName, "assemblyName");
    transfer.Align();
    transfer.Transfer(hash, "hash");
}

// The order of the calls is the stored layout, and the same body serves the reading, writing and
// remapping passes. Moving, adding or removing a line changes the format of all of them together.
template <class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    // CheckCompatibility refuses 0, so a read that does not supply the field ends in a refusal
    // instead of keeping a value from before the read.
    if constexpr (TransferFunction::IsReading())
        m_RuntimeCompatibility = 0;

    transfer.Transfer(m_PreloadTable, "m_PreloadTable");

    // The container goes through the passes as a sequence of stored pairs, so that every pass sees
    // the aligned key; the read pass refills the multimap after equal keys, keeping stored order.
    std::vector<ContainerEntry> entries;
    // A reading pass starts from an empty vector, since its contents come from the stream. The
    // other passes need the present contents copied in.
    if constexpr (!TransferFunction::IsReading())
    {
        entries.reserve(m_Container.size());
        for (const auto& [key, info] : m_Container)
            entries.push_back({key, info});
    }
    transfer.TransferWithTypeString(entries, "m_Container", "map");
    // The passes work on the copies in entries, so whatever they change has to be carried back to
    // m_Container. That concerns reading and a pointer remap that writes back; after the other
    // passes the copies are simply dropped.
    bool refill = TransferFunction::IsReading();
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        refill = transfer.IsWritingBack();
    if (refill)
    {
        // Hinting at the end puts each element behind those with an equal key. Stored entries (a,
        // X), (b, Y), (b, Z) therefore give Y before Z for b, which is the order in which
        // LoadAsset tries them.
        m_Container.clear();
        for (ContainerEntry& entry : entries)
            m_Container.emplace_hint(m_Container.end(), std::move(entry.first), entry.second);
    }

    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_ScriptCompatibility, "m_ScriptCompatibility");
    transfer.Transfer(m_ClassCompatibility, "m_ClassCompatibility");
    transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
}

IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

// ---------------------------------------------------------------------------------------------
// The object

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlags(kDefaultHideFlags);
}

// Frees the list but closes no stream. Closing the contained files is the work of
// UnloadAssetBundle, which detaches the list first, so this line then finds null.
AssetBundle::~AssetBundle() { DeleteBundleFileList(m_FileList); }

// Takes ownership of the list and frees the one held before. The early return matters: without it,
// attaching the same list again would free it and then keep the dangling pointer.
void AssetBundle::AttachFileList(BundleFileList* fileList)
{
    if (fileList == m_FileList)
        return;
    DeleteBundleFileList(m_FileList);
    m_FileList = fileList;
}

// Ownership passes to the caller. The null left behind is what UnloadAssetBundle later recognizes
// as a bundle without files to unload.
BundleFileList* AssetBundle::DetachFileList() { return std::exchange(m_FileList, nullptr); }

// Runs three checks in turn: script hashes, class hashes, then the runtime value. The first group
// that fails decides the error text, but within the first two groups the loop runs to its end, so
// the log names each mismatch and not just the first. On success the error is left empty.
bool AssetBundle::CheckCompatibility(std::string_view bundleName, std::string& error) const
{
    error.clear();
    const std::string name(bundleName);

    bool scriptsFailed = false;
    const AssetBundleScriptHooks* scriptHooks = GetAssetBundleScriptHooks();
    if (scriptHooks != nullptr && scriptHooks->findLoadedScript != nullptr)
    {
        for (const AssetBundleScriptInfo& script : m_ScriptCompatibility)
        {
            uint32_t loadedHash = 0;
            std::string fullName;
            // A script that the hook does not find has no loaded hash to compare with, so it does
            // not count against the bundle.
            if (!scriptHooks->findLoadedScript(script, loadedHash, fullName))
                continue;
            if (loadedHash != script.hash)
            {
                ORVEL_WARNING(
                    "AssetBundle loading failed because the %s script serialization hash does not match. Supported: %08x, loading: %08x\n",
                    fullName.c_str(), loadedHash, script.hash);
                scriptsFailed = true;
            }
        }
    }
    if (scriptsFailed)
    {
        error = FormatString("The asset bundle '%s' could not be loaded because it references scripts that are not "
                             "compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.",
                             name.c_str());
        return false;
    }

    bool classesFailed = false;
    const BuildSettingsHooks* buildHooks = GetBuildSettingsHooks();
    if (buildHooks != nullptr && buildHooks->getHashOfClass != nullptr)
    {
        for (const auto& [classID, hash] : m_ClassCompatibility)
        {
            const uint32_t supported = buildHooks->getHashOfClass(classID);
            // A hash of 0 from the hook means there is nothing to compare. With a stored hash of
            // 0x1234, an answer of 0 or 0x1234 passes, while 0x5678 is reported and fails the
            // bundle.
            if (supported == 0 || supported == hash)
                continue;
            const char* className = Object::ClassIDToString(classID);
            // A class id without a registered name is shown by its number, such as "(class 142)",
            // so the warning still says which class is meant.
            const std::string shownName = className != nullptr && className[0] != '\0' ? className : FormatString("(class %d)", classID);
            ORVEL_WARNING(
                "AssetBundle loading failed because the %s class serialization hash does not match. Supported: %08x, loading: %08x\n",
                shownName.c_str(), supported, hash);
            classesFailed = true;
        }
    }
    if (classesFailed)
    {
        error = FormatString("The asset bundle '%s' could not be loaded because it contains run-time classes of "
                             "incompatible version. Rebuild the AssetBundle to fix this error.",
                             name.c_str());
        return false;
    }

    // Only 0 is refused here. It is also the value CreateAssetBundleObject gives to a bundle it
    // makes itself, so such a bundle does not pass this method.
    if (m_RuntimeCompatibility == 0)
    {
        error = FormatString("The asset bundle '%s' could not be loaded because it is not compatible with this newer "
                             "version of the Orvel runtime. Rebuild the AssetBundle to fix this error.",
                             name.c_str());
        return false;
    }
    return true;
}

void AssetBundle::LoadPreloadRange(const AssetInfo& info)
{
    // The range comes from a file: indices outside the table are skipped rather than trusted.
    const int64_t begin = info.preloadIndex;
    // Added in 64 bits, so a large stored index plus a large size does not wrap. With a table of
    // 12 elements, index 10 and size 5 load elements 10 and 11; index -2 and size 5 end at 3 and
    // load 0, 1 and 2. A negative size loads nothing.
    const int64_t end = begin + info.preloadSize;
    const int64_t count = static_cast<int64_t>(m_PreloadTable.size());
    for (int64_t i = begin < 0 ? 0 : begin; i < end && i < count; ++i)
        m_PreloadTable[static_cast<size_t>(i)].Get();
}

// Several assets may share a name, so the entries under it are tried in stored order and the first
// one that fits classID wins. The preload range is loaded for the winning entry alone. Null means
// that no entry resolved to a fitting object.
Object* AssetBundle::LoadAsset(std::string_view name, int classID)
{
    // Only the requested name is lowered, not the stored keys, so the lookup relies on keys that
    // were written in lower case.
    const auto range = m_Container.equal_range(ToLower(name));
    for (auto it = range.first; it != range.second; ++it)
    {
        const AssetInfo& info = it->second;
        // The class is known only from the object itself, so the asset is resolved before it can
        // be tested. An entry whose asset cannot be resolved does not end the search.
        Object* object = info.asset.Get();
        if (object == nullptr)
            continue;
        if (IsDerivedFrom(object->GetClassID(), classID))
        {
            LoadPreloadRange(info);
            return object;
        }
        // A request for a component class can be met by a game object stored under the name. The
        // result is then the component on it, not the game object, and the preload range is still
        // that of the game object's entry.
        if (IsDerivedFrom(object->GetClassID(), GameObject::kClassID))
        {
            if (Component* component = static_cast<GameObject*>(object)->GetComponentDerivedFrom(classID))
            {
                LoadPreloadRange(info);
                return component;
            }
        }
    }
    return nullptr;
}

// Unlike LoadAsset this tests no class: the caller gets whatever object the bundle names as its
// main asset, or null when it does not resolve.
Object* AssetBundle::LoadMainAsset()
{
    Object* object = m_MainAsset.asset.Get();
    if (object != nullptr)
        LoadPreloadRange(m_MainAsset);
    return object;
}

void AssetBundle::RegisterClass()
{
    // The parent class goes first because the registration below names it as the base. The test
    // keeps it from being registered twice when another class has already done so.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(AssetBundle),
                              &ProduceObjectOfClass<AssetBundle>, false);
}

void AssetBundle::RegisterClassID() { RegisterClassCallbacks(kClassID, &AssetBundle::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------
// Opening and unloading

bool ReadBundleDirectory(BundleByteSource& source, BundleFileList& outEntries, std::string_view bundleName)
{
    // The real length is the measure for the sizes read below, since those come from the file
    // itself. A negative value is refused together with a short first read.
    const int64_t fileLength = source.GetLength();
    // Every refusal of the header or the directory names the file and what was wrong with it.
    const std::string shown = bundleName.empty() ? std::string("(unnamed)") : std::string(bundleName);
    // Returns false so that a refusal can be reported and returned in one statement.
    const auto refuse = [&shown](const std::string& reason) {
        ORVEL_ERROR("Failed to parsed asset bundle header of '%s': %s The bundle is not opened.", shown.c_str(),
                    reason.c_str());
        return false;
    };
    // The 43 bytes are the signature "OrvelRaw" with its terminator (9), the format version (4),
    // two texts of 12 characters together with two terminators (14), and four 32-bit fields (16).
    // A file shorter than that is refused before its signature is looked at.
    uint8_t fixed[kFixedHeaderReadSize];
    if (fileLength < 0 || source.Read(0, fixed, sizeof(fixed)) < sizeof(fixed))
    {
        ORVEL_ERROR("Error while reading asset bundle header!");
        return false;
    }

    WebFileByteReader reader(fixed, fixed + sizeof(fixed));
    std::string signature;
    if (!reader.ReadText(signature))
        return false;
    // Only the raw form can be used, because the contained files are later opened in place, at
    // their offsets inside the bundle file, without a decoding step.
    if (signature != kWebFileRawSignature)
    {
        ORVEL_ERROR(
            "This asset bundle was not created with UncompressedAssetBundle flag, expected id 'OrvelRaw', got '%s'",
            signature.c_str());
        return false;
    }
    // The fixed fields reach past the first read when the two texts are longer than 12 characters
    // together; they are read from as much of the file as a header text could sensibly take.
    dynamic_array<uint8_t> prefix(kMemTempAlloc);
    // A file of 10000 bytes is read whole, one of a million bytes only up to 65536. The length
    // cannot be negative here, as the first read has already succeeded.
    prefix.resize_uninitialized(static_cast<size_t>(std::min<int64_t>(fileLength, kMaxHeaderPrefixSize)));
    if (source.Read(0, prefix.data(), prefix.size()) != prefix.size())
        return false;
    reader = WebFileByteReader(prefix.data(), prefix.data() + prefix.size());
    // Passes over the signature and its terminator, 9 bytes for "OrvelRaw", so that the next read
    // starts at the format version.
    reader.Skip(signature.size() + 1);
    // The fixed part up to levelCount tells where the header ends; the parser checks every field
    // once all of the header has been read.
    uint32_t formatVersion = 0, auxWord = 0, headerSize = 0, readyLevelCount = 0, levelCount = 0;
    std::string headerText1, headerText2;
    // Of these fields only headerSize is used below. Those before it must be read to reach it,
    // since the two texts vary in length. If the prefix ends too early, the bundle is refused
    // without a message.
    if (!reader.ReadU32(formatVersion) || !reader.ReadText(headerText1) || !reader.ReadText(headerText2) ||
        !reader.ReadU32(auxWord) || !reader.ReadU32(headerSize) || !reader.ReadU32(readyLevelCount) ||
        !reader.ReadU32(levelCount))
        return false;

    // Sizes the file cannot hold are refused before anything is allocated for them.
    if (static_cast<uint64_t>(headerSize) > static_cast<uint64_t>(fileLength))
        return refuse(FormatString("Invalid Orvel Web File (header size %u is beyond the end of the file, %lld bytes).",
                                   headerSize, static_cast<long long>(fileLength)));
    // The prefix holds the whole header unless it is larger; then the header is read whole.
    dynamic_array<uint8_t> header(kMemTempAlloc);
    if (headerSize > prefix.size())
    {
        header.resize_uninitialized(headerSize);
        if (source.Read(0, header.data(), headerSize) != headerSize)
            return refuse(FormatString("Its header of %u bytes could not be read whole.", headerSize));
    }
    // Binds to one of the two buffers without copying. When it is the prefix, the bytes given to
    // the parser usually run on past the end of the header.
    const dynamic_array<uint8_t>& headerBytes = headerSize > prefix.size() ? header : prefix;
    // The whole header is here: every field is checked against what the format allows and against
    // the real length of the file before any of them sizes a read.
    WebFileHeader fields;
    std::string fieldError;
    const WebFileParseResult parsed =
        ParseWebFileHeader(fields, headerBytes.data(), headerBytes.data() + headerBytes.size(), &fieldError);
    // Two demands are added to those of the parser: the header must carry a directory size, and
    // its recorded file size must equal the real length, so a file that was cut short or had bytes
    // appended is refused.
    if (parsed == WebFileParseResult::Complete)
    {
        if (fields.formatVersion < 3)
            fieldError = FormatString("Invalid Orvel Web File (format version %u has no directory size, which a "
                                      "bundle needs: version 3).",
                                      fields.formatVersion);
        else if (fields.fileSize != static_cast<uint64_t>(fileLength))
            fieldError = FormatString("Invalid Orvel Web File (file size %u is not the length of the file, %lld bytes).",
                                      fields.fileSize, static_cast<long long>(fileLength));
    }
    // Failures of the parser and of the two tests above leave through this one exit. A parser
    // result without a text of its own falls back to the general message.
    if (parsed != WebFileParseResult::Complete || !fieldError.empty())
    {
        return refuse(fieldError.empty() ? std::string(kWebFileCantParseHeaderError) : fieldError);
    }
    const uint32_t directorySize = fields.directorySize;

    // The directory follows the header directly. The sum is made in 64 bits: 4000000000 +
    // 400000000 would wrap to 105032704 in 32 bits and could pass for a position inside the file.
    if (static_cast<uint64_t>(headerSize) + directorySize > static_cast<uint64_t>(fileLength))
        return refuse(FormatString("Invalid Orvel Web File (directory size %u after the header of %u bytes reaches "
                                   "past the end of the file, %lld bytes).",
                                   directorySize, headerSize, static_cast<long long>(fileLength)));
    dynamic_array<uint8_t> directory(kMemTempAlloc);
    directory.resize_uninitialized(directorySize);
    if (source.Read(headerSize, directory.data(), directorySize) != directorySize)
        return refuse(FormatString("Its directory of %u bytes could not be read whole.", directorySize));
    dynamic_array<WebFileDirectoryEntry> stored(kMemTempAlloc);
    std::string errorText;
    if (!ReadWebFileDirectory(directory.data(), directory.size(), stored, errorText))
        return refuse(errorText.empty() ? std::string(kWebFileCantReadDirectoryError) : errorText);
    // Replaces what the caller had in the list. A refusal further down can leave it partly filled,
    // so the entries count only when the result is true.
    outEntries.clear();
    outEntries.reserve(stored.size());
    for (const WebFileDirectoryEntry& entry : stored)
    {
        // A contained file that reaches past the end of the bundle file cannot be read whole.
        const uint64_t start = static_cast<uint64_t>(headerSize) + entry.offset;
        // Stored offsets count from the end of the header, while the entries handed out hold
        // positions in the bundle file. With a header of 100 bytes, offset 40 and size 60 the file
        // spans 140 to 200, which fits a bundle of 200 bytes but not one of 199. The first test
        // keeps the start within the 32 bits it is stored in.
        if (start > 0xFFFFFFFFull || start + entry.size > static_cast<uint64_t>(fileLength))
            return refuse(FormatString("Invalid Orvel Web File (the contained file '%s' of %u bytes at %llu reaches "
                                       "past the end of the file, %lld bytes).",
                                       entry.name.c_str(), entry.size, static_cast<unsigned long long>(start),
                                       static_cast<long long>(fileLength)));
        outEntries.push_back({entry.name, static_cast<uint32_t>(start), entry.size});
    }

    // The empty test comes first because front() needs an element.
    if (outEntries.empty() || !StartsWithBundleFilePrefix(outEntries.front().name))
    {
        ORVEL_ERROR("The orvel3d file is not a valid asset bundle.");
        return false;
    }
    return true;
}


// Returns null on failure. From its allocation until the call of CreateAssetBundleObject the entry
// list belongs to this function, so each early return in between has to delete it.
AssetBundle* LoadAssetBundleFromFile(std::string_view path)
{
    // A bundle file that is there but cannot be read is reported with the system's reason; a
    // missing one is the caller's to report.
    const std::string unreadable = GetUnreadableFileReason(path);
    if (!unreadable.empty())
    {
        ORVEL_ERROR("The asset bundle '%.*s' can't be loaded: %s.", static_cast<int>(path.size()), path.data(),
                    unreadable.c_str());
        return nullptr;
    }
    File file;
    if (!file.Open(path, kReadPermission, kSilentReturnOnOpenFail))
        return nullptr;
    BundleFileList* entries = NewBundleFileList();
    FileByteSource source(file);
    if (!ReadBundleDirectory(source, *entries, path))
    {
        DeleteBundleFileList(entries);
        return nullptr;
    }
    // Only the directory was needed from this handle. The manager opens the contained files
    // itself, by bundle path and offset.
    file.Close();

    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
    {
        ORVEL_ERROR("The asset bundle '%.*s' can't be loaded: no persistent manager exists.",
                    static_cast<int>(path.size()), path.data());
        DeleteBundleFileList(entries);
        return nullptr;
    }

    const std::string bundlePath(path);
    // Held from the already-loaded test through the last registration, so that two loads of
    // bundles with the same files cannot both register them.
    manager->Lock();
    // Files are known to the manager by their contained names, not by the bundle's path, so two
    // different bundles clash when they share one name. All names are tested before the first is
    // registered, which leaves nothing to undo on this exit except the lock.
    for (const BundleFileEntry& entry : *entries)
    {
        if (manager->IsFileOpen(entry.name))
        {
            manager->Unlock();
            ORVEL_ERROR(
                "The asset bundle '%s' can't be loaded because another asset bundle with the same files are already loaded.",
                bundlePath.c_str());
            DeleteBundleFileList(entries);
            return nullptr;
        }
    }
    for (size_t i = 0; i < entries->size(); ++i)
    {
        const BundleFileEntry& entry = (*entries)[i];
        // When the third file (i = 2) fails, files 0 and 1 are closed again; the failed one was
        // never registered. The lock is still held during this, so another load does not see the
        // half-registered set.
        if (!manager->LoadFromExternalFile(entry.name, bundlePath, PersistentManager::kExternalFileOptions, entry.offset))
        {
            // The files this call opened are closed again: left open, they would make every later
            // attempt at this bundle fail as "already loaded".
            for (size_t j = 0; j < i; ++j)
                manager->UnloadStream((*entries)[j].name);
            manager->Unlock();
            ORVEL_ERROR(
                "The asset bundle '%s' can't be loaded because it was not built with the right version or build target.",
                bundlePath.c_str());
            DeleteBundleFileList(entries);
            return nullptr;
        }
    }
    manager->Unlock();

    // A copy, because the callee takes over the list and may delete it, which would leave a view
    // into its first entry dangling.
    const std::string firstFileName = entries->front().name;
    return CreateAssetBundleObject(bundlePath, firstFileName, entries, true);
}

// Takes ownership of fileList whatever the outcome: it ends up attached to the bundle or deleted.
// The list may be null for a bundle without files of its own. With checkCompatibility set, a
// bundle that fails the check is unloaded and null is returned.
AssetBundle* CreateAssetBundleObject(std::string_view bundleName, std::string_view firstFileName, BundleFileList* fileList,
                                     bool checkCompatibility)
{
    AssetBundle* bundle = nullptr;
    PersistentManager* manager = GetPersistentManager();
    if (manager != nullptr && !firstFileName.empty())
    {
        // The bundle object is looked for at local id 1, then at 2. The class is compared first,
        // so no instance id is requested for an object of another class.
        int32_t localID = 1;
        int classID = manager->GetClassIDAtPath(firstFileName, localID);
        if (classID != AssetBundle::kClassID)
        {
            localID = 2;
            classID = manager->GetClassIDAtPath(firstFileName, localID);
        }
        if (classID == AssetBundle::kClassID)
            bundle = PPtr<AssetBundle>(manager->GetInstanceIDFromPathAndFileID(firstFileName, localID)).Get();
    }

    if (bundle == nullptr)
    {
        Object* made = Object::Produce(AssetBundle::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        if (made == nullptr)
        {
            ORVEL_ERROR("The asset bundle '%.*s' can't be loaded: the AssetBundle class is not registered.",
                        static_cast<int>(bundleName.size()), bundleName.data());
            // The files may already be registered, and with no bundle object to own the list
            // nobody could close them later. They are closed here, with the loading thread held
            // just for the loop.
            if (fileList != nullptr && manager != nullptr)
            {
                LoadingThreadHold hold;
                for (const BundleFileEntry& entry : *fileList)
                    manager->UnloadStream(entry.name);
            }
            DeleteBundleFileList(fileList);
            return nullptr;
        }
        bundle = static_cast<AssetBundle*>(made);
        // A produced object has not been through a read, so its defaults and its wake-up step are
        // run by hand, in this order.
        bundle->Reset();
        bundle->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        // Not read from a bundle file, so nothing vouches for it.
        bundle->m_RuntimeCompatibility = 0;
    }

    // Attached before the check, because the failing branch unloads through UnloadAssetBundle,
    // which needs the list to know what to close.
    bundle->AttachFileList(fileList);
    if (!checkCompatibility)
        return bundle;

    std::string error;
    if (!bundle->CheckCompatibility(bundleName, error))
    {
        ORVEL_ERROR("%s", error.c_str());
        // Passing true also deletes objects already loaded from the files, the bundle object
        // included, so a refused bundle leaves none of them behind.
        if (bundle->GetFileList() != nullptr)
            UnloadAssetBundle(bundle, true);
        else
            Object::DestroySingleObject(bundle); // no files to close; nothing else holds it
        return nullptr;
    }
    return bundle;
}

// The order matters: the objects are deleted or their ids forgotten first, then the bundle object
// goes, and only then are the streams closed and the list freed. With unloadAllLoadedObjects
// false, the loaded assets stay alive and just the bundle object is destroyed.
void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (bundle == nullptr)
    {
        ORVEL_ERROR("UnloadAssetBundle: no asset bundle given.");
        return;
    }
    LoadingThreadHold hold;
    // Covers a bundle unloaded before as well as one created without a list. Nothing has been
    // changed at this point.
    if (bundle->GetFileList() == nullptr)
    {
        ORVEL_ERROR("Resource file has already been unloaded.");
        return;
    }

    // The list and the id are taken first: with unloadAllLoadedObjects the bundle object is among
    // the objects of its first file and is gone after the loop.
    BundleFileList* fileList = bundle->DetachFileList();
    const int bundleInstanceID = bundle->GetInstanceID();
    bundle = nullptr;

    PersistentManager* manager = GetPersistentManager();
    if (manager != nullptr)
    {
        for (const BundleFileEntry& entry : *fileList)
        {
            if (unloadAllLoadedObjects)
            {
                // The ids are gathered into a set of their own before the first deletion, and each
                // is turned into a pointer only when its turn comes.
                std::set<int32_t> loaded;
                manager->GetLoadedInstanceIDsAtPath(entry.name, loaded);
                for (int32_t instanceID : loaded)
                    Object::DeleteObjectLocked(Object::IDToPointer(instanceID));
            }
            else
            {
                manager->ForgetInstanceIDsOfPath(entry.name);
            }
        }
    }
    // Needed when the loop has not removed the bundle object: when the loaded objects are kept, or
    // when the bundle was made in code and belongs to none of the files.
    Object::DestroyByInstanceID(bundleInstanceID);
    if (manager != nullptr)
    {
        for (const BundleFileEntry& entry : *fileList)
            manager->UnloadStream(entry.name);
    }
    DeleteBundleFileList(fileList);
}

// ---------------------------------------------------------------------------------------------
// Hooks

void SetBuildSettingsHooks(const BuildSettingsHooks* hooks)
{
    // The struct is copied, so the caller's need not stay alive; null removes the hooks. A pointer
    // obtained from the getter refers to this copy and must not be used after the hooks are
    // removed.
    if (hooks != nullptr)
        s_BuildSettingsHooks = *hooks;
    else
        s_BuildSettingsHooks.reset();
}

const BuildSettingsHooks* GetBuildSettingsHooks() { return s_BuildSettingsHooks ? &*s_BuildSettingsHooks : nullptr; }

void SetAssetBundleScriptHooks(const AssetBundleScriptHooks* hooks)
{
    if (hooks != nullptr)
        s_ScriptHooks = *hooks;
    else
        s_ScriptHooks.reset();
}

const AssetBundleScriptHooks* GetAssetBundleScriptHooks() { return s_ScriptHooks ? &*s_ScriptHooks : nullptr; }
