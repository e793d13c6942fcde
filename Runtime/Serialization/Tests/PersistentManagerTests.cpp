/*
 * Exercises the global persistent manager against real serialized files written into a temporary
 * folder. A typical test writes files, asks for the instance ID of a path and local ID, and
 * dereferences it, which makes the manager resolve the path, open the file, read the object and
 * enter it in the id map. References read that way become further ids, so one file leads to the
 * next through its externals. The fixture holds the shared state: the folder, set as base folder,
 * and one global manager created before and deleted after each test. Faults are checked through
 * captured report texts, so the wording of those messages is pinned down too.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/Tests/PersistentTestSupport.h"

namespace
{
// Gives each test an empty folder and a fresh manager, so path indices start again at 0 and ids
// start low. Tests that expect exact numbers depend on this.
class PersistentManagerTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite. The classes have to be registered before a test reads objects
    // of them.
    static void SetUpTestSuite() { EnsurePersistentTestClassesRegistered(); }

    void SetUp() override
    {
        // Relative names such as "level0" resolve against this folder, which is how the manager
        // finds what Write puts there.
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        m_Manager = GetPersistentManager();
        ASSERT_NE(m_Manager, nullptr);
    }

    void TearDown() override
    {
        // Loaded objects go first, through the object model, while the manager still exists.
        for (int classID : {PersistentTestAsset::kClassID, PersistentTestPair::kClassID})
        {
            // The pointers are collected into a list first, so destroying objects does not disturb
            // the search that finds them. A test that loads objects of some unrelated class has to
            // add it to the loop above, or they outlive the manager.
            dynamic_array<Object*> objects;
            Object::FindAllDerivedObjectPtrs(classID, &objects, false);
            for (Object* object : objects)
                Object::DestroySingleObject(object);
        }
        DeletePersistentManager();
    }

    // The order of externals matters: a reference with file ID 1 means externals[0], file ID 2
    // means externals[1], and file ID 0 means the written file itself.
    void Write(const std::string& name, const std::vector<TestFileObject>& objects, const std::vector<std::string>& externals = {})
    {
        WriteSerializedFile(m_Folder / name, objects, externals);
    }
    // Asking creates the id when the identifier has none yet, even if the file or the object does
    // not exist. The order of these calls therefore decides the numbers handed out.
    int ID(const std::string& path, int32_t localID) { return m_Manager->GetInstanceIDFromPathAndFileID(path, localID); }
    // Returns the loaded object if there is one; otherwise the dereference has the manager read
    // it. The result is null when the file or the object cannot be read.
    static PersistentTestAsset* Asset(int instanceID) { return PPtr<PersistentTestAsset>(instanceID).Get(); }

    // level0: 1 -> 2 inside the file, 2 -> nothing; both of class PersistentTestAsset.
    void WriteSimpleLevel()
    {
        // AssetBytes takes the value, then the file ID and path ID of the reference. (7, 0, 2) is
        // value 7 with a reference to object 2 of the same file; path ID 0 makes the reference
        // null.
        Write("level0", {{1, PersistentTestAsset::kClassID, AssetBytes(7, 0, 2)}, {2, PersistentTestAsset::kClassID, AssetBytes(8, 0, 0)}});
    }

    // Outlives the manager: members are destroyed after TearDown, which has deleted the manager by
    // then.
    TemporaryFolder m_Folder;
    // Borrowed from the global instance, not owned. It dangles once TearDown has run.
    PersistentManager* m_Manager = nullptr;
};
} // namespace

// A path's index is its identity in the manager, so two spellings that differ in case must share
// one index, or the same object would get two ids.
TEST_F(PersistentManagerTest, PathsIgnoreAsciiCaseAndKeepTheirFirstForm)
{
    EXPECT_EQ(m_Manager->InsertPathName("Level0", true), 0);
    EXPECT_EQ(m_Manager->InsertPathName("LEVEL0", true), 0);
    EXPECT_EQ(m_Manager->InsertPathName("level0", false), 0);
    EXPECT_EQ(m_Manager->GetPathName(0), "Level0");
    // With create false an unknown path answers -1 and is not added, which is why the next call
    // still gets index 1.
    EXPECT_EQ(m_Manager->InsertPathName("sharedassets0.assets", false), -1);
    EXPECT_EQ(m_Manager->InsertPathName("sharedassets0.assets", true), 1) << "a query without create registered nothing";
    // An index outside the table, above or below, answers an empty string instead of failing.
    EXPECT_EQ(m_Manager->GetPathName(7), "");
    EXPECT_EQ(m_Manager->GetPathName(-1), "");
    // Level 0 has its own name and the others are shifted by one: level 3 is "level2". A negative
    // index gives an empty name.
    EXPECT_EQ(GetLevelPathName(0), "mainData");
    EXPECT_EQ(GetLevelPathName(3), "level2");
    EXPECT_EQ(GetLevelPathName(-1), "");
    EXPECT_EQ(GetSharedAssetsPathName(2), "sharedassets2.assets");

    EXPECT_TRUE(IsBuiltinResourceFile("Library/orvel default resources"));
    EXPECT_TRUE(IsBuiltinResourceFile("LIBRARY/ORVEL_WEB_OLD"));
    EXPECT_TRUE(IsBuiltinResourceFile("library/orvel editor resources"));
    // The whole name has to match, not just its beginning: one extra character makes it an
    // ordinary file.
    EXPECT_FALSE(IsBuiltinResourceFile("library/orvel default resources2"));
    EXPECT_FALSE(IsBuiltinResourceFile("mainData"));
}

// A remap replaces the location of a file while its registered name stays the same.
TEST_F(PersistentManagerTest, RemapKeepsTheFirstTargetAndResolvesIgnoringCase)
{
    m_Manager->RemapPath("Library/orvel default resources", "/data/builtin");
    // This is the same key in another case, so the first target stays in force.
    m_Manager->RemapPath("library/ORVEL default resources", "/elsewhere");
    EXPECT_EQ(m_Manager->ResolvePath("LIBRARY/orvel default resources"), "/data/builtin");
    EXPECT_EQ(m_Manager->ResolvePath("level0"), m_Folder / "level0") << "unmapped paths are made absolute";
    // An empty target removes the mapping, after which the name resolves against the base folder
    // like an ordinary path.
    m_Manager->RemapPath("library/orvel default resources", "");
    EXPECT_EQ(m_Manager->ResolvePath("Library/orvel default resources"), m_Folder / "Library/orvel default resources");
}

TEST_F(PersistentManagerTest, FilesOpenOnFirstDereferenceAndObjectsLoadOnce)
{
    WriteSimpleLevel();
    const int first = ID("level0", 1);
    EXPECT_FALSE(m_Manager->IsFileOpen("level0")) << "registering an id opens nothing";
    // IDToPointer looks into the id map without loading, so it can show whether an object is in
    // memory. Asset would read it and spoil the check.
    EXPECT_EQ(Object::IDToPointer(first), nullptr);

    PersistentTestAsset* asset = Asset(first);
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(m_Manager->IsFileOpen("level0"));
    EXPECT_EQ(Object::IDToPointer(first), asset) << "read objects enter the id map";
    EXPECT_EQ(asset->GetInstanceID(), first);
    EXPECT_EQ(asset->m_Value, 7);
    EXPECT_TRUE(asset->IsPersistent());
    EXPECT_EQ(asset->m_AwakeCount, 1);
    EXPECT_EQ(asset->m_LastAwakeMode, kAwakeReadOnMainThread);

    // The in-file reference (0, 2) became the id of {level0, 2}, and is loaded when followed.
    EXPECT_EQ(asset->m_Ref.GetInstanceID(), ID("level0", 2));
    EXPECT_EQ(Object::IDToPointer(asset->m_Ref.GetInstanceID()), nullptr);
    PersistentTestAsset* second = Asset(asset->m_Ref.GetInstanceID());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Value, 8);
    EXPECT_TRUE(second->m_Ref.IsZero());

    // Following again, or reading directly, gives the same object without another read.
    EXPECT_EQ(Asset(first), asset);
    // Both ways have to return the existing object. A second read would awaken it again, which the
    // unchanged count of 1 rules out.
    EXPECT_EQ(m_Manager->ReadObject(first), asset);
    EXPECT_EQ(asset->m_AwakeCount, 1);

    // Starting from -5, a value no correct answer has, shows that both outputs are really written.
    int32_t fileIndex = -5;
    int32_t localID = -5;
    EXPECT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(first, fileIndex, localID));
    // The file index in an identifier is the same number InsertPathName gives for the path.
    EXPECT_EQ(fileIndex, m_Manager->InsertPathName("level0", false));
    EXPECT_EQ(localID, 1);
}

TEST_F(PersistentManagerTest, ReferencesAcrossFilesGoThroughTheExternals)
{
    Write("level0",
          {
              {1, PersistentTestAsset::kClassID, AssetBytes(1, 1, 5)}, // external 1, object 5
              {2, PersistentTestAsset::kClassID, AssetBytes(2, 3, 5)}, // no external 3: null
              {3, PersistentTestAsset::kClassID, AssetBytes(3, 2, 0)}, // path ID 0: null
          },
          {"sharedassets0.assets", "Other.assets"});
    Write("sharedassets0.assets", {{5, PersistentTestAsset::kClassID, AssetBytes(42, 0, 0)}});

    PersistentTestAsset* first = Asset(ID("level0", 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Ref.GetInstanceID(), ID("sharedassets0.assets", 5));
    // "Other.assets" does not exist on disk. Its name is registered from the externals list alone,
    // and the query with create false finds it in another case.
    EXPECT_GE(m_Manager->InsertPathName("other.assets", false), 0) << "opening a file registers its externals";
    EXPECT_FALSE(m_Manager->IsFileOpen("sharedassets0.assets"));
    PersistentTestAsset* shared = Asset(first->m_Ref.GetInstanceID());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->m_Value, 42);
    EXPECT_TRUE(m_Manager->IsFileOpen("sharedassets0.assets"));

    // The file has two externals, so file ID 3 is out of range. The reference reads as null and
    // the object holding it still loads.
    EXPECT_TRUE(Asset(ID("level0", 2))->m_Ref.IsZero());
    EXPECT_TRUE(Asset(ID("level0", 3))->m_Ref.IsZero());
}

TEST_F(PersistentManagerTest, AnExternalThatIsMissingOrCorruptGivesNull)
{
    Write("level0",
          {{1, PersistentTestAsset::kClassID, AssetBytes(1, 1, 5)},
           {2, PersistentTestAsset::kClassID, AssetBytes(2, 2, 5)},
           {3, PersistentTestAsset::kClassID, AssetBytes(3, 1, 6)}},
          {"missing.assets", "corrupt.assets"});
    // The file is built intact and then damaged in one byte, so it exists on disk but fails while
    // opening. That separates this case from a missing file.
    std::vector<uint8_t> corrupt = BuildSerializedFile({{5, PersistentTestAsset::kClassID, AssetBytes(0, 0, 0)}}, {});
    corrupt[20] = 'X'; // the engine version no longer matches
    m_Folder.Write("corrupt.assets", std::string(corrupt.begin(), corrupt.end()));
    // Counts occurrences, since Contains cannot tell one report from two. The search resumes one
    // character after each hit, and the text accumulates over the whole test, so the expected
    // counts go 1, 2, 3.
    const auto missingReports = [](const CapturedReports& reports) {
        const std::string text = reports.Text();
        int count = 0;
        for (size_t at = text.find("The file 'missing.assets' is missing"); at != std::string::npos;
             at = text.find("The file 'missing.assets' is missing", at + 1))
            ++count;
        return count;
    };

    CapturedReports reports;
    PersistentTestAsset* toMissing = Asset(ID("level0", 1));
    ASSERT_NE(toMissing, nullptr);
    // The identity and the loaded object are separate: the id is not 0 although its file is
    // absent, so the same reference can succeed later without being read again.
    ASSERT_NE(toMissing->m_Ref.GetInstanceID(), 0) << "the reference keeps its identity";
    EXPECT_EQ(toMissing->m_Ref.Get(), nullptr);
    EXPECT_FALSE(Object::IsInstanceIDAvailable(toMissing->m_Ref.GetInstanceID()));
    EXPECT_EQ(missingReports(reports), 1) << reports.Text();
    EXPECT_TRUE(reports.Contains(m_Folder / "missing.assets")) << "the report says where it looked: " << reports.Text();

    // Further references into the same missing file, from the same object or another, add nothing;
    // once forgotten (a new load), the next one reports again.
    EXPECT_EQ(toMissing->m_Ref.Get(), nullptr);
    PersistentTestAsset* alsoToMissing = Asset(ID("level0", 3));
    ASSERT_NE(alsoToMissing, nullptr);
    EXPECT_EQ(alsoToMissing->m_Ref.Get(), nullptr);
    EXPECT_EQ(missingReports(reports), 1) << reports.Text();
    m_Manager->ForgetReportedMissingFiles();
    EXPECT_EQ(alsoToMissing->m_Ref.Get(), nullptr);
    EXPECT_EQ(missingReports(reports), 2) << reports.Text();

    PersistentTestAsset* toCorrupt = Asset(ID("level0", 2));
    ASSERT_NE(toCorrupt, nullptr);
    EXPECT_EQ(toCorrupt->m_Ref.Get(), nullptr);
    EXPECT_TRUE(reports.Contains("Invalid serialized file version")) << reports.Text();
    EXPECT_FALSE(reports.Contains("'corrupt.assets' is missing")) << "a corrupt file reports its own fault";
    EXPECT_FALSE(m_Manager->IsFileOpen("corrupt.assets"));
    EXPECT_TRUE(m_Manager->IsFileOpen("level0")) << "the referencing file is unaffected";

    // The file appears: it opens, and should it go missing again that is reported anew.
    Write("missing.assets",
          {{5, PersistentTestAsset::kClassID, AssetBytes(55, 0, 0)}, {6, PersistentTestAsset::kClassID, AssetBytes(66, 0, 0)}});
    // The reference read while the file was missing now resolves through the id it kept all along.
    PersistentTestAsset* appeared = Asset(toMissing->m_Ref.GetInstanceID());
    ASSERT_NE(appeared, nullptr);
    EXPECT_EQ(appeared->m_Value, 55);
    // The file is closed before it is removed, so the next dereference has to look for it on disk
    // again.
    m_Manager->UnloadStream("missing.assets");
    std::filesystem::remove(m_Folder / "missing.assets");
    // This reference is to object 6, which has not been loaded. Object 5 would not do here: it is
    // still in memory and would be answered without touching the file.
    EXPECT_EQ(alsoToMissing->m_Ref.Get(), nullptr);
    EXPECT_EQ(missingReports(reports), 3) << reports.Text();
}

// Files and objects have separate lifetimes: either can go away while the other stays, and the id
// connects them again.
TEST_F(PersistentManagerTest, UnloadedFilesReopenAndUnloadedObjectsReloadUnderTheirIds)
{
    WriteSimpleLevel();
    const int first = ID("level0", 1);
    const int second = ID("level0", 2);
    ASSERT_NE(Asset(first), nullptr);
    {
        CapturedReports reports;
        m_Manager->UnloadUnusedSerializedFiles();
        // The dirty count matters as well as the closed one: nothing was changed in level0, so it
        // is unloaded as a clean file.
        EXPECT_TRUE(reports.Contains("Unloading 1 Unused Serialized files (Serialized files now loaded: 0 / Dirty serialized files: 0)"))
            << reports.Text();
    }
    EXPECT_FALSE(m_Manager->IsFileOpen("level0"));
    EXPECT_NE(Object::IDToPointer(first), nullptr) << "closing a file keeps its objects";

    // Object 2 was not in memory, so reading it forces the closed file open again under the same
    // registered name.
    PersistentTestAsset* reopened = Asset(second);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->m_Value, 8);
    EXPECT_TRUE(m_Manager->IsFileOpen("level0"));

    // Unloaded the way unused assets are (no file change): the next dereference reads it again.
    Object* loaded = Object::IDToPointer(first);
    // DestroySingleObject would not do here: it removes a persistent object from its file, and
    // there would be nothing left to read. These two calls take the object out of the id map and
    // free it, leaving the file entry and the mapping alone.
    Object::UnregisterBeforeDelete(loaded);
    Object::DeleteWithoutUnregister(loaded);
    PersistentTestAsset* again = Asset(first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInstanceID(), first);
    EXPECT_EQ(again->m_Value, 7);

    m_Manager->UnloadStream("level0");
    EXPECT_FALSE(m_Manager->IsFileOpen("level0"));
    m_Manager->UnloadStream("never registered"); // nothing to do
}

// A stored reference is a file ID and path ID that mean something only relative to one file. The
// active-file stack says which file that is, so each conversion has to happen between a push and
// its pop.
TEST_F(PersistentManagerTest, ReferencesConvertRelativeToTheActiveFile)
{
    Write("level0", {{1, PersistentTestAsset::kClassID, AssetBytes(1, 0, 0)}}, {"sharedassets0.assets", "other.assets"});
    const int level = m_Manager->InsertPathName("level0", true);
    // Opening the file loads its externals list, which the conversions below index.
    ASSERT_NE(m_Manager->GetOrOpenFile(level), nullptr);

    m_Manager->PushActiveFile(level);
    struct Case
    {
        int32_t fileID, pathID;
        int expected;
    };
    // File ID 0 is the active file and file ID n is external n - 1. With two externals, file ID 3
    // is already out of range, and path ID 0 is null whatever the file ID.
    const Case cases[] = {
        {0, 5, ID("level0", 5)},
        {1, 5, ID("sharedassets0.assets", 5)},
        {2, 9, ID("other.assets", 9)},
        {3, 5, 0}, // no such external
        {1, 0, 0}, // path ID 0 is null
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Manager->LocalIdentifierToInstanceID(c.fileID, c.pathID), c.expected) << c.fileID << ", " << c.pathID;

    // Now the other direction, from instance ID back to the file ID and path ID of the active
    // file.
    int32_t fileID = -1;
    int32_t pathID = -1;
    m_Manager->GetLocalIdentifier(ID("sharedassets0.assets", 5), fileID, pathID);
    EXPECT_EQ(fileID, 1);
    EXPECT_EQ(pathID, 5);
    m_Manager->GetLocalIdentifier(ID("level0", 4), fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 4);

    // A file the active one does not reference yet becomes its next external, once.
    m_Manager->GetLocalIdentifier(ID("NewFile", 9), fileID, pathID);
    // The file had two externals, so the new one lands at index 2 and is written as file ID 3.
    EXPECT_EQ(fileID, 3);
    EXPECT_EQ(pathID, 9);
    // The other spelling is the same registered path, so the external just added is found and the
    // count stays at three.
    m_Manager->GetLocalIdentifier(ID("newfile", 2), fileID, pathID);
    EXPECT_EQ(fileID, 3);
    SerializedFile* file = m_Manager->GetOrOpenFile(level);
    ASSERT_EQ(file->GetExternalCount(), 3u);
    // GetExternal counts from 0, unlike file IDs. The entry carries the spelling the path was
    // first registered with.
    EXPECT_EQ(file->GetExternal(2).pathName, "NewFile");
    EXPECT_EQ(m_Manager->LocalIdentifierToInstanceID(3, 9), ID("newfile", 9));

    m_Manager->GetLocalIdentifier(0, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    // An id without a mapping converts to the null reference (0, 0), just like id 0.
    m_Manager->GetLocalIdentifier(123456, fileID, pathID); // no file object
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    m_Manager->PopActiveFile();

    // Outside a read the conversion is a misuse: reported, null.
    CapturedReports reports;
    EXPECT_EQ(m_Manager->LocalIdentifierToInstanceID(1, 5), 0);
    m_Manager->GetLocalIdentifier(ID("sharedassets0.assets", 5), fileID, pathID);
    EXPECT_EQ(fileID, 0);
    // One pop more than there were pushes: it is reported and the empty stack stays usable.
    m_Manager->PopActiveFile();
    EXPECT_TRUE(reports.Contains("needs a serialized file being read or written")) << reports.Text();
    EXPECT_TRUE(reports.Contains("active-file stack is empty")) << reports.Text();
}

// An id is available when the file's table lists the object, it is not marked destroyed, and its
// class can be produced. Objects 2 to 5 each break one of these conditions.
TEST_F(PersistentManagerTest, AvailabilityFollowsTheObjectTableAndTheClass)
{
    Write("level0", {
                        {1, PersistentTestAsset::kClassID, AssetBytes(1, 0, 0)},
                        {2, PersistentTestAbstract::kClassID, {}},
                        {3, kPersistentUnregisteredClassID, {}},
                        {4, PersistentTestAsset::kClassID, AssetBytes(4, 0, 0), 1}, // destroyed
                    });
    EXPECT_TRUE(Object::IsInstanceIDAvailable(ID("level0", 1)));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(ID("level0", 2)));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(ID("level0", 3)));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(ID("level0", 4)));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(ID("level0", 5)));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(ID("missing", 1)));

    EXPECT_EQ(m_Manager->GetClassIDAtPath("level0", 1), PersistentTestAsset::kClassID);
    // The class ID comes from the object table, so an abstract class still answers here although
    // its object is unavailable. A destroyed entry or an absent file answers -1.
    EXPECT_EQ(m_Manager->GetClassIDAtPath("LEVEL0", 2), PersistentTestAbstract::kClassID);
    EXPECT_EQ(m_Manager->GetClassIDAtPath("level0", 4), -1);
    EXPECT_EQ(m_Manager->GetClassIDAtPath("nowhere", 1), -1);

    CapturedReports reports;
    // The table entry is found, but its class cannot be produced, so the read reports the class ID
    // and gives null.
    EXPECT_EQ(Asset(ID("level0", 3)), nullptr);
    EXPECT_TRUE(reports.Contains("Could not produce class with ID 7")) << reports.Text();
    EXPECT_EQ(Asset(ID("level0", 4)), nullptr);
}

// Destroying a persistent object also edits its file in memory: the table entry goes, the file
// becomes dirty and the id loses its mapping.
TEST_F(PersistentManagerTest, DestroyingAPersistentObjectRemovesItFromItsFile)
{
    WriteSimpleLevel();
    const int first = ID("level0", 1);
    PersistentTestAsset* asset = Asset(first);
    ASSERT_NE(asset, nullptr);
    // Borrowed from the manager and valid while the file stays open, which it does to the end of
    // this test.
    SerializedFile* file = m_Manager->GetSerializedFile("level0");
    ASSERT_NE(file, nullptr);

    Object::DestroySingleObject(asset);
    EXPECT_FALSE(file->IsAvailable(1));
    EXPECT_TRUE(file->IsDirty());
    int32_t fileIndex = 0;
    int32_t localID = 0;
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(first, fileIndex, localID));
    // The old id no longer leads to a file and object, so reading through it gives null.
    EXPECT_EQ(ReadObjectFromPersistentManager(first), nullptr);

    // An object whose persistent flag was cleared is left alone.
    PersistentTestAsset* second = Asset(ID("level0", 2));
    ASSERT_NE(second, nullptr);
    // The flag is what decides: with it cleared, the call below keeps both the table entry and the
    // mapping of a loaded object.
    second->SetIsPersistent(false);
    m_Manager->MakeObjectUnpersistent(second->GetInstanceID(), 1);
    EXPECT_TRUE(file->IsAvailable(2));
    EXPECT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(second->GetInstanceID(), fileIndex, localID));

    // Mode 0 on an id not loaded forgets its mapping only.
    const int third = ID("level0", 3);
    m_Manager->MakeObjectUnpersistent(third, 0);
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(third, fileIndex, localID));
}

// Pointers held elsewhere stay valid over a reload, because the data is read into the existing
// object and it is awakened once more.
TEST_F(PersistentManagerTest, ReloadFromDiskRereadsIntoTheSameObject)
{
    WriteSimpleLevel();
    PersistentTestAsset* asset = Asset(ID("level0", 1));
    ASSERT_NE(asset, nullptr);
    // A value that differs from the file's 7, so the check below proves the data was read again.
    asset->m_Value = 99;
    EXPECT_TRUE(m_Manager->ReloadFromDisk(asset));
    EXPECT_EQ(asset->m_Value, 7);
    EXPECT_EQ(asset->m_AwakeCount, 2);

    CapturedReports reports;
    // This object was produced in memory and belongs to no file, so a reload has no source. It is
    // refused with a report, and so is null with a plain false.
    PersistentTestAsset* runTime = static_cast<PersistentTestAsset*>(
        Object::Produce(PersistentTestAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    EXPECT_FALSE(m_Manager->ReloadFromDisk(runTime));
    EXPECT_FALSE(m_Manager->ReloadFromDisk(nullptr));
    EXPECT_TRUE(reports.Contains("Trying to reload asset from disk that is not stored on disk")) << reports.Text();

    // Closing the file first matters: while it is open, its contents could still be read after the
    // removal. The asset itself stays loaded.
    m_Manager->UnloadUnusedSerializedFiles();
    std::filesystem::remove(m_Folder / "level0");
    EXPECT_FALSE(m_Manager->ReloadFromDisk(asset));
    EXPECT_TRUE(reports.Contains("Trying to reload asset but can't find object on disk")) << reports.Text();
    Object::DestroySingleObject(runTime);
}

// Ids of stored objects grow upwards and run-time ids grow downwards, so reserving a range has to
// move both counters.
TEST_F(PersistentManagerTest, ReservingTheRangeMovesBothIdSpaces)
{
    // The highest id here is below 10000 (a fresh manager), so new ids continue at 10002.
    ID("mainData", 1);
    m_Manager->ReserveInstanceIDRange();
    EXPECT_EQ(ID("mainData", 2), 10002);
    EXPECT_LE(Object::GetRunTimeInstanceIDCounter(), -10000);
    // The second call does not add another 10000. The highest id is already 10002, so the next one
    // is 10004.
    m_Manager->ReserveInstanceIDRange(); // only raises
    EXPECT_EQ(ID("mainData", 3), 10004);
}

TEST_F(PersistentManagerTest, ForgettingAndListingIdsOfAPath)
{
    WriteSimpleLevel();
    const int first = ID("level0", 1);
    // This id is registered but its object is not loaded, so the listing below must leave it out.
    const int second = ID("level0", 2);
    ASSERT_NE(Asset(first), nullptr);
    std::set<int32_t> loaded;
    m_Manager->GetLoadedInstanceIDsAtPath("Level0", loaded);
    EXPECT_EQ(loaded, std::set<int32_t>({first}));
    EXPECT_NE(second, 0);

    // Tells whether the path is known: an unregistered one answers false and nothing is forgotten.
    EXPECT_FALSE(m_Manager->ForgetInstanceIDsOfPath("unknown"));
    EXPECT_TRUE(m_Manager->ForgetInstanceIDsOfPath("level0"));
    // The object has the same path and local ID as before, but its old number is not handed out
    // again. An id remembered from before the call does not come back to life.
    EXPECT_GT(ID("level0", 2), second) << "forgotten identifiers get new ids";
}

TEST_F(PersistentManagerTest, CompanionResourceFilesOpenWithTheirFile)
{
    WriteSimpleLevel();
    // The companion's name is the file's name plus an extension. It has to be on disk before the
    // file is opened, because that is when resource images are looked for.
    m_Folder.Write("level0.resS", "streamed bytes");
    SerializedFile* file = m_Manager->GetSerializedFile("level0");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->GetResourceImage(kResourceImageStreamed), nullptr);
    EXPECT_TRUE(file->GetResourceImage(kResourceImageStreamed)->IsStreamed());
    // A companion that does not exist leaves its image null, and the file opens all the same.
    EXPECT_EQ(file->GetResourceImage(kResourceImageGPU), nullptr);
    EXPECT_EQ(file->GetResourceImage(kResourceImageDefault), nullptr);
}

TEST_F(PersistentManagerTest, ExternalFilesAreKeptWhenUnusedFilesUnload)
{
    // A serialized file stored at an offset inside a bigger file, as in an uncompressed bundle.
    const std::vector<uint8_t> inner = BuildSerializedFile({{1, PersistentTestAsset::kClassID, AssetBytes(5, 0, 0)}}, {});
    // The 100 filler bytes put the serialized file at offset 100, the same number passed to
    // LoadFromExternalFile below.
    std::string bundle(100, 'B');
    bundle.append(inner.begin(), inner.end());
    m_Folder.Write("bundle.bin", bundle);

    // "bundle/entry" is a name for the manager, not a file in the folder. Ids and lookups use it
    // like an ordinary path.
    EXPECT_TRUE(m_Manager->LoadFromExternalFile("bundle/entry", m_Folder / "bundle.bin", PersistentManager::kExternalFileOptions, 100));
    EXPECT_FALSE(m_Manager->LoadFromExternalFile("bundle/entry", m_Folder / "bundle.bin", PersistentManager::kExternalFileOptions, 100))
        << "already open";
    EXPECT_FALSE(m_Manager->LoadFromExternalFile("other", m_Folder / "absent.bin", PersistentManager::kExternalFileOptions, 0));
    EXPECT_TRUE(m_Manager->IsStreamLoaded("bundle/entry"));
    PersistentTestAsset* asset = Asset(ID("bundle/entry", 1));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Value, 5);

    WriteSimpleLevel();
    // An ordinary file is opened next to the external one, so the unload has something it may
    // close: one file goes and one stays.
    ASSERT_NE(m_Manager->GetSerializedFile("level0"), nullptr);
    CapturedReports reports;
    m_Manager->UnloadUnusedSerializedFiles();
    EXPECT_TRUE(reports.Contains("Unloading 1 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)"))
        << reports.Text();
    // The manager could not reopen this file from its name, since nothing lies at that path, so
    // closing it as unused would cut off its objects.
    EXPECT_TRUE(m_Manager->IsFileOpen("bundle/entry"));
    // An explicit unload does close it, and the name then counts as not loaded.
    m_Manager->UnloadStream("bundle/entry");
    EXPECT_FALSE(m_Manager->IsFileOpen("bundle/entry"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded("bundle/entry"));
}

// Uses no fixture, because it creates and deletes the global instance itself. It relies on other
// tests having deleted theirs.
TEST(PersistentManagerLifetime, HooksLiveWithTheGlobalInstance)
{
    EXPECT_EQ(GetPersistentManager(), nullptr);
    InitPathNamePersistentManager();
    PersistentManager* manager = GetPersistentManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(GetPersistentManagerHooks(), nullptr);
    EXPECT_NE(GetPersistentManagerHooks()->readObject, nullptr);
    {
        CapturedReports reports;
        // A second initialization is reported and keeps the existing instance, so pointers already
        // handed out stay valid.
        InitPathNamePersistentManager();
        EXPECT_TRUE(reports.Contains("already exists")) << reports.Text();
        EXPECT_EQ(GetPersistentManager(), manager);
    }
    DeletePersistentManager();
    EXPECT_EQ(GetPersistentManager(), nullptr);
    // The hooks have to go together with the manager, or the object model would call into a
    // deleted instance.
    EXPECT_EQ(GetPersistentManagerHooks(), nullptr);
    DeletePersistentManager(); // nothing left to delete
}
