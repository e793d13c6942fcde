// The bundle writer against the runtime's bundle loader: what the writer packs opens as a bundle,
// game-object assets come back with their components and preload ranges, class hashes are checked
// through the build settings, and the compressed form is a web file the disk loader refuses.
#include "Tools/Tests/DataBuildTestSupport.h"
#include "Tools/AssetBundleWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/File.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/WebFile.h"

namespace
{
class AssetBundleWriterTest : public SceneTest
{
protected:
    static void SetUpTestSuite() { EnsureDataBuildClassesRegistered(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        InitPathNamePersistentManager();
    }
    void TearDown() override
    {
        BuildSettings::CleanupClass();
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
    EXPECT_EQ(loadedDancer->GetTransformPtr(), transform);
    ASSERT_EQ(static_cast<Transform*>(transform)->GetChildrenCount(), 1);
    EXPECT_EQ(bundle->LoadMainAsset(), loadedDancer);
    EXPECT_EQ(bundle->LoadAsset("dancer", AssetBundle::kClassID), nullptr) << "neither the asset nor a component of it";

    UnloadAssetBundle(bundle, true);
    EXPECT_FALSE(GetPersistentManager()->IsFileOpen("CAB-dancers"));
}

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
    stale.OverrideClassHash(Transform::kClassID, transformHash ^ 1u);
    ASSERT_TRUE(good.WriteToFile(WebFileWriter::kRaw, m_Folder / "good.bundle"));
    ASSERT_TRUE(stale.WriteToFile(WebFileWriter::kRaw, m_Folder / "stale.bundle"));
    DestroyObjectChecked(dancer);

    // The build settings list the transform's real hash, out of order among others.
    auto* settings = static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(settings, nullptr);
    settings->SetClassHashes({{200, 7u}, {Transform::kClassID, transformHash}, {1, 0u}});
    EXPECT_EQ(settings->GetHashOfClass(Transform::kClassID), transformHash);
    EXPECT_EQ(settings->GetHashOfClass(142), 0u);
    SetManagerInContext(ManagerContext::kBuildSettings, settings);
    BuildSettings::InitializeClass();

    CapturedReports reports;
    AssetBundle* bundle = LoadAssetBundleFromFile(m_Folder / "good.bundle");
    ASSERT_NE(bundle, nullptr) << reports.Text();
    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(LoadAssetBundleFromFile(m_Folder / "stale.bundle"), nullptr);
    EXPECT_TRUE(reports.Contains("AssetBundle loading failed because the Transform class serialization hash does not match."))
        << reports.Text();
    EXPECT_TRUE(reports.Contains("contains run-time classes of incompatible version")) << reports.Text();
    EXPECT_FALSE(GetPersistentManager()->IsFileOpen("CAB-staleys"));
}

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

    ASSERT_TRUE(WriteBytesToFile(packed.data(), packed.size(), m_Folder / "packed.bundle"));
    CapturedReports reports;
    EXPECT_EQ(LoadAssetBundleFromFile(m_Folder / "packed.bundle"), nullptr);
    EXPECT_TRUE(reports.Contains("expected id 'OrvelRaw', got 'OrvelWeb'")) << reports.Text();
}

TEST_F(AssetBundleWriterTest, WriterRefusesWhatTheLoaderCouldNotOpen)
{
    CapturedReports reports;
    AssetBundleWriter renamed("bundle-without-prefix");
    EXPECT_EQ(renamed.GetContainedFileName(), AssetBundleWriter::kDefaultFileName);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_FALSE(renamed.WriteToMemory(WebFileWriter::kRaw, out)) << "no assets";
    EXPECT_FALSE(renamed.AddAsset("x", nullptr));
    EXPECT_FALSE(renamed.AddAsset("", nullptr));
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
    EXPECT_EQ(settings->GetLevelDataPath(1), "level0");
    EXPECT_EQ(settings->GetSharedAssetsPathName(0), "sharedassets0.assets");
    EXPECT_EQ(settings->GetLevelDataPath(2), "");
    EXPECT_EQ(settings->GetLevelName(-1), "");

    const dynamic_array<uint8_t> bytes = WriteObject(*settings, 0);
    auto* read = static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ReadObject(*read, bytes, 0);
    EXPECT_EQ(read->GetLevels(), settings->GetLevels());
    EXPECT_EQ(read->GetVersion(), "4.5.3f3");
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
