// The bundle writer against the runtime's bundle loader: what the writer packs opens as a bundle,
// game-object assets come back with their components and preload ranges, class hashes are checked
// through the build settings, and the compressed form is a web file the disk loader refuses.
#include "Runtime/Player/PlayerRegistration.h"
#include "Tools/Tests/DataBuildTestSupport.h"
#include "Tools/AssetBundleWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/WebFile.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// Gives the tests a scene, a persistent manager of their own and a folder for written files. Tests
// that load a file destroy the objects they packed before loading, so what comes back can come
// only from the file; a new test should keep that order.
class AssetBundleWriterTest : public SceneTest
{
protected:
    static void SetUpTestSuite() { EnsureDataBuildClassesRegistered(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        InitPathNamePersistentManager();
    }
    // Services go first, then build settings a test left in the manager context, then the
    // persistent manager, and the scene last. Settings that a test kept to itself are not found
    // here and must be destroyed by that test.
    void TearDown() override
    {
        UnregisterPlayerServices();
        if (GameManager* settings = GetManagerFromContext(ManagerContext::kBuildSettings))
            Object::DestroySingleObject(settings);
        DeletePersistentManager();
        SceneTest::TearDown();
    }

    // The contained files' names are 11 characters long, which puts each file at a multiple of 4
    // inside its bundle: the reader aligns stream positions counted from the start of the bundle
    // file.
    // A dancer: root game object with a transform, and a child "Partner" below it.
    GameObject* MakeDancer()
    {
        GameObject* dancer = CreateGameObjectWithComponentIDs("Dancer", {Transform::kClassID});
        GameObject* partner = CreateGameObjectWithComponentIDs("Partner", {Transform::kClassID});
        partner->GetTransformPtr()->SetParent(dancer->GetTransformPtr());
        return dancer;
    }

    TemporaryFolder m_Folder;
};
} // namespace

TEST_F(AssetBundleWriterTest, WrittenBundleOpensWithGameObjectAssetsAndTheirPreloadRange)
{
    GameObject* dancer = MakeDancer();
    AssetBundleWriter writer("CAB-dancers");
    writer.SetBundleName("dancers");
    ASSERT_TRUE(writer.AddAsset("Dancer", dancer));
    ASSERT_TRUE(writer.SetMainAsset(dancer));
    const std::string path = m_Folder / "dancers.bundle";
    ASSERT_TRUE(writer.WriteToFile(WebFileWriter::kRaw, path));
    DestroyObjectChecked(dancer);

    CapturedReports reports;
    AssetBundle* bundle = LoadAssetBundleFromFile(path);
    ASSERT_NE(bundle, nullptr) << reports.Text();
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    EXPECT_STREQ(bundle->GetName(), "dancers");
    // Everything the dancer reaches is its preload range: its transform, the partner and its transform.
    EXPECT_EQ(bundle->m_PreloadTable.size(), 3u);
    EXPECT_FALSE(bundle->m_ClassCompatibility.empty());

    // Asked for a component type, the game object asset gives its component.
    Object* transform = bundle->LoadAsset("DANCER", Transform::kClassID);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetClassID(), Transform::kClassID);
    auto* loadedDancer = static_cast<GameObject*>(bundle->LoadAsset("dancer", GameObject::kClassID));
    ASSERT_NE(loadedDancer, nullptr);
    EXPECT_STREQ(loadedDancer->GetName(), "Dancer");
    // The asset was added as "Dancer" and asked for in two other spellings, so the lookup ignores
    // case. Both requests lead to one loaded object; with two copies this pointer would differ.
    EXPECT_EQ(loadedDancer->GetTransformPtr(), transform);
    ASSERT_EQ(static_cast<Transform*>(transform)->GetChildrenCount(), 1);
    EXPECT_EQ(bundle->LoadMainAsset(), loadedDancer);
    EXPECT_EQ(bundle->LoadAsset("dancer", AssetBundle::kClassID), nullptr) << "neither the asset nor a component of it";

    UnloadAssetBundle(bundle, true);
    // Unloading must close the contained file too; the manager lists it under the name the writer
    // was given, not the bundle's path.
    EXPECT_FALSE(GetPersistentManager()->IsFileOpen("CAB-dancers"));
}

// Two bundles with the same dancer differ in one stored hash; with build settings in place, the
// loader must open the one that agrees with them and refuse the other.
TEST_F(AssetBundleWriterTest, ClassHashesAreCheckedThroughTheBuildSettings)
{
    GameObject* dancer = MakeDancer();
    const uint32_t transformHash = ComputeClassSerializationHash(*dancer->GetTransformPtr());
    EXPECT_EQ(transformHash, ComputeClassSerializationHash(*dancer->GetTransformPtr())) << "the hash is the layout's";
    EXPECT_NE(transformHash, ComputeClassSerializationHash(*dancer));

    AssetBundleWriter good("CAB-goodies");
    good.AddAsset("dancer", dancer);
    AssetBundleWriter stale("CAB-staleys");
    stale.AddAsset("dancer", dancer);
    // Flipping the lowest bit gives a value sure to differ from the real hash, whatever that is,
    // so the mismatch does not depend on the transform's layout.
    stale.OverrideClassHash(Transform::kClassID, transformHash ^ 1u);
    ASSERT_TRUE(good.WriteToFile(WebFileWriter::kRaw, m_Folder / "good.bundle"));
    ASSERT_TRUE(stale.WriteToFile(WebFileWriter::kRaw, m_Folder / "stale.bundle"));
    DestroyObjectChecked(dancer);

    // The build settings list the transform's real hash, out of order among others.
    auto* settings = static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(settings, nullptr);
    settings->SetClassHashes({{200, 7u}, {Transform::kClassID, transformHash}, {1, 0u}});
    EXPECT_EQ(settings->GetHashOfClass(Transform::kClassID), transformHash);
    // Class 142 is not in the list, and a class without a hash answers 0.
    EXPECT_EQ(settings->GetHashOfClass(142), 0u);
    // From here on the context holds the settings, so the fixture's TearDown destroys them and the
    // test must not. They go in before the loads that check hashes against them.
    SetManagerInContext(ManagerContext::kBuildSettings, settings);
    RegisterPlayerServices();

    CapturedReports reports;
    AssetBundle* bundle = LoadAssetBundleFromFile(m_Folder / "good.bundle");
    ASSERT_NE(bundle, nullptr) << reports.Text();
    UnloadAssetBundle(bundle, true);
    // The refusal has to be complete: a null bundle, a report that names the class, a report about
    // the bundle as a whole, and no contained file left open.
    EXPECT_EQ(LoadAssetBundleFromFile(m_Folder / "stale.bundle"), nullptr);
    EXPECT_TRUE(reports.Contains("AssetBundle loading failed because the Transform class serialization hash does not match."))
        << reports.Text();
    EXPECT_TRUE(reports.Contains("contains run-time classes of incompatible version")) << reports.Text();
    EXPECT_FALSE(GetPersistentManager()->IsFileOpen("CAB-staleys"));
}

// Packs one bundle both ways, shows that the contained file is the same after unpacking, then
// shows that the disk loader tells the two forms apart by the id in the header.
TEST_F(AssetBundleWriterTest, CompressedBundleIsAWebFileTheDiskLoaderRefuses)
{
    GameObject* dancer = MakeDancer();
    AssetBundleWriter writer("CAB-packed1");
    writer.AddAsset("dancer", dancer);
    dynamic_array<uint8_t> raw(kMemTempAlloc), packed(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(WebFileWriter::kRaw, raw));
    ASSERT_TRUE(writer.WriteToMemory(WebFileWriter::kCompressed, packed));
    DestroyObjectChecked(dancer);

    // Both hold the same contained file.
    WebFileContents rawContents, packedContents;
    std::string error;
    ASSERT_TRUE(ReadWebFile(raw.data(), raw.size(), 0, rawContents, error)) << error;
    ASSERT_TRUE(ReadWebFile(packed.data(), packed.size(), 0, packedContents, error)) << error;
    EXPECT_TRUE(packedContents.header.compressed);
    ASSERT_EQ(packedContents.FindEntry("CAB-packed1"), 0);
    dynamic_array<uint8_t> rawFile(kMemTempAlloc), packedFile(kMemTempAlloc);
    ASSERT_TRUE(rawContents.GetEntryData(0, rawFile));
    ASSERT_TRUE(packedContents.GetEntryData(0, packedFile));
    EXPECT_TRUE(std::equal(rawFile.begin(), rawFile.end(), packedFile.begin(), packedFile.end()));

    // ReadWebFile took these same bytes above, so the refusal below comes from the disk loader's
    // demand for the raw id and not from damage.
    ASSERT_TRUE(WriteBytesToFile(packed.data(), packed.size(), m_Folder / "packed.bundle"));
    CapturedReports reports;
    EXPECT_EQ(LoadAssetBundleFromFile(m_Folder / "packed.bundle"), nullptr);
    EXPECT_TRUE(reports.Contains("expected id 'OrvelRaw', got 'OrvelWeb'")) << reports.Text();
}

TEST_F(AssetBundleWriterTest, WriterRefusesWhatTheLoaderCouldNotOpen)
{
    CapturedReports reports;
    AssetBundleWriter renamed("bundle-without-prefix");
    // A name without the CAB- prefix is replaced by the default and reported, and the writer stays
    // usable.
    EXPECT_EQ(renamed.GetContainedFileName(), AssetBundleWriter::kDefaultFileName);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_FALSE(renamed.WriteToMemory(WebFileWriter::kRaw, out)) << "no assets";
    EXPECT_FALSE(renamed.AddAsset("x", nullptr));
    EXPECT_FALSE(renamed.AddAsset("", nullptr));
    // Four reports for four complaints: the replaced name, the write without assets and the two
    // AddAsset calls.
    EXPECT_EQ(reports.Console().size(), 4u) << reports.Text();
}

TEST_F(AssetBundleWriterTest, BuildSettingsLevelsAndStoredForm)
{
    auto* settings = static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(settings, nullptr);
    settings->SetLevels({"Scenes/Intro.orvel", "Scenes/Main Stage.orvel"});
    settings->SetVersion("4.5.3f3");
    settings->SetClassHashes({{78, 3u}, {4, 2u}, {1, 1u}});
    EXPECT_EQ(settings->GetLevelName(1), "Main Stage");
    EXPECT_EQ(settings->GetLevelIndex("main stage"), 1);
    EXPECT_EQ(settings->GetLevelIndex("Scenes/Intro.orvel"), -1); // found by its bare name only
    EXPECT_EQ(settings->GetLevelIndex("Finale"), -1);
    // Level 1 is stored as level0, so the number here is one less than the level's index, while
    // the shared assets of index 0 do carry 0. Indices 2 and -1 lie outside the two levels and
    // give empty text.
    EXPECT_EQ(settings->GetLevelDataPath(1), "level0");
    EXPECT_EQ(settings->GetSharedAssetsPathName(0), "sharedassets0.assets");
    EXPECT_EQ(settings->GetLevelDataPath(2), "");
    EXPECT_EQ(settings->GetLevelName(-1), "");

    const dynamic_array<uint8_t> bytes = WriteObject(*settings, 0);
    auto* read = static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ReadObject(*read, bytes, 0);
    EXPECT_EQ(read->GetLevels(), settings->GetLevels());
    EXPECT_EQ(read->GetVersion(), "4.5.3f3");
    // Set as 78, 4, 1 and read back as 1, 4, 78: the list comes out sorted by class id, with each
    // hash still beside its class.
    EXPECT_EQ(read->GetClassHashes(), (BuildSettings::ClassHashes {{1, 1u}, {4, 2u}, {78, 3u}}));
    EXPECT_EQ(read->GetHashOfClass(78), 3u);

    // A repeated class keeps its first hash, reported.
    CapturedReports reports;
    read->SetClassHashes({{4, 9u}, {4, 8u}});
    EXPECT_EQ(read->GetHashOfClass(4), 9u);
    EXPECT_EQ(read->GetClassHashes().size(), 1u);
    EXPECT_FALSE(reports.Empty());
    Object::DestroySingleObject(read);
    Object::DestroySingleObject(settings);
}

namespace
{
// Reads a header word with the highest byte first; bytes 0, 0, 1, 2 give 258. The casts keep the
// shift by 24 unsigned, as a byte would otherwise be promoted to a signed int. The caller must
// make sure that four bytes follow from at.
uint32_t GetBigEndian32(const dynamic_array<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}
void PutBigEndian32(dynamic_array<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
} // namespace

// Writes one good bundle in both forms and damages a single field in a copy for each case. The
// undamaged bundles are opened at the end, which shows that the cases fail for their damage alone.
TEST_F(AssetBundleWriterTest, HeaderFieldsOutOfRangeAreRefusedWithTheFieldAndItsValue)
{
    GameObject* dancer = MakeDancer();
    AssetBundleWriter writer("CAB-fields1");
    writer.AddAsset("dancer", dancer);
    dynamic_array<uint8_t> raw(kMemTempAlloc), packed(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(WebFileWriter::kRaw, raw));
    ASSERT_TRUE(writer.WriteToMemory(WebFileWriter::kCompressed, packed));
    DestroyObjectChecked(dancer);

    // The default header texts put the fields at fixed bytes: version 9, header size 31, ready
    // levels 35, level count 39, the one level's record 43 (its payload end at 47), file size 51.
    constexpr size_t kVersionAt = 9, kHeaderSizeAt = 31, kReadyAt = 35, kLevelCountAt = 39, kLevelEndAt = 47, kFileSizeAt = 51;
    // Checks the fixed offsets against known values before they are used; header texts of another
    // length would move the fields and stop the test here, not in a puzzling case below.
    ASSERT_EQ(GetBigEndian32(raw, kLevelCountAt), 1u);
    ASSERT_EQ(GetBigEndian32(raw, kFileSizeAt), raw.size());
    ASSERT_EQ(GetBigEndian32(packed, kFileSizeAt), packed.size());
    const uint32_t rawHeaderSize = GetBigEndian32(raw, kHeaderSizeAt);
    const uint32_t rawPayload = static_cast<uint32_t>(raw.size()) - rawHeaderSize;
    const uint32_t packedHeaderSize = GetBigEndian32(packed, kHeaderSizeAt);
    // The compressed file's length tells only how long its packed stream is, so the unpacked
    // payload size is read from the level's end field; the raw payload is simply what follows the
    // header.
    const uint32_t packedPayload = GetBigEndian32(packed, kLevelEndAt);

    struct Case
    {
        const char* what;
        bool compressed;
        size_t at; // a big-endian header word, or (lzmaDictionary) the little-endian LZMA dictionary size
        uint32_t value;
        std::string error;
        bool lzmaDictionary = false;
    };
    const uint32_t huge = 0xFFFFFFFFu;
    // Two limits worked out: the header size field starts at byte 31 and ends at 35, so a header
    // size of 30 is too small; a level record takes 8 bytes from byte 43 on, so 1000 of them would
    // reach byte 8043, far past the header.
    const std::vector<Case> cases = {
        {"version", false, kVersionAt, huge, "format version 4294967295 is not supported, only 1 to 3 are"},
        {"version", true, kVersionAt, huge, "format version 4294967295 is not supported, only 1 to 3 are"},
        {"version without a directory size", false, kVersionAt, 2, "format version 2 has no directory size"},
        {"version 0", true, kVersionAt, 0, "format version 0 is not supported"},
        {"level end beyond the file", false, kLevelEndAt, rawPayload + 1,
         FormatString("level 0 ends at payload byte %u, beyond the %u payload bytes of the file", rawPayload + 1, rawPayload)},
        {"level end beyond the data", true, kLevelEndAt, packedPayload + 1,
         FormatString("level 0 ends at payload byte %u, beyond the %u bytes of payload data", packedPayload + 1, packedPayload)},
        {"file size 0", false, kFileSizeAt, 0, FormatString("file size 0 is smaller than the header size %u", rawHeaderSize)},
        {"file size 0", true, kFileSizeAt, 0, FormatString("file size 0 is smaller than the header size %u", packedHeaderSize)},
        {"file size above the file", false, kFileSizeAt, static_cast<uint32_t>(raw.size() + 1),
         FormatString("file size %u is not the length of the file, %u bytes", static_cast<unsigned>(raw.size() + 1),
                      static_cast<unsigned>(raw.size()))},
        {"file size above the file", true, kFileSizeAt, static_cast<uint32_t>(packed.size() + 1), kWebFileBadFileLengthError},
        {"ready levels above the levels", false, kReadyAt, 2, "ready level count 2 is above the level count 1"},
        {"ready levels above the levels", true, kReadyAt, 2, "ready level count 2 is above the level count 1"},
        {"no levels", false, kLevelCountAt, 0, "level count 0; a web file holds at least one level"},
        {"no levels", true, kLevelCountAt, 0, "level count 0; a web file holds at least one level"},
        {"more levels than the header holds", false, kLevelCountAt, 1000,
         FormatString("header size %u ends before its table of 1000 levels", rawHeaderSize)},
        {"header size below its fields", false, kHeaderSizeAt, 30, "header size 30 is smaller than its first 35 bytes of fields"},
        {"LZMA dictionary", true, packedHeaderSize + 1, huge,
         "LZMA dictionary size 4294967295 is above the largest of 1073741824 an encoder writes", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + (c.compressed ? " (compressed)" : " (raw)"));
        dynamic_array<uint8_t> damaged(c.compressed ? packed : raw);
        // An LZMA stream starts with one properties byte and then its dictionary size, low byte
        // first; hence the case's offset of one past the web file header and the shifts of 0, 8,
        // 16 and 24.
        if (c.lzmaDictionary)
            for (int i = 0; i < 4; ++i)
                damaged[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        else
            PutBigEndian32(damaged, c.at, c.value);

        // Compressed cases go to ReadWebFile directly, since the disk loader refuses even an
        // intact compressed bundle and would not show the field's own error.
        if (c.compressed)
        {
            WebFileContents contents;
            std::string error;
            EXPECT_FALSE(ReadWebFile(damaged.data(), damaged.size(), 0, contents, error));
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        const std::string path = m_Folder / "damaged.bundle";
        ASSERT_TRUE(WriteBytesToFile(damaged.data(), damaged.size(), path));
        CapturedReports reports;
        EXPECT_EQ(LoadAssetBundleFromFile(path), nullptr);
        EXPECT_TRUE(reports.Contains("Failed to parsed asset bundle header of '" + path + "': Invalid Orvel Web File (" +
                                     c.error))
            << reports.Text();
        EXPECT_TRUE(reports.Contains("The bundle is not opened.")) << reports.Text();
        // A refused bundle must not leave its contained file registered, or later cases and the
        // final good load, which use the same name, would meet it.
        EXPECT_FALSE(GetPersistentManager()->IsFileOpen("CAB-fields1"));
    }

    // The undamaged files still open.
    WebFileContents contents;
    std::string error;
    EXPECT_TRUE(ReadWebFile(packed.data(), packed.size(), 0, contents, error)) << error;
    ASSERT_TRUE(WriteBytesToFile(raw.data(), raw.size(), m_Folder / "whole.bundle"));
    CapturedReports reports;
    AssetBundle* bundle = LoadAssetBundleFromFile(m_Folder / "whole.bundle");
    ASSERT_NE(bundle, nullptr) << reports.Text();
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    UnloadAssetBundle(bundle, true);
}

// Patches a written scene file so that one row names a class that does not exist, then loads the
// game object that refers to it.
TEST_F(AssetBundleWriterTest, AComponentOfAnUnregisteredClassIsReportedOnceAndDroppedFromItsGameObject)
{
    GameObject* lead = CreateGameObjectWithComponentIDs("Lead", {Transform::kClassID, MeshFilter::kClassID});
    SerializedFileWriter writer;
    ASSERT_TRUE(writer.AddObject(lead, 1));
    ASSERT_TRUE(writer.AddObject(lead->GetTransformPtr(), 2));
    ASSERT_TRUE(writer.AddObject(lead->GetComponentExactClassID(MeshFilter::kClassID), 3));
    const std::string path = m_Folder / "scene";
    ASSERT_TRUE(writer.WriteToFile(path));
    DestroyObjectChecked(lead);

    // The third row's class id, its high byte set: no class has that id. Version 9 rows follow
    // the 20-byte header, the version text and four words; the class id is 16 bytes into a row.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(ReadFileIntoArray(path, bytes));
    // The sum in parts: 20 for the header, 8 for the version text, 16 for the four words and 40
    // for two rows put the third row at byte 84 and its class id at 100.
    const size_t classIDAt = 20 + 8 + 16 + 2 * 20 + 16;
    // Confirms the offset before patching, so a change in the file's layout stops the test here.
    ASSERT_EQ(bytes[classIDAt] | (bytes[classIDAt + 1] << 8), MeshFilter::kClassID);
    // The low byte stays, so the id becomes MeshFilter's with bit 15 set. That matches classID
    // below as long as MeshFilter's id fits in one byte; read as a signed 16-bit value it is
    // negative, the old id minus 32768.
    bytes[classIDAt + 1] = 0x80;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
    const int classID = static_cast<int16_t>(MeshFilter::kClassID | 0x8000);

    CapturedReports reports;
    PersistentManager& manager = *GetPersistentManager();
    auto* loaded = dynamic_cast<GameObject*>(
        PPtr<Object>(manager.GetInstanceIDFromPathAndFileID(path, 1)).Get());
    ASSERT_NE(loaded, nullptr) << reports.Text();
    EXPECT_EQ(loaded->GetComponentCount(), 1) << "the repair on load keeps the transform only";
    // Asks for the missing object again after the game object's load has come upon it; this
    // request must give null without adding another report, which the search at the end checks.
    EXPECT_EQ(PPtr<Object>(manager.GetInstanceIDFromPathAndFileID(path, 3)).Get(), nullptr);

    const std::string message = FormatString("Could not produce class with ID %d (file '%s', local ID 3): class ID %d is "
                                             "not a registered class.",
                                             classID, MakeAbsolutePath(path).c_str(), classID);
    const std::string text = reports.Text();
    const size_t first = text.find(message);
    EXPECT_NE(first, std::string::npos) << text;
    // The second search starts one past the first hit. Had nothing been found, first + 1 wraps to
    // 0 and the search simply covers the whole text again.
    EXPECT_EQ(text.find(message, first + 1), std::string::npos) << "once per object: " << text;
    DestroyObjectChecked(loaded);
}
