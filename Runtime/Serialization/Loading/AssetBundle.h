#pragma once
// Asset bundles: a web file ("OrvelRaw", stored uncompressed) whose contained files are serialized
// asset files built together with one AssetBundle object (class id 142). The object says which
// named assets the bundle offers (m_Container, keyed by the lower-cased name), which objects each
// of them needs loaded first (a range of m_PreloadTable), and the serialization hashes of the
// scripts and engine classes the bundle was built with.
//
// Opening (LoadAssetBundleFromFile) registers every contained file with the persistent manager
// under its directory name, at its offset inside the bundle file, and then finds the bundle object
// in the first contained file (local ID 1 or 2). The object owns the list of registered files until
// UnloadAssetBundle closes them again. Assets load on demand when they are fetched (LoadAsset) or
// when any reference to them is followed.
//
// A compressed bundle ("OrvelWeb") is refused here: its files would have to live in memory blocks
// that outlive the open, which is the web-file loader's business.
//
// What a bundle's compatibility test needs from the layers above (the build settings' class hashes,
// the script runtime's loaded scripts) comes through the hook tables below, which those layers
// register; a missing table or entry counts as "nothing recorded", which never fails the test.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/BuildSettingsHooks.h"
#include "Runtime/Services/AssetBundleScriptHooks.h"

// One named asset: the asset and the range [preloadIndex, preloadIndex + preloadSize) of the
// bundle's preload table that must be loaded with it.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A script class the bundle's objects use, with the properties hash it was built with.
struct AssetBundleScriptInfo
{
    std::string className;
    std::string nameSpace;
    std::string assemblyName;
    uint32_t hash = 0;

    static const char* GetTypeString() { return "AssetBundleScriptInfo"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One contained file as registered with the persistent manager: its directory name (the path it
// is registered under) and its absolute byte range inside the bundle file.
struct BundleFileEntry
{
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};
using BundleFileList = std::vector<BundleFileEntry>;

class AssetBundle : public NamedObject
{
public:
    // RegisterClass registers NamedObject first when needed, then class 142.
    // RegisterClassID, the registration stub: class 142 carries only its register callback.
    DECLARE_OBJECT_CLASS(AssetBundle, NamedObject)
    static constexpr int kLayoutVersion = 3;
    static constexpr int kDefaultHideFlags = 4;
    // Lower-cased asset name -> asset; equal names keep the order in which they were stored.
    using Container = std::multimap<std::string, AssetInfo>;
    using ClassCompatibility = std::vector<std::pair<int32_t, uint32_t>>;

    AssetBundle(MemoryLabel label, ObjectCreationMode mode);
    // Frees the vectors, the container and a file list that is still attached (the files it names
    // stay registered: only UnloadAssetBundle closes them).
    ~AssetBundle() override;

    bool IsClassQueryFlagSet() const override { return true; }

    // The NamedObject fields, then m_PreloadTable, m_Container, m_MainAsset,
    // m_ScriptCompatibility, m_ClassCompatibility, m_RuntimeCompatibility. Reading first sets
    // m_RuntimeCompatibility to 0, so a stored object that lacks it reads as incompatible.
    DECLARE_OBJECT_SERIALIZE()

    // True when the bundle may be used; otherwise error holds the refusal (the per-script and
    // per-class mismatches have been reported as warnings).
    bool CheckCompatibility(std::string_view bundleName, std::string& error) const;

    // The first asset stored under the name (ASCII capitals lowered) that is of classID or derives
    // from it, or, for a game object asset, its first component deriving from classID; the asset's
    // preload range is loaded before it is returned. Null when nothing matches. Never reports.
    Object* LoadAsset(std::string_view name, int classID);
    // The main asset, after its preload range; null when the bundle names none or it is gone.
    Object* LoadMainAsset();
    // Loads, in index order, the preload-table entries of the info's range; indices outside the
    // table are skipped.
    void LoadPreloadRange(const AssetInfo& info);

    // Takes ownership of the list (null for none), freeing any list attached before.
    void AttachFileList(BundleFileList* fileList);
    // Hands the attached list over to the caller (null when none is attached).
    BundleFileList* DetachFileList();
    const BundleFileList* GetFileList() const { return m_FileList; }

    // The stored fields; the bundle writer fills them directly.
    uint32_t m_RuntimeCompatibility = 1;
    std::vector<AssetBundleScriptInfo> m_ScriptCompatibility;
    ClassCompatibility m_ClassCompatibility;
    AssetInfo m_MainAsset;
    std::vector<PPtr<Object>> m_PreloadTable;
    Container m_Container;

private:
    BundleFileList* m_FileList = nullptr;
};

// Where the bundle header reader takes its bytes from: the bundle file on disk for the loader,
// memory for the fuzz target.
class BundleByteSource
{
public:
    virtual ~BundleByteSource() = default;
    // The length in bytes; negative when it cannot be had.
    virtual int64_t GetLength() = 0;
    // Reads up to size bytes at position into buffer; the count read.
    virtual size_t Read(int64_t position, void* buffer, size_t size) = 0;
};

// Reads the header and the directory of an uncompressed bundle into the list of its contained
// files, with absolute offsets; every entry lies inside the source and the first one carries a
// bundle file's name. Every header field is checked as ParseWebFileHeader does, the format version
// must be 3 and the file size the source's length; a field out of range, a header or directory
// that reaches past the end of the source, a directory that does not read and a contained file
// beyond the end are each reported as "Failed to parsed asset bundle header of 'NAME': REASON The
// bundle is not opened." (REASON as "Invalid Orvel Web File (FIELD and VALUE)."; NAME "(unnamed)"
// when none is given). False when refused, with the reports LoadAssetBundleFromFile describes (none
// for a header cut inside its fixed part, up to the level count). Reads nothing beyond what the
// sizes the source can hold ask for.
bool ReadBundleDirectory(BundleByteSource& source, BundleFileList& outEntries, std::string_view bundleName = {});

// Opens an uncompressed bundle file: reads its header and directory, registers every contained
// file with the persistent manager and returns the bundle object with the file list attached.
// Null after reporting why (a missing path, and a header cut inside its fixed part, return null
// without a report; a file that is there but cannot be read is reported with the system's reason).
// A refusal leaves nothing registered.
AssetBundle* LoadAssetBundleFromFile(std::string_view path);

// A file list as the bundle frees it (its own memory label): what CreateAssetBundleObject and
// AssetBundle::AttachFileList take ownership of. DeleteBundleFileList frees one that no bundle
// took (null is ignored).
BundleFileList* NewBundleFileList();
void DeleteBundleFileList(BundleFileList* list);

// Finds the bundle object of a set of registered files (local ID 1 or 2 of the first file) or,
// when there is none, makes a new one from code (which is incompatible by construction); attaches
// the file list (ownership passes to the bundle in every case). With checkCompatibility, a bundle
// that fails the test is reported, unloaded with its objects, and null is returned.
AssetBundle* CreateAssetBundleObject(std::string_view bundleName, std::string_view firstFileName, BundleFileList* fileList,
                                     bool checkCompatibility);

// Unloads a bundle while the preload thread is held out of its operations: with
// unloadAllLoadedObjects, destroys every loaded object of its contained files; without, detaches
// them from their files so that they stay alive on their own. Then destroys the bundle object,
// closes its contained files and frees its file list. A bundle without a file list reports
// "Resource file has already been unloaded."; null is reported and ignored.
void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects);

