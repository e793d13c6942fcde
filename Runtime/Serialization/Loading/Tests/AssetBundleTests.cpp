// Asset bundles: opening an uncompressed bundle file, fetching its assets, the compatibility test,
// unloading with and without the loaded objects, and the refusals of broken or foreign files.
// Bundles are made here byte by byte: the contained serialized files with the test file writer
// (objects' bytes from their own write pass), the web-file frame with the web-file test writer.
#include "Runtime/Serialization/Loading/AssetBundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Tests/FifoWatch.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialization/Tests/WebFileTestWriter.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
// A named asset with a value and one reference (class id 186: no engine class and no other test
// uses it).
class BundleTestAsset : public NamedObject
{
public:
    static constexpr int kClassID = 186;
    static constexpr const char* kClassName = "BundleTestAsset";
    BundleTestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    int32_t m_Value = 0;
    // Holds a local ID while the test file is being built and a real instance id once the asset
    // has been read back; StoredBytes is what makes the first use work.
    PPtr<Object> m_Ref;
};
} // namespace

// The same function serves the write pass in StoredBytes and the loader's read, so the order of
// these calls is the stored layout: the base part with the name first, then the value, then the
// reference. Changing it changes both sides together.
template <class TransferFunction>
void BundleTestAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Ref, "m_Ref");
}
IMPLEMENT_OBJECT_SERIALIZE(BundleTestAsset)

namespace
{
// Runs as the register callback of class 186, so one InitializeAllClasses call brings in both the
// bundle class and the test asset. Naming NamedObject as the base here is what lets a fetch for
// NamedObject accept a BundleTestAsset.
void RegisterBundleTestClasses()
{
    AssetBundle::RegisterClass();
    Object::RegisterClassInfo(BundleTestAsset::kClassID, NamedObject::kClassID, BundleTestAsset::kClassName,
                              sizeof(BundleTestAsset), &ProduceObjectOfClass<BundleTestAsset>, false);
}

// Class registration is process-wide while gtest may set a suite up more than once, so the static
// flag lets only the first call through. The flag is raised before the work starts.
void EnsureBundleTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterClassCallbacks(BundleTestAsset::kClassID, &RegisterBundleTestClasses, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// Objects are written as the file stores them: a reference holding instance id n is written as the
// in-file pair (0, n), so a test names local IDs directly.
void WriteLocalPair(int instanceID, int& outFileID, int& outPathID)
{
    // File index 0 means "this same file". A reference made as PPtr<Object>(3) therefore ends up
    // in the row as (0, 3), and the loader later resolves it to the object with local ID 3 of that
    // file.
    outFileID = 0;
    outPathID = instanceID;
}

// Gets an object's bytes by running its own Transfer into a memory buffer, with the reference
// translation swapped for WriteLocalPair during that pass. The swap is global state, so it must be
// undone before the loader is used again.
std::vector<uint8_t> StoredBytes(Object& object)
{
    // Whatever hooks are in place are copied before being replaced and put back at the end; when
    // none were installed, null goes back. Without this, later loads and writes would keep
    // translating references with WriteLocalPair.
    const PersistentManagerHooks* current = GetPersistentManagerHooks();
    const std::optional<PersistentManagerHooks> previous = current != nullptr ? std::optional(*current) : std::nullopt;
    PersistentManagerHooks hooks;
    hooks.instanceIDToFileIDAndPathID = &WriteLocalPair;
    SetPersistentManagerHooks(&hooks);

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter cacher(buffer);
    // The flag asks for references in file-local form, which is what sends them through the hook
    // set above. The round-trip test passes 0 instead and gets its instance ids back unchanged.
    BinaryWriteTransfer transfer(kTransferFileLocalPointers);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.RunTransfer(transfer);
    // The writer is cached, so the buffer is complete only after this call; it has to come before
    // the bytes are copied out.
    transfer.GetCachedWriter().CompleteWriting();

    SetPersistentManagerHooks(previous ? &*previous : nullptr);
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Makes an object that belongs to no file. The caller has to destroy it; whatever a test leaves
// alive of the two bundle test classes is swept up by the fixture's TearDown.
template <class T>
T* MakeLive()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

// One BundleTestAsset row of a contained file. Local IDs must differ from each other and from the
// bundle object's within one file; a refLocalID of 0 stores a null reference.
struct TestAsset
{
    int32_t localID;
    std::string name;
    int32_t value;
    int32_t refLocalID = 0;
};

// What goes into a bundle's first contained file: the bundle object (unless bundleLocalID is 0)
// and the assets.
struct BundleContents
{
    // Which row the bundle object takes. 0 leaves it out altogether, as for the second file of a
    // bundle or to provoke the refusal of a bundle without one.
    int32_t bundleLocalID = 1;
    std::vector<TestAsset> assets;
    // (name as stored, asset local ID, preload index, preload size)
    struct Named
    {
        // Stored exactly as given. A fetch lowers the requested name but not the stored key, so
        // keys here are written in lower case to be found.
        std::string key;
        int32_t assetLocalID;
        // Index and size form a half-open range into preloadTable: index 2 with size 1 covers only
        // element 2. A size of 0 means that nothing is loaded along with the asset.
        int32_t preloadIndex = 0;
        int32_t preloadSize = 0;
    };
    std::vector<Named> container;
    std::vector<int32_t> preloadTable;
    int32_t mainAssetLocalID = 0;
    // 1 is accepted by the loader and 0 is refused as built for an older runtime, so tests change
    // this only to provoke that refusal.
    uint32_t runtimeCompatibility = 1;
    AssetBundle::ClassCompatibility classes;
    std::vector<AssetBundleScriptInfo> scripts;
    // Goes into the serialized file's own header, not into the bundle's. The loader refuses a file
    // whose version does not fit, as the test with "3.5.7f6" shows.
    std::string engineVersion = "4.5.3f3";
};

// Produces each object live, fills it, takes its stored bytes as a row and destroys it again. Rows
// come out in the order bundle object, then assets. Nothing made here outlives the call, so later
// checks on live objects see only what the loader created.
std::vector<uint8_t> BuildContainedFile(const BundleContents& contents)
{
    TestFileLayout layout;
    layout.engineVersion = contents.engineVersion;
    if (contents.bundleLocalID != 0)
    {
        AssetBundle* bundle = MakeLive<AssetBundle>();
        bundle->SetName("test bundle");
        // The local ID is put where an instance id belongs. That is harmless because these
        // references are only written, not dereferenced, and WriteLocalPair passes the number on
        // as the path ID.
        for (int32_t local : contents.preloadTable)
            bundle->m_PreloadTable.push_back(PPtr<Object>(local));
        // Keys may repeat, and entries with an equal key keep the order of this list. The test of
        // equal keys depends on that order reaching the file.
        for (const BundleContents::Named& named : contents.container)
            bundle->m_Container.emplace(named.key, AssetInfo{named.preloadIndex, named.preloadSize, PPtr<Object>(named.assetLocalID)});
        bundle->m_MainAsset.asset = PPtr<Object>(contents.mainAssetLocalID);
        bundle->m_RuntimeCompatibility = contents.runtimeCompatibility;
        bundle->m_ClassCompatibility = contents.classes;
        bundle->m_ScriptCompatibility = contents.scripts;
        TestFileRow row;
        row.localID = contents.bundleLocalID;
        row.classID = AssetBundle::kClassID;
        row.bytes = StoredBytes(*bundle);
        layout.rows.push_back(row);
        // Destroyed as soon as its bytes are taken; a leftover bundle object would spoil the later
        // count of live AssetBundle objects, which must be zero after a refusal.
        Object::DestroySingleObject(bundle);
    }
    for (const TestAsset& asset : contents.assets)
    {
        BundleTestAsset* live = MakeLive<BundleTestAsset>();
        live->SetName(asset.name.c_str());
        live->m_Value = asset.value;
        live->m_Ref = PPtr<Object>(asset.refLocalID);
        TestFileRow row;
        row.localID = asset.localID;
        row.classID = BundleTestAsset::kClassID;
        row.bytes = StoredBytes(*live);
        layout.rows.push_back(row);
        Object::DestroySingleObject(live);
    }
    return BuildTestFile(layout);
}

// The web-file writer's default layout is the compressed one, which the loader refuses with a
// report. Bundles meant to open need this layout or one derived from it.
webfiletest::Layout RawLayout()
{
    webfiletest::Layout layout;
    layout.compressed = false;
    return layout;
}

// The contained files are laid out at multiples of 16 inside the bundle file (filler after the
// header fields, each file padded behind its end), as the data builder's bundles are: the reader
// aligns stream positions counted from the start of the bundle file.
std::vector<uint8_t> MakeBundle(std::vector<webfiletest::Entry> files, webfiletest::Layout layout = RawLayout())
{
    // Rounds each size up to a multiple of 16: 33 bytes become 48, while 32 stay 32. Since the
    // first file is placed on a multiple of 16 below, every following one lands on one too. The
    // padding happens before the directory is made, so the recorded sizes include it.
    for (webfiletest::Entry& file : files)
        file.bytes.resize((file.bytes.size() + 15) / 16 * 16, 0);
    const std::vector<uint8_t> payload = webfiletest::MakePayloadData(files);
    // The header's length depends on the layout's texts and levels, so it is measured by building
    // the file once and subtracting the payload. The second build below then adds the filler.
    const size_t headerSize = webfiletest::MakeWebFile(layout, payload).size() - payload.size();
    const size_t firstFile = headerSize + webfiletest::MeasureDirectory(payload);
    // If the first file would start at byte 90, 90 % 16 is 10 and 6 filler bytes move it to 96. At
    // 96 already, the inner result is 16 and the outer remainder turns it into 0. The sum is added
    // because the layout may bring filler of its own, which the measurement has already counted.
    layout.filler += static_cast<uint32_t>((16 - firstFile % 16) % 16);
    return webfiletest::MakeWebFile(layout, payload);
}

// The usual bundle: "Dancer" (asset 2, needs 3 and 4 loaded with it), a second asset stored under
// the same key (5), "stage" (6), the main asset 2.
BundleContents DancerContents()
{
    BundleContents contents;
    // Local ID 1 is left for the bundle object. Only Dancer holds a reference, to Costume (3);
    // Music (4) is reached through the preload table alone, which tells preloading apart from
    // following references.
    contents.assets = {{2, "Dancer", 20, 3}, {3, "Costume", 30}, {4, "Music", 40}, {5, "Dancer Double", 50}, {6, "Stage", 60}};
    // The ranges of the container cut this table up: the first "dancer" takes [0, 2), which is 3
    // and 4, the second takes [2, 3), which is 3 again, and "stage" takes nothing. A local ID may
    // therefore stand in the table more than once.
    contents.preloadTable = {3, 4, 3};
    contents.container = {{"dancer", 2, 0, 2}, {"dancer", 5, 2, 1}, {"stage", 6, 0, 0}};
    contents.mainAssetLocalID = 2;
    return contents;
}

// Each test gets its own temporary folder and a newly made persistent manager, so contained names
// such as "CAB-dancer" can be used again from test to test without counting as already loaded.
class AssetBundleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureBundleTestClassesRegistered(); }

    void SetUp() override
    {
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        m_Manager = GetPersistentManager();
        ASSERT_NE(m_Manager, nullptr);
    }

    void TearDown() override
    {
        // The compatibility test installs hooks that are locals of its body. They are cleared
        // first, so nothing during the rest of the cleanup calls into them.
        SetBuildSettingsHooks(nullptr);
        SetAssetBundleScriptHooks(nullptr);
        for (int classID : {AssetBundle::kClassID, BundleTestAsset::kClassID})
        {
            // The objects are gathered into a list before the first is destroyed, so the search
            // does not run over a set that shrinks under it. This also catches objects left behind
            // when an ASSERT ends a test early.
            dynamic_array<Object*> objects(kMemTempAlloc);
            Object::FindAllDerivedObjectPtrs(classID, &objects, false);
            for (Object* object : objects)
                Object::DestroySingleObject(object);
        }
        // Comes last, after the objects that were read through the manager are gone.
        DeletePersistentManager();
    }

    // Returns the full path, which is also the text the loader quotes in its reports. Writing
    // under a name used before replaces that file, which the loops over broken and incompatible
    // bundles rely on.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        m_Folder.Write(name, std::string(bytes.begin(), bytes.end()));
        return m_Folder / name;
    }
    // The two names are independent: name is the file on disk, fileName the contained file by
    // which the persistent manager knows it. Two paths with the same fileName collide when loaded
    // together.
    std::string WriteDancerBundle(const std::string& name = "dancer.bundle", const std::string& fileName = "CAB-dancer")
    {
        return Write(name, MakeBundle({{fileName, BuildContainedFile(DancerContents())}}));
    }
    // Answers whether an asset is in memory without causing a load, unlike dereferencing a PPtr,
    // so it can be used to prove that something was not read. The cast is unchecked: pass local
    // IDs of assets, not that of the bundle object.
    BundleTestAsset* Loaded(const std::string& path, int32_t localID)
    {
        return static_cast<BundleTestAsset*>(Object::IDToPointer(m_Manager->GetInstanceIDFromPathAndFileID(path, localID)));
    }

    TemporaryFolder m_Folder;
    PersistentManager* m_Manager = nullptr;
};
} // namespace

TEST_F(AssetBundleTest, OpensAndFetchesByNameAndTypeWithThePreloadRange)
{
    const std::string path = WriteDancerBundle();
    CapturedReports reports;
    AssetBundle* bundle = LoadAssetBundleFromFile(path);
    ASSERT_NE(bundle, nullptr) << reports.Text();
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    EXPECT_GT(bundle->GetInstanceID(), 0) << "the bundle object comes from its first contained file";
    EXPECT_EQ(bundle->GetHideFlags(), AssetBundle::kDefaultHideFlags);
    EXPECT_STREQ(bundle->GetName(), "test bundle");
    EXPECT_TRUE(m_Manager->IsFileOpen("CAB-dancer"));
    EXPECT_TRUE(m_Manager->IsStreamLoaded("CAB-dancer"));
    ASSERT_NE(bundle->GetFileList(), nullptr);
    ASSERT_EQ(bundle->GetFileList()->size(), 1u);
    EXPECT_EQ(bundle->GetFileList()->front().name, "CAB-dancer");
    // Opening reads the bundle object but not the assets it names, so local 3 must still be absent
    // although it is in the preload table.
    EXPECT_EQ(Loaded("CAB-dancer", 3), nullptr) << "assets load on demand";

    // Mixed case finds the lower-cased key; the asset and then its preload range are loaded.
    Object* dancer = bundle->LoadAsset("DaNcEr", BundleTestAsset::kClassID);
    ASSERT_NE(dancer, nullptr);
    EXPECT_STREQ(dancer->GetName(), "Dancer");
    EXPECT_EQ(static_cast<BundleTestAsset*>(dancer)->m_Value, 20);
    // Locals 3 and 4 are the preload range [0, 2) of the first "dancer" entry. Local 5 belongs to
    // the second entry, which is not touched because the first already answered.
    ASSERT_NE(Loaded("CAB-dancer", 3), nullptr);
    ASSERT_NE(Loaded("CAB-dancer", 4), nullptr);
    EXPECT_EQ(Loaded("CAB-dancer", 5), nullptr) << "the second entry of the key was not needed";
    // The stored pair (0, 3) was turned into the instance id of the same object that the preload
    // range brought in, so there is one Costume and not two.
    EXPECT_EQ(static_cast<BundleTestAsset*>(dancer)->m_Ref.GetInstanceID(), Loaded("CAB-dancer", 3)->GetInstanceID());

    // A type that derives from the asset's class does not match it; one it derives from does.
    EXPECT_EQ(bundle->LoadAsset("dancer", AssetBundle::kClassID), nullptr);
    // BundleTestAsset is registered with NamedObject as its base, so the wider request matches.
    // Getting the same pointer shows that a repeated fetch answers with the loaded object and does
    // not read a second one.
    EXPECT_EQ(bundle->LoadAsset("dancer", NamedObject::kClassID), dancer);
    EXPECT_EQ(bundle->LoadAsset("stage", BundleTestAsset::kClassID)->GetName(), std::string("Stage"));
    EXPECT_EQ(bundle->LoadAsset("nobody", BundleTestAsset::kClassID), nullptr);
    EXPECT_EQ(bundle->LoadMainAsset(), dancer);
    EXPECT_TRUE(reports.Empty()) << "fetching never reports: " << reports.Text();
}

TEST_F(AssetBundleTest, EqualKeysAreTriedInStoredOrderSkippingMissingAssets)
{
    BundleContents contents = DancerContents();
    // The first "dancer" names a local ID the file does not hold.
    contents.container = {{"dancer", 9, 0, 0}, {"dancer", 5, 2, 1}, {"dancer", 2, 0, 2}};
    AssetBundle* bundle = LoadAssetBundleFromFile(Write("order.bundle", MakeBundle({{"CAB-order", BuildContainedFile(contents)}})));
    ASSERT_NE(bundle, nullptr);
    Object* found = bundle->LoadAsset("Dancer", BundleTestAsset::kClassID);
    ASSERT_NE(found, nullptr);
    // Local 9 has no row and is passed over, local 5 answers, and the third entry is not reached.
    EXPECT_STREQ(found->GetName(), "Dancer Double");
    EXPECT_NE(Loaded("CAB-order", 3), nullptr) << "its range [2, 3) holds local 3";
    // Local 4 lies only in the range [0, 2) of the third entry. Its absence proves that a preload
    // range is loaded for the entry that answers, not for each entry with the key.
    EXPECT_EQ(Loaded("CAB-order", 4), nullptr);
}

TEST_F(AssetBundleTest, UnloadWithAndWithoutObjectsThenReopen)
{
    const std::string path = WriteDancerBundle();
    for (bool unloadAll : {false, true})
    {
        SCOPED_TRACE(unloadAll ? "unload all" : "keep objects");
        AssetBundle* bundle = LoadAssetBundleFromFile(path);
        ASSERT_NE(bundle, nullptr);
        // Both ids are noted before the unload, because the bundle pointer is dead afterwards and
        // the asset's may be. Looking up an id is a valid question even when its object is gone.
        const int bundleID = bundle->GetInstanceID();
        Object* dancer = bundle->LoadAsset("dancer", BundleTestAsset::kClassID);
        ASSERT_NE(dancer, nullptr);
        const int dancerID = dancer->GetInstanceID();

        CapturedReports reports;
        UnloadAssetBundle(bundle, unloadAll);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        EXPECT_EQ(Object::IDToPointer(bundleID), nullptr) << "the bundle object is destroyed either way";
        EXPECT_FALSE(m_Manager->IsFileOpen("CAB-dancer"));
        EXPECT_FALSE(m_Manager->IsStreamLoaded("CAB-dancer"));
        if (unloadAll)
        {
            EXPECT_EQ(Object::IDToPointer(dancerID), nullptr);
        }
        else
        {
            // Alive, detached from the file it came from.
            ASSERT_EQ(Object::IDToPointer(dancerID), dancer);
            EXPECT_EQ(static_cast<BundleTestAsset*>(dancer)->m_Value, 20);
            int32_t fileIndex = 0, localID = 0;
            // The link from the instance id to a file and local ID has been removed, so this
            // object can no longer be reloaded from or confused with the bundle's asset.
            EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(dancerID, fileIndex, localID));
        }

        // The same files open again, and the assets load anew from them.
        AssetBundle* again = LoadAssetBundleFromFile(path);
        // A contained name still registered would make this second load fail as a duplicate, so
        // success here proves that the unload released the files in both modes.
        ASSERT_NE(again, nullptr) << "unload left the files registered";
        Object* dancerAgain = again->LoadAsset("dancer", BundleTestAsset::kClassID);
        ASSERT_NE(dancerAgain, nullptr);
        EXPECT_EQ(static_cast<BundleTestAsset*>(dancerAgain)->m_Value, 20);
        // The pointers are compared only when the old object is still alive. After a full unload
        // its memory may be given to the new object, so an equal address would prove nothing.
        if (!unloadAll)
        {
            EXPECT_NE(dancerAgain, dancer) << "the detached object is no longer the file's";
            // The detached object belongs to no bundle any more, so unloading the reopened one
            // with its objects would not remove it; the test has to.
            Object::DestroySingleObject(dancer);
        }
        UnloadAssetBundle(again, true);
    }
}

TEST_F(AssetBundleTest, UnloadMisuseIsReported)
{
    // Made directly and not by the loader, so it has no file list. The unload takes this as a
    // bundle that was unloaded before and only reports it.
    AssetBundle* bundle = MakeLive<AssetBundle>();
    {
        CapturedReports reports;
        UnloadAssetBundle(bundle, true);
        EXPECT_TRUE(reports.Contains("Resource file has already been unloaded.")) << reports.Text();
    }
    EXPECT_EQ(Object::IDToPointer(bundle->GetInstanceID()), bundle) << "a bundle without files is left alone";
    // A second capture, opened after the first has closed, so that the report about the null
    // bundle cannot be mistaken for the earlier one.
    CapturedReports reports;
    UnloadAssetBundle(nullptr, false);
    EXPECT_FALSE(reports.Empty());
}

TEST_F(AssetBundleTest, SecondLoadOfTheSameFilesIsRefusedAndTheFirstStaysUsable)
{
    const std::string path = WriteDancerBundle();
    AssetBundle* first = LoadAssetBundleFromFile(path);
    ASSERT_NE(first, nullptr);
    // A different path with the same contained name "CAB-dancer". The refusal goes by the
    // contained names, so a renamed copy is still caught.
    const std::string copy = WriteDancerBundle("copy.bundle");
    CapturedReports reports;
    EXPECT_EQ(LoadAssetBundleFromFile(copy), nullptr);
    EXPECT_TRUE(reports.Contains("The asset bundle '" + copy +
                                 "' can't be loaded because another asset bundle with the same files are already loaded."))
        << reports.Text();
    EXPECT_TRUE(m_Manager->IsFileOpen("CAB-dancer"));
    // Nothing has fetched "stage" yet, so it must now be read from the file. This fails if the
    // refused load, while cleaning up after itself, had closed the first bundle's file.
    EXPECT_NE(first->LoadAsset("stage", BundleTestAsset::kClassID), nullptr);
}

TEST_F(AssetBundleTest, BrokenAndForeignFilesAreRefused)
{
    const std::vector<uint8_t> file = BuildContainedFile(DancerContents());
    const std::vector<uint8_t> good = MakeBundle({{"CAB-x", file}});
    auto truncated = [&good](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    // headerSize of the default layout: 43 bytes up to the level table, one level, fileSize, directorySize.
    const size_t headerSize = 43 + 8 + 8;
    // Each case starts from a fresh copy of the good bundle and changes one big-endian field, so a
    // refusal can be put down to that field alone.
    auto patched = [&good](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        PutBigEndian32(bytes, at, value);
        return bytes;
    };
    // Byte 31. The sum includes the default header texts with their ending zeros, so it holds only
    // for a layout that keeps those texts.
    const size_t headerSizeAt = 9 + 4 + 6 + 8 + 4;
    const size_t directorySizeAt = headerSize - 4;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Compared as a part of the captured text, so a shared beginning such as parseFailure is
        // enough; the wording after it is checked in the next test.
        std::string report; // empty: refused without a report
    };
    const std::string parseFailure = "Failed to parsed asset bundle header";
    const std::string notABundle = "The orvel3d file is not a valid asset bundle.";
    // Most cases sit right at a limit. 42 bytes is one short of the fixed 43. A header size of 47
    // ends inside the one-entry level table, which reaches to 51. The file's size plus 1 is the
    // first value past the end. Dropping the last byte hits padding, which still counts because
    // the directory records padded sizes. A directory of 6 bytes cannot hold the entry, whose name
    // with its zero, offset and size already need 14. The block of 'A' is long enough but has no
    // zero to end the signature, and is refused silently.
    const std::vector<Case> cases = {
        {"compressed", MakeBundle({{"CAB-x", file}}, webfiletest::Layout()),
         "This asset bundle was not created with UncompressedAssetBundle flag, expected id 'OrvelRaw', got 'OrvelWeb'"},
        {"shorter than the fixed header", truncated(42), "Error while reading asset bundle header!"},
        {"no signature end in the fixed header", std::vector<uint8_t>(64, 'A'), ""},
        {"header ends inside the level table", patched(headerSizeAt, 47),
         "Invalid Orvel Web File (header size 47 ends before its table of 1 levels). The bundle is not opened."},
        {"header size beyond the file", patched(headerSizeAt, static_cast<uint32_t>(good.size() + 1)), parseFailure},
        {"directory size beyond the file", patched(directorySizeAt, 0x7FFFFFF0u), parseFailure},
        {"entry beyond the file", truncated(good.size() - 1), parseFailure},
        {"directory cut short", patched(directorySizeAt, 6), parseFailure},
        {"first name in lower case", MakeBundle({{"cab-x", file}}), notABundle},
        {"CAB not at the start", MakeBundle({{"xCAB", file}}), notABundle},
        {"empty directory", MakeBundle({}), notABundle},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = Write("broken.bundle", c.bytes);
        CapturedReports reports;
        EXPECT_EQ(LoadAssetBundleFromFile(path), nullptr);
        if (c.report.empty())
            EXPECT_TRUE(reports.Empty()) << reports.Text();
        else
            EXPECT_TRUE(reports.Contains(c.report)) << reports.Text();
        EXPECT_FALSE(m_Manager->IsFileOpen("CAB-x"));
    }
    CapturedReports reports;
    EXPECT_EQ(LoadAssetBundleFromFile(m_Folder / "missing.bundle"), nullptr);
    EXPECT_TRUE(reports.Empty()) << "a missing file is no report: " << reports.Text();
    // A folder in the bundle's place is there but cannot be read: said so, with the reason.
    ASSERT_TRUE(CreateDirectoryRecursive(m_Folder / "folder.bundle"));
    EXPECT_EQ(LoadAssetBundleFromFile(m_Folder / "folder.bundle"), nullptr);
    EXPECT_TRUE(reports.Contains("The asset bundle '" + (m_Folder / "folder.bundle") +
                                 "' can't be loaded: it is a folder, not a file (Is a directory)."))
        << reports.Text();

    // The names the loader takes as a bundle's first file.
    for (const char* name : {"CAB", "CAB-1", "BuildPlayer-stage", "CustomAssetBundle-7"})
    {
        SCOPED_TRACE(name);
        // The same contained file is packed under each name, so only the name decides. Together
        // with the refused "cab-x" and "xCAB" this shows that the beginning is compared, with
        // letter case counting.
        AssetBundle* bundle = LoadAssetBundleFromFile(Write("named.bundle", MakeBundle({{name, file}})));
        ASSERT_NE(bundle, nullptr);
        UnloadAssetBundle(bundle, true);
    }
}

// Each refusal of the header or the directory starts with the long-standing "Failed to parsed
// asset bundle header" and goes on with the file and what is wrong with it.
TEST_F(AssetBundleTest, AHeaderOrDirectoryRefusalNamesTheFileAndTheReason)
{
    const std::vector<uint8_t> file = BuildContainedFile(DancerContents());
    const std::vector<uint8_t> good = MakeBundle({{"CAB-x", file}});
    const size_t headerSize = 43 + 8 + 8;
    const size_t headerSizeAt = 9 + 4 + 6 + 8 + 4;
    const size_t directorySizeAt = headerSize - 4;
    auto patched = [&good](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        PutBigEndian32(bytes, at, value);
        return bytes;
    };
    // The entry's size, after its name and offset in the directory.
    const std::string name = "CAB-x";
    // The search starts behind the header and takes the first match, which is the directory's
    // entry because the directory comes before the contained data.
    const size_t nameAt = static_cast<size_t>(
        std::search(good.begin() + headerSize, good.end(), name.begin(), name.end()) - good.begin());
    ASSERT_LT(nameAt, good.size());
    const std::string size = std::to_string(good.size());
    // The entry's size field lies 10 bytes after the start of the name: 5 letters, the zero, and a
    // 4-byte offset. 0x10000 is the 65536 of the expected text. That text stops after "at "
    // because the offset that follows depends on the layout and is not worked out here.
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {patched(headerSizeAt, static_cast<uint32_t>(good.size() + 1)),
         "Invalid Orvel Web File (header size " + std::to_string(good.size() + 1) + " is beyond the end of the file, " +
             size + " bytes)."},
        {patched(directorySizeAt, 6), "Invalid Orvel Web File (Can't read Directory)."},
        {patched(nameAt + name.size() + 1 + 4, 0x10000u),
         "Invalid Orvel Web File (the contained file 'CAB-x' of 65536 bytes at "},
    };
    for (const auto& [bytes, reason] : cases)
    {
        SCOPED_TRACE(reason);
        const std::string path = Write("broken.bundle", bytes);
        CapturedReports reports;
        EXPECT_EQ(LoadAssetBundleFromFile(path), nullptr);
        // Prefix, path and reason are matched as one piece, so they must stand in this order with
        // nothing between them. The closing sentence is checked apart from it.
        EXPECT_TRUE(reports.Contains("Failed to parsed asset bundle header of '" + path + "': " + reason)) << reports.Text();
        EXPECT_TRUE(reports.Contains(" The bundle is not opened.")) << reports.Text();
    }
}

// A FIFO, or a link to a device, in the bundle's place is refused at once with what it is; a
// plain open would wait for a writer to the FIFO for ever (the watch lets such a reader go).
TEST_F(AssetBundleTest, AFifoOrADeviceInTheBundlesPlaceIsRefusedWithoutWaiting)
{
    FifoWatch fifo(m_Folder / "dancers.bundle");
    ASSERT_TRUE(fifo.Made());
    const std::string device = m_Folder / "device.bundle";
    // Making a device node needs privileges, while a link to an existing device does not. The
    // loader has to look at what the link leads to in order to call it a device.
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
    for (const auto& [path, kind] : {std::pair<std::string, const char*>{fifo.Path(), "a FIFO"}, {device, "a device"}})
    {
        SCOPED_TRACE(path);
        CapturedReports reports;
        EXPECT_EQ(LoadAssetBundleFromFile(path), nullptr);
        EXPECT_TRUE(reports.Contains("The asset bundle '" + path + "' can't be loaded: it is " + kind +
                                     ", not a regular file."))
            << reports.Text();
    }
    // Stop tells whether the watch had to let a blocked reader go. A loader that opened the FIFO
    // before checking its kind would show up here and not as a hanging test.
    EXPECT_FALSE(fifo.Stop()) << "the loader waited on the FIFO";
}

TEST_F(AssetBundleTest, LevelTableIsReadWhereTheHeaderTextsEnd)
{
    // Texts of 1 and 20 characters put the level table 9 bytes away from byte 43 on either side.
    for (auto [text1, text2] : {std::pair<std::string, std::string>{"a", ""}, {"a much longer text", "4.5.3f3"}})
    {
        webfiletest::Layout layout = RawLayout();
        layout.text1 = text1;
        layout.text2 = text2;
        // Two levels in place of one lengthen the table as well, so the sizes behind it move for a
        // second reason besides the texts.
        layout.levels = {{7, 7}, {8, 8}};
        AssetBundle* bundle = LoadAssetBundleFromFile(
            Write("texts.bundle", MakeBundle({{"CAB-texts", BuildContainedFile(DancerContents())}}, layout)));
        ASSERT_NE(bundle, nullptr) << text1;
        // Fetching an asset proves more than opening does: the data offsets taken from the shifted
        // header must be right for the contained file to be read.
        EXPECT_NE(bundle->LoadAsset("stage", BundleTestAsset::kClassID), nullptr);
        UnloadAssetBundle(bundle, true);
    }
}

TEST_F(AssetBundleTest, CompatibilityRefusalsUnloadWhatWasRegistered)
{
    // Static, so that the lambda below can read it without a capture while the loop changes it
    // from case to case.
    static uint32_t s_SupportedHash = 0;
    BuildSettingsHooks buildHooks;
    // A hash of 0 stands for a class the build did not record. Such a class is not compared, which
    // is why the case with stored hash 0x1234 and supported hash 0 is accepted.
    buildHooks.getHashOfClass = [](int classID) -> uint32_t { return classID == BundleTestAsset::kClassID ? s_SupportedHash : 0; };
    SetBuildSettingsHooks(&buildHooks);
    AssetBundleScriptHooks scriptHooks;
    // Only "Dance" counts as loaded. Answering false skips the comparison, so a script that is
    // absent does not block the bundle; fullName is the name that appears in the warning.
    scriptHooks.findLoadedScript = [](const AssetBundleScriptInfo& script, uint32_t& hash, std::string& fullName) {
        if (script.className != "Dance")
            return false;
        hash = 0xAB;
        fullName = "Show.Dance";
        return true;
    };
    SetAssetBundleScriptHooks(&scriptHooks);

    struct Case
    {
        const char* what;
        BundleContents contents;
        uint32_t supportedHash;
        std::string error;   // empty: accepted
        std::string warning; // reported before the error
    };
    // Starts from the usual contents and applies one change, so each case differs from a bundle
    // that loads in just the point it is named for.
    auto with = [](auto change) {
        BundleContents contents = DancerContents();
        change(contents);
        return contents;
    };
    // The path Write gives to "compat.bundle" below, needed in advance because the expected
    // messages quote it.
    const std::string name = m_Folder / "compat.bundle";
    const std::string newer = "The asset bundle '" + name +
                              "' could not be loaded because it is not compatible with this newer version of the Orvel "
                              "runtime. Rebuild the AssetBundle to fix this error.";
    const std::string classes = "The asset bundle '" + name +
                                "' could not be loaded because it contains run-time classes of incompatible version. "
                                "Rebuild the AssetBundle to fix this error.";
    const std::string scripts = "The asset bundle '" + name +
                                "' could not be loaded because it references scripts that are not compatible with the "
                                "currently loaded ones. Rebuild the AssetBundle to fix this error.";
    // Moving the bundle object to local ID 2 requires removing the asset that had that ID and the
    // container entries that name it; its acceptance shows that the object need not sit at ID 1.
    // In the mismatch cases the warning prints both hashes as eight hex digits, the running side
    // first: 0x99 against 0x1234 gives 00000099 and 00001234.
    const std::vector<Case> cases = {
        {"no bundle object", with([](BundleContents& c) { c.bundleLocalID = 0; }), 0, newer, ""},
        {"bundle object at local ID 2", with([](BundleContents& c) {
             c.bundleLocalID = 2;
             c.assets.erase(c.assets.begin());
             c.container = {{"stage", 6}};
         }),
         0, "", ""},
        {"runtime compatibility 0", with([](BundleContents& c) { c.runtimeCompatibility = 0; }), 0, newer, ""},
        {"class hash differs", with([](BundleContents& c) { c.classes = {{BundleTestAsset::kClassID, 0x1234}}; }), 0x99, classes,
         "AssetBundle loading failed because the BundleTestAsset class serialization hash does not match. Supported: "
         "00000099, loading: 00001234\n"},
        {"class hash equal", with([](BundleContents& c) { c.classes = {{BundleTestAsset::kClassID, 0x99}}; }), 0x99, "", ""},
        {"class not recorded by the build", with([](BundleContents& c) { c.classes = {{BundleTestAsset::kClassID, 0x1234}}; }), 0,
         "", ""},
        {"script hash differs", with([](BundleContents& c) { c.scripts = {{"Dance", "Show", "Game.dll", 0xCD}}; }), 0, scripts,
         "AssetBundle loading failed because the Show.Dance script serialization hash does not match. Supported: 000000ab, "
         "loading: 000000cd\n"},
        {"script not loaded", with([](BundleContents& c) { c.scripts = {{"Absent", "", "Game.dll", 0xCD}}; }), 0, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_SupportedHash = c.supportedHash;
        // Each case uses the contained name "CAB-compat" again, so a case that left its file
        // registered would make the following one fail as well.
        Write("compat.bundle", MakeBundle({{"CAB-compat", BuildContainedFile(c.contents)}}));
        CapturedReports reports;
        AssetBundle* bundle = LoadAssetBundleFromFile(name);
        if (c.error.empty())
        {
            ASSERT_NE(bundle, nullptr) << reports.Text();
            EXPECT_TRUE(reports.Empty()) << reports.Text();
            UnloadAssetBundle(bundle, true);
            continue;
        }
        EXPECT_EQ(bundle, nullptr);
        const std::vector<CapturedReports::ManagedLog> logs = reports.Managed();
        // The exact count rules out further messages: the error alone when there is nothing to
        // explain, or the warning with the detail followed by the error.
        ASSERT_EQ(logs.size(), c.warning.empty() ? 1u : 2u) << reports.Text();
        if (!c.warning.empty())
        {
            EXPECT_EQ(logs[0].logType, kLogTypeWarning);
            EXPECT_EQ(logs[0].message, c.warning);
        }
        EXPECT_EQ(logs.back().logType, kLogTypeError);
        EXPECT_EQ(logs.back().message, c.error);
        EXPECT_FALSE(m_Manager->IsFileOpen("CAB-compat")) << "a refused bundle is unloaded";
        // The bundle object has to be read before its compatibility can be judged, so the refusal
        // must also destroy it. The file being closed does not prove that by itself.
        EXPECT_EQ(Object::FindAllDerivedObjects(AssetBundle::kClassID, nullptr, false), 0);
        EXPECT_EQ(Object::FindAllDerivedObjects(BundleTestAsset::kClassID, nullptr, false), 0);
    }
}

TEST_F(AssetBundleTest, FilesOfAnotherEngineVersionAreRefusedAndNothingStaysRegistered)
{
    BundleContents other;
    // Only the first contained file carries the bundle object; the second adds just its asset.
    other.bundleLocalID = 0;
    other.assets = {{1, "Old", 1}};
    other.engineVersion = "3.5.7f6";
    // The good file comes first on purpose. CAB-a is already registered when CAB-b fails, so the
    // loader has something to take back.
    const std::string path = Write("old.bundle", MakeBundle({{"CAB-a", BuildContainedFile(DancerContents())}, {"CAB-b", BuildContainedFile(other)}}));
    {
        CapturedReports reports;
        EXPECT_EQ(LoadAssetBundleFromFile(path), nullptr);
        EXPECT_TRUE(reports.Contains("The asset bundle '" + path +
                                     "' can't be loaded because it was not built with the right version or build target."))
            << reports.Text();
    }
    EXPECT_FALSE(m_Manager->IsFileOpen("CAB-a")) << "the file registered before the failure was unloaded again";
    EXPECT_FALSE(m_Manager->IsFileOpen("CAB-b"));

    // Rebuilt with the right version, the same files load: nothing of the failed attempt is left.
    other.engineVersion = "4.5.3f3";
    CapturedReports reports;
    AssetBundle* bundle =
        LoadAssetBundleFromFile(Write("new.bundle", MakeBundle({{"CAB-a", BuildContainedFile(DancerContents())}, {"CAB-b", BuildContainedFile(other)}})));
    ASSERT_NE(bundle, nullptr) << reports.Text();
    EXPECT_TRUE(m_Manager->IsFileOpen("CAB-b"));
    ASSERT_EQ(bundle->GetFileList()->size(), 2u);
    // Dereferencing the PPtr reads the asset on demand. No container entry names it, so it is
    // reached by contained file and local ID alone, which shows that the second file is usable.
    EXPECT_EQ(PPtr<BundleTestAsset>(m_Manager->GetInstanceIDFromPathAndFileID("CAB-b", 1))->m_Value, 1);
    UnloadAssetBundle(bundle, true);
    EXPECT_FALSE(m_Manager->IsFileOpen("CAB-b"));
}

TEST_F(AssetBundleTest, StoredFormRoundTripsAndDescribesItself)
{
    AssetBundle* written = MakeLive<AssetBundle>();
    written->SetName("pack");
    // The negative ids name no existing objects. They are only written and compared as numbers, so
    // nothing has to be live behind them.
    written->m_PreloadTable = {PPtr<Object>(-20), PPtr<Object>(-22)};
    // Entered out of order, with "b" before "a", so that the sorted order seen after reading comes
    // from the container and not from the order of these calls.
    written->m_Container.emplace("b", AssetInfo{1, 1, PPtr<Object>(-22)});
    written->m_Container.emplace("a", AssetInfo{0, 2, PPtr<Object>(-20)});
    written->m_Container.emplace("a", AssetInfo{0, 0, PPtr<Object>(-24)});
    written->m_MainAsset = AssetInfo{0, 2, PPtr<Object>(-20)};
    written->m_ScriptCompatibility = {{"Dance", "Show", "Game.dll", 7}};
    written->m_ClassCompatibility = {{4, 0xAAu}, {142, 0xBBu}};
    written->m_RuntimeCompatibility = 5;

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        written->RunTransfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    // The size is passed separately from the buffer so that the same bytes can also be read as if
    // the object ended early.
    auto readInto = [](AssetBundle& bundle, const dynamic_array<uint8_t>& bytes, size_t size) {
        MemoryCacheReader cacher(bytes);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, size);
        bundle.RunTransfer(transfer);
        transfer.GetCachedReader().End();
    };
    AssetBundle* read = MakeLive<AssetBundle>();
    readInto(*read, buffer, buffer.size());
    EXPECT_STREQ(read->GetName(), "pack");
    EXPECT_EQ(read->m_PreloadTable, written->m_PreloadTable);
    ASSERT_EQ(read->m_Container.size(), 3u);
    std::vector<std::pair<std::string, int>> order;
    for (const auto& [key, info] : read->m_Container)
        order.push_back({key, info.asset.GetInstanceID()});
    // Keys are sorted, and the two "a" entries keep the order in which they were added: -20 before
    // -24. A fetch by name depends on this, since the first fitting entry wins.
    EXPECT_EQ(order, (std::vector<std::pair<std::string, int>> {{"a", -20}, {"a", -24}, {"b", -22}}));
    EXPECT_EQ(read->m_MainAsset.preloadSize, 2);
    ASSERT_EQ(read->m_ScriptCompatibility.size(), 1u);
    EXPECT_EQ(read->m_ScriptCompatibility[0].assemblyName, "Game.dll");
    EXPECT_EQ(read->m_ScriptCompatibility[0].hash, 7u);
    EXPECT_EQ(read->m_ClassCompatibility, written->m_ClassCompatibility);
    EXPECT_EQ(read->m_RuntimeCompatibility, 5u);

    // A stored object that ends before m_RuntimeCompatibility reads as incompatible.
    AssetBundle* cut = MakeLive<AssetBundle>();
    {
        CapturedReports quiet;
        // m_RuntimeCompatibility is the last field and takes 4 bytes, so leaving off 4 removes
        // exactly that field. Reports about the short read are captured to keep them out of the
        // test's output.
        readInto(*cut, buffer, buffer.size() - 4);
    }
    // 0 is the value the loader refuses as incompatible, so a bundle stored without this field is
    // turned away and not taken for a current one.
    EXPECT_EQ(cut->m_RuntimeCompatibility, 0u);

    TypeTree tree;
    // The tree comes from the same Transfer function as the bytes, so the checks below pin the
    // stored layout: a field that is renamed, moved or given another type fails here.
    BuildTypeTree(*written, tree, 0);
    EXPECT_EQ(tree.m_TypeName, "AssetBundle");
    EXPECT_EQ(tree.m_Version, AssetBundle::kLayoutVersion);
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(std::string(child.m_FieldName.c_str()) + ":" + child.m_TypeName.c_str());
    EXPECT_EQ(fields, (std::vector<std::string> {"m_Name:string", "m_PreloadTable:vector", "m_Container:map",
                                                 "m_MainAsset:AssetInfo", "m_ScriptCompatibility:vector",
                                                 "m_ClassCompatibility:vector", "m_RuntimeCompatibility:unsigned int"}));
    const TypeTree* key = FindTypeTreeByPath(tree, "m_Container.Array.data.first");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->m_TypeName, "string");
    // A string can end at any byte, so without the alignment after it the integers that follow in
    // each entry would start at uneven positions.
    EXPECT_NE(key->m_MetaFlags & kMetaAlignAfter, 0u) << "the key is aligned";
    const TypeTree* asset = FindTypeTreeByPath(tree, "m_Container.Array.data.second.asset");
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_TypeName, "PPtr<Object>");
    const TypeTree* hash = FindTypeTreeByPath(tree, "m_ClassCompatibility.Array.data.second");
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(hash->m_TypeName, "unsigned int");
}
