/*
 * Tests the table of built-in resources, the manager that maps paths to assets, and the load
 * functions that use them, then the manager's stored bytes, its reference remapping and its
 * loading from a player data file. Classes are registered once for the whole program, while each
 * test gets its own folder, persistent manager and emptied table. Object bytes and data files are
 * composed by hand, so the expected layout does not depend on the code under test. Instance ids
 * are derived from a file path and a local id, and checking whether an object is live under such
 * an id shows which assets a load has read.
 */
#include "Runtime/Serialization/Loading/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Tests/PersistentTestSupport.h"

namespace
{
// Stand-ins of the engine's asset classes under their own ids and names, so that the built-in
// table resolves its class names to them as it will to the real classes. They store nothing.
template <int ClassID>
class BuiltinStandIn : public EditorExtension
{
public:
    static constexpr int kClassID = ClassID;
    BuiltinStandIn(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};
using TestMaterial = BuiltinStandIn<kMaterialClassID>;
using TestTexture2D = BuiltinStandIn<kTexture2DClassID>;
using TestShader = BuiltinStandIn<kShaderClassID>;
using TestFont = BuiltinStandIn<kFontClassID>;

// The name given here is what the table's class names are matched against, so it must be spelled
// the way the table spells it, as in "Texture2D".
template <class T>
void RegisterStandIn(const char* name)
{
    Object::RegisterClassInfo(T::kClassID, EditorExtension::kClassID, name, sizeof(T), &ProduceObjectOfClass<T>, false);
}

void RegisterResourceTestClasses()
{
    if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClass();
    RegisterStandIn<TestMaterial>("Material");
    RegisterStandIn<TestTexture2D>("Texture2D");
    RegisterStandIn<TestShader>("Shader");
    RegisterStandIn<TestFont>("Font");
}

void EnsureResourceClassesRegistered()
{
    // The class registry belongs to the program and not to a test, so a second suite that gets
    // here must not register everything again.
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    EnsurePersistentTestClassesRegistered();
    ResourceManager::RegisterClassID();
    RegisterClassCallbacks(TestMaterial::kClassID, &RegisterResourceTestClasses, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
    // Slot 12 resolves only once its class exists.
    ManagerContext::InitializeClassIDs();
}

// The stored form written by hand, as a data file holds it: little-endian words, each key padded
// to 4 bytes, references as (file ID, path ID).
class StoredBytes
{
public:
    // The value goes through uint32_t so that shifting a negative number is well defined. 1000000
    // is 0x000F4240 and is stored as 40 42 0F 00.
    StoredBytes& I32(int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        return *this;
    }
    // Writes the length without the padding, then the characters, then zeros. "a" takes 4 + 1 + 3
    // = 8 bytes and "abcde" takes 4 + 5 + 3 = 12.
    StoredBytes& Key(const std::string& key)
    {
        I32(static_cast<int32_t>(key.size()));
        m_Bytes.insert(m_Bytes.end(), key.begin(), key.end());
        // Measures the whole stream and not just the key. The two agree because everything else
        // written here is a multiple of 4 bytes long.
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    StoredBytes& Ref(int32_t fileID, int32_t pathID) { return I32(fileID).I32(pathID); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// The entries are written in the order a test lists them and with their keys unchanged, so a test
// can store capitals, repeated keys or an unusual order.
struct StoredEntry
{
    std::string key;
    int32_t pathID;
};
// An owner followed by what it needs. The owner's reference is written first, then a count, then
// that many references.
struct StoredDependency
{
    int32_t pathID;
    std::vector<int32_t> dependencyPathIDs;
};

// A manager as a data file holds it, every reference into its own file (file ID 0, the path id
// given); or, with inFile false, as a stream without file-local pointers, where a reference is
// (instance id, 0) and the numbers given are instance ids.
std::vector<uint8_t> StoredManager(const std::vector<StoredEntry>& container, const std::vector<StoredDependency>& dependencies,
                                   bool inFile = true)
{
    StoredBytes bytes;
    // Both forms take 8 bytes; only the half that carries the number changes, so the rest of the
    // function is the same for either.
    auto ref = [&](int32_t id) { inFile ? bytes.Ref(0, id) : bytes.Ref(id, 0); };
    bytes.I32(static_cast<int32_t>(container.size()));
    for (const StoredEntry& entry : container)
    {
        bytes.Key(entry.key);
        ref(entry.pathID);
    }
    bytes.I32(static_cast<int32_t>(dependencies.size()));
    for (const StoredDependency& dependency : dependencies)
    {
        ref(dependency.pathID);
        bytes.I32(static_cast<int32_t>(dependency.dependencyPathIDs.size()));
        for (int32_t pathID : dependency.dependencyPathIDs)
            ref(pathID);
    }
    return bytes.Bytes();
}

dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array(kMemDynamicArray);
    array.assign(bytes.begin(), bytes.end());
    return array;
}

// Asks only for a live object. The tests that expect false rely on this look-up not reading the
// object from its file.
bool IsLoaded(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

// Every test gets a persistent manager over a fresh folder, an empty built-in table and an empty
// context; whatever it made or loaded is destroyed before the persistent manager goes.
class ResourceTest : public ManagerTest
{
protected:
    // The base suite is prepared first, and the registration then runs only for the first suite in
    // the program that needs it.
    static void SetUpTestSuite()
    {
        ManagerTest::SetUpTestSuite();
        EnsureResourceClassesRegistered();
    }
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The folder is set before the persistent manager is made and before any path is used, so
        // that relative names such as "mainData" lead into this test's own folder.
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        m_Persistent = GetPersistentManager();
        ASSERT_NE(m_Persistent, nullptr);
        ASSERT_NE(GetBuiltinResourceTable(), nullptr) << "made by the runtime's init callbacks";
        // The table outlives a single test, so entries left by an earlier one would otherwise
        // still be found.
        Table().Clear();
    }
    void TearDown() override
    {
        Table().Clear();
        DestroyAllManagers();
        // Only these classes are swept up. A test that makes objects of another class outside the
        // manager context has to destroy them itself.
        for (int classID : {PersistentTestAsset::kClassID, PersistentTestPair::kClassID, TestMaterial::kClassID,
                            TestTexture2D::kClassID, TestShader::kClassID, TestFont::kClassID})
        {
            // The pointers are gathered first and destroyed afterwards, so no object disappears
            // while the search is still running.
            dynamic_array<Object*> objects;
            Object::FindAllDerivedObjectPtrs(classID, &objects, false);
            for (Object* object : objects)
                Object::DestroySingleObject(object);
        }
        DeletePersistentManager();
        ManagerTest::TearDown();
    }

    // Dereferences without a check, which SetUp has made possible by asserting that the table
    // exists.
    static BuiltinResourceTable& Table() { return *GetBuiltinResourceTable(); }
    // Gives the id a stored object has or will have. Asking for it does not load the object, so it
    // can be compared before and after a load.
    int ID(const std::string& path, int32_t localID) { return m_Persistent->GetInstanceIDFromPathAndFileID(path, localID); }
    // An object of the class, live under the instance id (as if already read from its file).
    static Object* MakeLive(int classID, int instanceID)
    {
        return Object::Produce(classID, instanceID, kMemBaseObject, kCreationModeMainThread);
    }
    // Placing the manager in the context is what lets the free load functions find it, and it
    // hands the object to DestroyAllManagers in TearDown. A manager made without this helper has
    // to be destroyed by the test.
    ResourceManager* MakeManager()
    {
        auto* manager = MakeObject<ResourceManager>();
        SetManagerInContext(ManagerContext::kResourceManager, manager);
        return manager;
    }

    TemporaryFolder m_Folder;
    PersistentManager* m_Persistent = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The built-in table

TEST_F(ResourceTest, FillRegistersEveryBuiltinResourceInNameThenClassOrder)
{
    CapturedReports reports;
    InitializeResourceManager();
    const BuiltinResourceTable::Entries& entries = Table().GetEntries();
    EXPECT_EQ(Table().GetResourceFile(), "Library/orvel default resources");
    ASSERT_EQ(entries.size(), 70u) << "44 named resources and the 26 textures of the GUI skin";
    EXPECT_TRUE(reports.Empty()) << reports.Text();

    // The comparison is strict: two neighbours with the same name and the same class fail it too,
    // so it also proves that no pair occurs twice.
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const int order = std::strcmp(entries[i - 1].name, entries[i].name);
        EXPECT_TRUE(order < 0 || (order == 0 && entries[i - 1].classID < entries[i].classID))
            << entries[i - 1].name << " before " << entries[i].name;
    }
    // The table must hand out the same id that the persistent manager gives for the file and local
    // id, or a look-up would ask for a different object.
    for (const BuiltinResourceTable::Entry& entry : entries)
        EXPECT_EQ(entry.instanceID, ID(kDefaultResourcesPath, entry.localFileID)) << entry.name;

    // Searches by name and class together, because a name alone is not unique: "Arial.ttf" stands
    // for a material, a font and a texture.
    auto localIDOf = [&](const char* name, int classID) {
        for (const BuiltinResourceTable::Entry& entry : entries)
            if (std::strcmp(entry.name, name) == 0 && entry.classID == classID)
                return entry.localFileID;
        return -1;
    };
    EXPECT_EQ(localIDOf("Internal-ErrorShader.shader", TestShader::kClassID), 17);
    EXPECT_EQ(localIDOf("Arial.ttf", TestMaterial::kClassID), 10100);
    EXPECT_EQ(localIDOf("Arial.ttf", TestFont::kClassID), 10102);
    EXPECT_EQ(localIDOf("Arial.ttf", TestTexture2D::kClassID), 10103);
    // The ids from 11001 to 11026 make 26, the number of skin textures counted in the total above.
    EXPECT_EQ(localIDOf("GameSkin/box.png", TestTexture2D::kClassID), 11001);
    EXPECT_EQ(localIDOf("GameSkin/textfield hover.png", TestTexture2D::kClassID), 11026);
    // "Mesh" is not registered in this program: its entries keep class id -1.
    EXPECT_EQ(localIDOf("Cube.fbx", -1), 10202);

    // Filling again rebuilds the same table instead of doubling it.
    InitializeResourceManager();
    EXPECT_EQ(Table().GetEntries().size(), 70u);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_F(ResourceTest, LookupsByNameAndClass)
{
    EXPECT_EQ(GetBuiltinResource<TestFont>("Arial.ttf"), nullptr) << "the table is empty before it is filled";
    InitializeResourceManager();

    // Returns the instance id of an entry, or 0 when there is none.
    auto entryID = [&](const char* name, int classID) {
        for (const BuiltinResourceTable::Entry& entry : Table().GetEntries())
            if (std::strcmp(entry.name, name) == 0 && entry.classID == classID)
                return entry.instanceID;
        return 0;
    };
    // Objects are made live under the ids of the entries, so the look-ups below can succeed
    // although no resource file exists in this test.
    Object* font = MakeLive(TestFont::kClassID, entryID("Arial.ttf", TestFont::kClassID));
    Object* material = MakeLive(TestMaterial::kClassID, entryID("Arial.ttf", TestMaterial::kClassID));
    Object* texture = MakeLive(TestTexture2D::kClassID, entryID("Arial.ttf", TestTexture2D::kClassID));
    // Only the class and the id matter here, so the returned pointer is not kept.
    MakeLive(TestShader::kClassID, entryID("Internal-ErrorShader.shader", TestShader::kClassID));

    CapturedReports reports;
    EXPECT_EQ(GetBuiltinResource<TestFont>("Arial.ttf"), font);
    EXPECT_EQ(GetBuiltinResource<TestMaterial>("Arial.ttf"), material);
    EXPECT_EQ(GetBuiltinResource<TestTexture2D>("Arial.ttf"), texture);
    EXPECT_NE(GetBuiltinResource<TestShader>("Internal-ErrorShader.shader"), nullptr);

    // No such entry: null and silence, whatever the reason.
    EXPECT_EQ(GetBuiltinResource<TestTexture2D>("Internal-ErrorShader.shader"), nullptr);
    EXPECT_EQ(GetBuiltinResource<TestShader>("internal-errorshader.shader"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(GetBuiltinResource<TestShader>("NoSuch.shader"), nullptr);
    EXPECT_EQ(GetBuiltinResource(TestShader::kClassID, nullptr), nullptr);
    // The table does hold "Cube.fbx" under -1 in this program, so comparing ids alone would find
    // it. The class has to be turned down before the search.
    EXPECT_EQ(GetBuiltinResource(-1, "Cube.fbx"), nullptr) << "an unknown class is never found, not even by -1";
    EXPECT_TRUE(reports.Empty()) << reports.Text();

    // An entry whose object is of another class, and one whose object cannot be read (the
    // resource file does not exist here): the error, once per call.
    MakeLive(TestTexture2D::kClassID, entryID("Font.shader", TestShader::kClassID));
    EXPECT_EQ(GetBuiltinResource<TestShader>("Font.shader"), nullptr);
    EXPECT_EQ(GetBuiltinResource<TestShader>("Internal-Halo.shader"), nullptr);
    const std::vector<CapturedReports::ConsoleLine> lines = reports.Console();
    // Asserted and not just expected, because the next checks index both lines.
    ASSERT_EQ(lines.size(), 2u) << reports.Text();
    EXPECT_NE(lines[0].text.find("The resource Font.shader could not be loaded from the resource file!"), std::string::npos);
    EXPECT_NE(lines[1].text.find("The resource Internal-Halo.shader could not be loaded from the resource file!"),
              std::string::npos);
}

TEST_F(ResourceTest, BuiltinResourcesAreReadFromTheRemappedResourceFile)
{
    const std::string file = m_Folder / "builtin/orvel default resources";
    WriteSerializedFile(file, {{17, TestShader::kClassID, {}}, {10102, TestFont::kClassID, {}}});
    // The start-up maps the built-in file to where it lies before anything is read.
    m_Persistent->RemapPath(kDefaultResourcesPath, file);
    InitializeResourceManager();

    CapturedReports reports;
    Object* shader = GetBuiltinResource<TestShader>("Internal-ErrorShader.shader");
    ASSERT_NE(shader, nullptr) << reports.Text();
    EXPECT_TRUE(shader->IsPersistent());
    // The id is still the one made from the built-in path and not from the file it was mapped to,
    // so references to built-in resources do not depend on where the file lies.
    EXPECT_EQ(shader->GetInstanceID(), ID(kDefaultResourcesPath, 17));
    EXPECT_EQ(GetBuiltinResource<TestShader>("Internal-ErrorShader.shader"), shader) << "read once, then found live";
    EXPECT_NE(GetBuiltinResource<TestFont>("Arial.ttf"), nullptr);
    EXPECT_TRUE(reports.Empty()) << reports.Text();

    // An entry the file does not hold.
    EXPECT_EQ(GetBuiltinResource<TestTexture2D>("Arial.ttf"), nullptr);
    EXPECT_TRUE(reports.Contains("The resource Arial.ttf could not be loaded from the resource file!")) << reports.Text();
}

TEST_F(ResourceTest, RegistrationRefusesWhatCouldNotBeFound)
{
    CapturedReports reports;
    // Register answers with the new entry's instance id, so 0 means that nothing was added.
    EXPECT_NE(Table().Register(5, "Extra.shader", "Shader"), 0);
    EXPECT_EQ(Table().Register(6, "Extra.shader", "Shader"), 0) << "a second (name, class) would make look-ups ambiguous";
    EXPECT_TRUE(reports.Contains("\"Extra.shader\" of class Shader is already registered")) << reports.Text();
    EXPECT_NE(Table().Register(7, "Extra.shader", "Font"), 0) << "another class is another resource";
    EXPECT_EQ(Table().Register(8, nullptr, "Shader"), 0);
    // Of the four calls only the first and the third left an entry.
    ASSERT_EQ(Table().GetEntries().size(), 2u);
    EXPECT_EQ(Table().GetEntries()[0].classID, TestShader::kClassID);
    EXPECT_EQ(Table().GetEntries()[1].classID, TestFont::kClassID);

    // The table stays as it is when the persistent manager goes, which is what the counts below
    // build on.
    DeletePersistentManager();
    {
        CapturedReports late;
        EXPECT_EQ(Table().Register(9, "Late.shader", "Shader"), 0);
        InitializeResourceManager();
        // The fill must give up before it clears anything, since the two earlier entries are still
        // expected.
        EXPECT_EQ(Table().GetEntries().size(), 2u) << "nothing can be resolved without the persistent manager";
        // One line comes from the single registration and one from the fill, which reports once
        // and not for each resource it would have added.
        EXPECT_EQ(late.Console().size(), 2u) << late.Text();
        EXPECT_TRUE(late.Contains("there is no persistent manager")) << late.Text();
    }
    // A new persistent manager is made so that m_Persistent does not dangle and TearDown finds one
    // to work with.
    InitPathNamePersistentManager();
    m_Persistent = GetPersistentManager();
}

// ---------------------------------------------------------------------------------------------
// The resource manager

TEST_F(ResourceTest, PathsAreFoundInAnyCaseAndEqualPathsKeepTheirStoredOrder)
{
    ResourceManager* manager = MakeManager();
    const std::vector<uint8_t> stored =
        StoredManager({{"dancers/lead", 9}, {"Dancers/Chorus", 8}, {"dancers/lead", 4}, {"dancers/lead", 6}}, {}, false);
    ReadObjectBytes(*manager, ToArray(stored));

    std::vector<int> found;
    // The query is brought to lower case before the search, so all three spellings reach the same
    // three entries.
    for (const char* query : {"dancers/lead", "DANCERS/Lead", "Dancers/LEAD"})
    {
        // Emptied for each query, since the ids are appended below.
        found.clear();
        ResourceManager::Range range = manager->GetPathRange(query);
        for (auto it = range.first; it != range.second; ++it)
            found.push_back(it->second.GetInstanceID());
        EXPECT_EQ(found, (std::vector<int>{9, 4, 6})) << query << ": file order, not id order";
    }
    // The second query equals the lowered form of the first, but the stored key keeps its capitals
    // and does not match. The last two show that this look-up takes whole keys only, with no
    // trailing slash and no folders.
    for (const char* query : {"Dancers/Chorus", "dancers/chorus", "dancers/lead/", "dancers"})
    {
        ResourceManager::Range range = manager->GetPathRange(query);
        EXPECT_EQ(range.first, range.second) << query << ": a key stored with capitals is never found";
    }

    // The builder's entry point stores the lower-case form.
    manager->AddResource("Props/Fan", PPtr<Object>(12));
    // Looks into the container directly, so it is the stored key that is checked and not the
    // conversion done by a query.
    EXPECT_EQ(manager->GetContainer().count("props/fan"), 1u);
    CapturedReports reports;
    manager->AddResource("", PPtr<Object>(14));
    // Four entries came from the bytes and one from the first AddResource, so the refused call
    // added nothing.
    EXPECT_EQ(manager->GetContainer().size(), 5u);
    EXPECT_TRUE(reports.Contains("the resource path is empty")) << reports.Text();
}

class ResourceLoadTest : public ResourceTest
{
protected:
    // "sharedassets0.assets": assets 1-6 (class PersistentTestAsset, 4 of class PersistentTestPair).
    void SetUp() override
    {
        ResourceTest::SetUp();
        // Each plain asset stores its own local id as its value, and none of them refers to
        // another. Whatever gets loaded together is therefore due to the manager's dependency
        // list.
        WriteSerializedFile(m_Folder / kAssets, {{1, PersistentTestAsset::kClassID, AssetBytes(1, 0, 0)},
                                                 {2, PersistentTestAsset::kClassID, AssetBytes(2, 0, 0)},
                                                 {3, PersistentTestAsset::kClassID, AssetBytes(3, 0, 0)},
                                                 {4, PersistentTestPair::kClassID, PairBytes(0, 0, 0, 0)},
                                                 {5, PersistentTestAsset::kClassID, AssetBytes(5, 0, 0)},
                                                 {6, PersistentTestAsset::kClassID, AssetBytes(6, 0, 0)}});
        // The manager starts without entries; each test adds the paths and dependencies it needs.
        m_Manager = MakeManager();
    }
    int Asset(int32_t localID) { return ID(kAssets, localID); }
    // Takes local ids of the assets file and turns them into references. An id the file does not
    // hold may be given as well, which is how an unreadable dependency is set up.
    void Depends(int32_t localID, std::vector<int32_t> on)
    {
        std::vector<PPtr<Object>> dependencies;
        for (int32_t dependency : on)
            dependencies.emplace_back(Asset(dependency));
        m_Manager->SetDependencies(PPtr<Object>(Asset(localID)), dependencies);
    }

    static constexpr const char* kAssets = "sharedassets0.assets";
    ResourceManager* m_Manager = nullptr;
};

TEST_F(ResourceLoadTest, DependenciesAreFollowedOnceThroughCyclesAndPastUnreadableOnes)
{
    // 1 -> 2 -> {1, 99 (not in the file)}; 99 -> 3. 5 and 6 belong to nobody.
    Depends(1, {2});
    // 99 has an entry of its own although the file has no such object, so following it must depend
    // on the id and not on a loaded object.
    Depends(2, {1, 99});
    Depends(99, {3});
    Depends(6, {5});

    // Starting at 1, the walk reads 2, then 1 and 99 for 2, then 3 for 99. The starting asset is
    // read only because 2 names it.
    m_Manager->LoadDependencies(Asset(1));
    EXPECT_TRUE(IsLoaded(Asset(2)));
    EXPECT_TRUE(IsLoaded(Asset(1))) << "read as a dependency of 2, and then not followed again";
    EXPECT_TRUE(IsLoaded(Asset(3))) << "followed through the dependency that could not be read";
    EXPECT_FALSE(IsLoaded(Asset(5)));
    EXPECT_FALSE(IsLoaded(Asset(6)));

    // An id without a dependency entry does nothing.
    m_Manager->LoadDependencies(Asset(5));
    // 5 is listed as a dependency of 6 but owns no entry, so the call does not even read 5 itself.
    EXPECT_FALSE(IsLoaded(Asset(5)));
}

TEST_F(ResourceLoadTest, LoadByPathReadsTheFirstAssetOfTheClassWithItsDependencies)
{
    // Three assets share one path, with the one of the other class first, so both the order of the
    // entries and the class filter decide the answer.
    m_Manager->AddResource("Music/Waltz", PPtr<Object>(Asset(4)));
    m_Manager->AddResource("Music/Waltz", PPtr<Object>(Asset(1)));
    m_Manager->AddResource("Music/Waltz", PPtr<Object>(Asset(2)));
    Depends(1, {3});
    Depends(4, {5});

    CapturedReports reports;
    // The walk reads 4 with its dependency 5 and passes it over for its class, then reads 1 with
    // its dependency 3 and returns it, so 2 is not touched.
    Object* waltz = ResourcesLoad("MUSIC/waltz", PersistentTestAsset::kClassID);
    ASSERT_NE(waltz, nullptr) << reports.Text();
    EXPECT_EQ(waltz->GetInstanceID(), Asset(1)) << "the pair before it is of another class";
    EXPECT_TRUE(IsLoaded(Asset(5))) << "entries before the answer are read with their dependencies";
    EXPECT_TRUE(IsLoaded(Asset(3)));
    EXPECT_FALSE(IsLoaded(Asset(2))) << "the walk stops at the answer";

    EXPECT_EQ(ResourcesLoad("music/waltz", 0)->GetInstanceID(), Asset(4)) << "the object root accepts any asset";
    // No entry matches this class, so the walk passes all three. The check above that 2 is not
    // loaded therefore has to come before this call.
    EXPECT_EQ(ResourcesLoad("music/waltz", TestShader::kClassID), nullptr);
    EXPECT_EQ(ResourcesLoad("music/tango", 0), nullptr);
    EXPECT_TRUE(reports.Empty()) << "a path that holds nothing is no error: " << reports.Text();

    // An entry whose asset is gone from the file gives null for that entry and the walk goes on.
    m_Manager->AddResource("music/gone", PPtr<Object>(Asset(77)));
    m_Manager->AddResource("music/gone", PPtr<Object>(Asset(6)));
    // 77 is first under the path and cannot be read, so the answer has to come from the second
    // entry.
    EXPECT_EQ(ResourcesLoad("music/gone", 0)->GetInstanceID(), Asset(6));
}

TEST_F(ResourceLoadTest, LoadAllTakesThePathAndEverythingBelowIt)
{
    // In key order "props-old/lamp" falls between "props" and "props/chairs/red", because '-'
    // sorts before '/'. The path and what lies below it are therefore not one unbroken run, and a
    // search that stopped at the first stranger would miss the red chair.
    m_Manager->AddResource("props", PPtr<Object>(Asset(1)));
    m_Manager->AddResource("props/chairs/red", PPtr<Object>(Asset(2)));
    m_Manager->AddResource("props-old/lamp", PPtr<Object>(Asset(3)));
    m_Manager->AddResource("props/pair", PPtr<Object>(Asset(4)));
    m_Manager->AddResource("propsextra", PPtr<Object>(Asset(5)));
    m_Manager->AddResource("stage", PPtr<Object>(Asset(6)));
    Depends(2, {3});

    // Turns the results into ids, so that one comparison checks which objects came back and in
    // what order.
    auto ids = [](const std::vector<Object*>& objects) {
        std::vector<int> out;
        for (Object* object : objects)
            out.push_back(object->GetInstanceID());
        return out;
    };
    std::vector<Object*> loaded;
    // The trailing slash and the capital are both accepted here. "props", "props/chairs/red" and
    // "props/pair" match the path, and the class filter then drops the pair, which leaves 2.
    EXPECT_EQ(ResourcesLoadAll("Props/", PersistentTestAsset::kClassID, loaded), 2);
    EXPECT_EQ(ids(loaded), (std::vector<int>{Asset(1), Asset(2)})) << "not props-old, propsextra nor the pair";
    EXPECT_TRUE(IsLoaded(Asset(3))) << "a dependency of one of them";
    EXPECT_FALSE(IsLoaded(Asset(5)));

    loaded.clear();
    EXPECT_EQ(ResourcesLoadAll("", 0, loaded), 6) << "the empty path names every asset";
    // The result counts what this call found: it is 0 even though the vector was not cleared after
    // the call before.
    EXPECT_EQ(ResourcesLoadAll("nothing/here", 0, loaded), 0);
}

TEST_F(ResourceLoadTest, BadPathsAndAMissingManagerAreReported)
{
    m_Manager->AddResource("music/waltz", PPtr<Object>(Asset(1)));
    std::vector<Object*> loaded;
    struct Case
    {
        const char* path;
        const char* report;
    };
    // The parent step is refused at the start or in the middle, with either kind of slash, and
    // even where the path would lead back to a resource that exists.
    for (const Case& c : {Case{"../music/waltz", "contains \"..\""}, Case{"music/../music/waltz", "contains \"..\""},
                          Case{"music\\..\\secret", "contains \"..\""}, Case{nullptr, "the resource path is null"}})
    {
        CapturedReports reports;
        EXPECT_EQ(ResourcesLoad(c.path, 0), nullptr);
        EXPECT_EQ(ResourcesLoadAll(c.path, 0, loaded), 0);
        // One line from the single load and one from the load of all, so each call reports once.
        EXPECT_EQ(reports.Console().size(), 2u) << reports.Text();
        EXPECT_TRUE(reports.Contains(c.report)) << reports.Text();
    }
    // None of the refused paths got as far as reading the asset behind "music/waltz".
    EXPECT_FALSE(IsLoaded(Asset(1)));
    {
        // Dots inside a name are no parent folder.
        CapturedReports reports;
        // The null result is only because no such entry exists; the silence shows that the name
        // was not taken for a parent step.
        EXPECT_EQ(ResourcesLoad("music/..waltz..", 0), nullptr);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }

    // With the slot emptied, a path that was valid a moment ago must give an error of its own and
    // not the silence of an unknown path.
    SetManagerInContext(ManagerContext::kResourceManager, nullptr);
    CapturedReports reports;
    EXPECT_EQ(ResourcesLoad("music/waltz", 0), nullptr);
    EXPECT_TRUE(reports.Contains("no resource manager is loaded")) << reports.Text();
}

// ---------------------------------------------------------------------------------------------
// The stored form

TEST_F(ResourceTest, ByteRoundTripAlignsEveryKeyAndSortsDependenciesAfterARead)
{
    ResourceManager* source = MakeManager();
    // The key "a" is added twice with another key in between, and with the higher id first, so the
    // bytes show whether equal keys keep the order in which they were added.
    source->AddResource("a", PPtr<Object>(40));
    source->AddResource("abcde", PPtr<Object>(42));
    source->AddResource("a", PPtr<Object>(38));
    // Set in the order 42, 38, while the bytes below list 38 first: dependencies are kept sorted
    // by the id of their owner.
    source->SetDependencies(PPtr<Object>(42), {PPtr<Object>(38), PPtr<Object>(40)});
    source->SetDependencies(PPtr<Object>(38), {});

    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);
    // Without file-local pointers a reference is (instance id, 0).
    StoredBytes expected;
    // The container takes 4 + 16 + 16 + 20 = 56 bytes: the count, twice an 8-byte key with its
    // reference, and a 12-byte key with its reference.
    expected.I32(3).Key("a").Ref(40, 0).Key("a").Ref(38, 0).Key("abcde").Ref(42, 0);
    // An owner without dependencies is still written, with a count of 0. This part takes 4 + 12 +
    // 28 = 44 bytes, which makes 100 in all.
    expected.I32(2).Ref(38, 0).I32(0).Ref(42, 0).I32(2).Ref(38, 0).Ref(40, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.Bytes());

    // Not placed in the context, so that it does not push out the source. That is also why it is
    // destroyed by hand at the end.
    ResourceManager* copy = MakeObject<ResourceManager>();
    copy->AddResource("stale", PPtr<Object>(2));
    // The read has to use up every byte that was written, or the two directions would disagree
    // about the layout.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes), bytes.size());
    EXPECT_TRUE(std::equal(copy->GetContainer().begin(), copy->GetContainer().end(), source->GetContainer().begin(),
                           source->GetContainer().end()))
        << "the read replaces what was there, equal keys in order";
    ASSERT_EQ(copy->GetDependentAssets().size(), 2u);

    // Dependencies stored out of order come back sorted by instance id, and are found.
    StoredBytes unsorted;
    // An empty container, then three owners: 50 needing 20, 30 needing nothing and 10 needing 30.
    unsorted.I32(0).I32(3).Ref(50, 0).I32(1).Ref(20, 0).Ref(30, 0).I32(0).Ref(10, 0).I32(1).Ref(30, 0);
    ReadObjectBytes(*copy, ToArray(unsorted.Bytes()));
    std::vector<int> order;
    for (const ResourceManager_Dependency& dependency : copy->GetDependentAssets())
        order.push_back(dependency.m_Object.GetInstanceID());
    EXPECT_EQ(order, (std::vector<int>{10, 30, 50}));
    // The stored count of 0 replaces the three entries left from the read before.
    EXPECT_TRUE(copy->GetContainer().empty());

    // A count that cannot fit in the bytes is the corrupted-file report and an empty container.
    CapturedReports reports;
    // Claims a million entries in a stream of just 8 bytes.
    StoredBytes corrupt;
    corrupt.I32(1000000).I32(0);
    ReadObjectBytes(*copy, ToArray(corrupt.Bytes()));
    EXPECT_TRUE(copy->GetContainer().empty());
    EXPECT_FALSE(reports.Empty());
    Object::DestroySingleObject(copy);
}

TEST_F(ResourceTest, RemapPassVisitsEveryReferenceAndTypeTreeDescribesTheStoredForm)
{
    ResourceManager* manager = MakeManager();
    manager->AddResource("x", PPtr<Object>(10));
    manager->AddResource("y", PPtr<Object>(20));
    manager->SetDependencies(PPtr<Object>(30), {PPtr<Object>(10), PPtr<Object>(40)});
    manager->SetDependencies(PPtr<Object>(50), {});

    // Reverses the order of the ids, so that the written-back dependencies must be sorted again.
    struct Negate : GenerateIDFunctor
    {
        int RemapInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return 100 - instanceID;
        }
        std::vector<int> seen;
    } functor;
    PPtrRemapTransfer remap(0, &functor, true);
    manager->RunTransfer(remap);
    // The container's values come first, then each owner followed by its own list. 10 appears
    // twice because it is referred to from two places, and both need to be rewritten.
    EXPECT_EQ(functor.seen, (std::vector<int>{10, 20, 30, 10, 40, 50}));
    // 10 has become 90 in the manager itself, so the pass writes its results back and does not
    // merely look at the ids.
    EXPECT_EQ(manager->GetPathRange("x").first->second.GetInstanceID(), 90);
    ASSERT_EQ(manager->GetDependentAssets().size(), 2u);
    // The owners 30 and 50 became 70 and 50, so the entry that was second now has to be first.
    EXPECT_EQ(manager->GetDependentAssets()[0].m_Object.GetInstanceID(), 50);
    // This is the former owner 30, whose list {10, 40} became {90, 60}. Finding 60 in second place
    // shows that only the owners are sorted and that each list keeps its own order.
    EXPECT_EQ(manager->GetDependentAssets()[1].m_Dependencies[1].GetInstanceID(), 60);

    TypeTree tree;
    BuildTypeTree(*manager, tree, 0);
    EXPECT_EQ(tree.m_FieldName, "Base");
    EXPECT_EQ(tree.m_TypeName, "ResourceManager");
    struct Node
    {
        const char* path;
        const char* type;
    };
    // The paths start below the root, so "Base" is not part of them.
    for (const Node& node : {Node{"m_Container", "map"}, Node{"m_Container.Array", "Array"},
                             Node{"m_Container.Array.data", "pair"}, Node{"m_Container.Array.data.first", "string"},
                             Node{"m_Container.Array.data.first.Array.data", "char"},
                             Node{"m_Container.Array.data.second", "PPtr<Object>"}, Node{"m_DependentAssets", "vector"},
                             Node{"m_DependentAssets.Array.data", "ResourceManager_Dependency"},
                             Node{"m_DependentAssets.Array.data.m_Object", "PPtr<Object>"},
                             Node{"m_DependentAssets.Array.data.m_Dependencies", "vector"},
                             Node{"m_DependentAssets.Array.data.m_Dependencies.Array.data", "PPtr<Object>"}})
    {
        // The node is asserted before its type is read, and the path is printed on failure because
        // all rows share these lines.
        const TypeTree* found = FindTypeTreeByPath(tree, node.path);
        ASSERT_NE(found, nullptr) << node.path;
        EXPECT_EQ(found->m_TypeName, node.type) << node.path;
    }
    ASSERT_EQ(tree.m_Children.size(), 2u);
    EXPECT_EQ(tree.m_Children.front().m_FieldName, "m_Container") << "the container comes first";
    // The flag sits on the character array, which matches the stored form: the padding follows the
    // last character and is not counted in the length.
    EXPECT_NE(FindTypeTreeByPath(tree, "m_Container.Array.data.first.Array")->m_MetaFlags & kMetaAlignAfter, 0u)
        << "the key is aligned after its bytes";
}

// ---------------------------------------------------------------------------------------------
// From the player's data

TEST_F(ResourceTest, TheManagerIsLoadedFromMainDataIntoSlot12AndLoadsFromThere)
{
    constexpr int kAsset = PersistentTestAsset::kClassID;
    // The manager is an object of the same file as its assets, so its references are file-local.
    // "costumes/red" lists 3 before 2, and the dependencies 2 -> 5 -> {6, 2} close a cycle.
    WriteSerializedFile(m_Folder / "mainData",
                        {{1, ResourceManager::kClassID,
                          StoredManager({{"costumes/red", 3}, {"costumes/red", 2}, {"sets/hall", 4}},
                                        {{2, {5}}, {5, {6, 2}}})},
                         {2, static_cast<int16_t>(kAsset), AssetBytes(2, 0, 0)},
                         {3, static_cast<int16_t>(kAsset), AssetBytes(3, 0, 0)},
                         {4, static_cast<int16_t>(kAsset), AssetBytes(4, 0, 0)},
                         {5, static_cast<int16_t>(kAsset), AssetBytes(5, 0, 0)},
                         {6, static_cast<int16_t>(kAsset), AssetBytes(6, 0, 0)}});

    {
        CapturedReports reports;
        ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
        EXPECT_FALSE(reports.Contains("creating from code 147")) << reports.Text();
    }
    ResourceManager* manager = GetResourceManager();
    ASSERT_NE(manager, nullptr);
    // The manager in use has to be the object stored in the file, not one made in its place.
    EXPECT_EQ(manager->GetInstanceID(), ID("mainData", 1));
    EXPECT_STREQ(manager->GetName(), "ResourceManager");
    EXPECT_EQ(manager->GetContainer().size(), 3u);
    // Only the manager's references have been read at this point; the objects they name have not.
    EXPECT_FALSE(IsLoaded(ID("mainData", 3))) << "assets wait for their first load";

    CapturedReports reports;
    std::vector<Object*> costumes;
    // The folder name is matched in any case and covers both assets stored under "costumes/red".
    EXPECT_EQ(ResourcesLoadAll("Costumes", kAsset, costumes), 2);
    ASSERT_EQ(costumes.size(), 2u);
    EXPECT_EQ(static_cast<PersistentTestAsset*>(costumes[0])->m_Value, 3) << "stored order";
    EXPECT_EQ(static_cast<PersistentTestAsset*>(costumes[1])->m_Value, 2);
    // 5 is read because 2 needs it, and 6 because 5 does. The way back from 5 to 2 must not start
    // the walk again.
    EXPECT_TRUE(IsLoaded(ID("mainData", 5)));
    EXPECT_TRUE(IsLoaded(ID("mainData", 6))) << "a dependency of a dependency";
    // 4 belongs to "sets/hall" only, so it stays unread until that path is asked for below.
    EXPECT_FALSE(IsLoaded(ID("mainData", 4)));
    EXPECT_EQ(static_cast<PersistentTestAsset*>(ResourcesLoad("SETS/HALL", kAsset))->m_Value, 4);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_F(ResourceTest, AMainDataWithoutTheManagerCreatesAnEmptyOneFromCode)
{
    CapturedReports reports;
    // Nothing has been written to the folder in this test, so there is no stored manager to read
    // and one is made in code instead.
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    EXPECT_TRUE(reports.Contains("Loading manager failed, creating from code 147\n")) << reports.Text();
    ASSERT_NE(GetResourceManager(), nullptr);
    EXPECT_TRUE(GetResourceManager()->GetContainer().empty());
    // The manager made in code can be searched like any other and simply holds nothing.
    EXPECT_EQ(ResourcesLoad("anything", 0), nullptr);
}
// The first level is the scene part of "mainData", read after the global managers with the level's
// preallocated ids: an asset of the file that a resource entry names is one object, whether it is
// loaded by name before the level, or after it, or only reached through a stored reference.
class ResourceAndLevelTest : public ResourceTest
{
protected:
    // Shortens the table of stored objects below, where the class id also has to be narrowed to 16
    // bits.
    static constexpr int kAsset = PersistentTestAsset::kClassID;

    // 1 the manager ("stage/logo" -> 2), 2 the asset (value 7), 3 a scene object referring to it.
    void SetUp() override
    {
        ResourceTest::SetUp();
        // The last argument of AssetBytes gives the scene object its reference to local id 2. The
        // values 7 and 3 differ, so the two objects can be told apart after loading.
        WriteSerializedFile(m_Folder / "mainData", {{1, ResourceManager::kClassID, StoredManager({{"stage/logo", 2}}, {})},
                                                    {2, static_cast<int16_t>(kAsset), AssetBytes(7, 0, 0)},
                                                    {3, static_cast<int16_t>(kAsset), AssetBytes(3, 0, 2)}});
        // Leaves the resource manager in place while the asset and the scene object are still
        // unread, so each test decides which of them comes first.
        ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    }
    // The level's objects as the level load reads them: all but the global manager, in one
    // preallocated range, then integrated. Returns the scene object.
    PersistentTestAsset* LoadLevel()
    {
        // Local id 1 is left out because the global managers have already been loaded.
        const int32_t locals[] = {2, 3};
        int32_t ids[2] = {};
        // Fills ids in step with locals, so ids[0] belongs to the asset and ids[1] to the scene
        // object.
        EXPECT_FALSE(m_Persistent->LoadFileCompletelyThreaded("mainData", locals, ids, 2, true, nullptr));
        // Has to come before the look-up below, which finds the scene object by its id among the
        // live objects.
        m_Persistent->IntegrateAllThreadedObjects();
        return static_cast<PersistentTestAsset*>(Object::IDToPointer(ids[1]));
    }
    // How many objects hold the asset's stored state.
    static int CopiesOfTheAsset()
    {
        dynamic_array<Object*> objects;
        Object::FindAllDerivedObjectPtrs(kAsset, &objects, false);
        // Only the asset is stored with the value 7, so a count above 1 would mean that it was
        // read a second time under another id.
        return static_cast<int>(std::count_if(objects.begin(), objects.end(), [](Object* object) {
            return static_cast<PersistentTestAsset*>(object)->m_Value == 7;
        }));
    }
};

TEST_F(ResourceAndLevelTest, AnAssetLoadedByNameAfterTheLevelIsTheOneItsReferenceReaches)
{
    CapturedReports reports;
    PersistentTestAsset* scene = LoadLevel();
    ASSERT_NE(scene, nullptr);
    Object* byName = ResourcesLoad("stage/logo", kAsset);
    ASSERT_NE(byName, nullptr);
    // Ids are compared before pointers: if this fails, the level and the manager gave one stored
    // object two different ids.
    EXPECT_EQ(scene->m_Ref.GetInstanceID(), byName->GetInstanceID());
    EXPECT_EQ(scene->m_Ref.Get(), byName);
    EXPECT_EQ(CopiesOfTheAsset(), 1);
    EXPECT_TRUE(byName->IsPersistent()) << "an asset, not a scene object of the level";
    EXPECT_FALSE(scene->IsPersistent());
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_F(ResourceAndLevelTest, AnAssetLoadedByNameBeforeTheLevelIsNotReadAgain)
{
    Object* byName = ResourcesLoad("stage/logo", kAsset);
    ASSERT_NE(byName, nullptr);
    // The level's list names the asset again although it is already live, so the load has to keep
    // the existing object.
    PersistentTestAsset* scene = LoadLevel();
    ASSERT_NE(scene, nullptr);
    // The reference was read after the asset had been loaded by name and must still lead to that
    // same object.
    EXPECT_EQ(scene->m_Ref.Get(), byName);
    EXPECT_EQ(ResourcesLoad("stage/logo", kAsset), byName);
    EXPECT_EQ(CopiesOfTheAsset(), 1);
}
} // namespace
