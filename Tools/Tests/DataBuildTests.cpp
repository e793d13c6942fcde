// The data builder: what SerializedFileWriter writes is what the engine's reader takes, objects
// included, with references as the file's local pairs; the level build makes a scene file that
// reads back as the same hierarchy.
#include <gtest/gtest.h>

#include "Runtime/Meshes/Mesh.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Tools/Tests/DataBuildTestSupport.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Tools/DataBuild.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// Objects read back take the ids the persistent manager's remapper would give a fresh file:
// kBaseID + 2 × local ID for file ID 0; references into an external i keep (i, path ID) visible
// as kExternalBase × i + path ID.
constexpr int kBaseID = 100000;
// Local ID 11 of the file itself reads back as 100022, and path ID 9 in external 1 as 1000009. The
// two ranges stay apart as long as the file's own local IDs are below 450000, where 100000 + 2 ×
// 450000 would reach the first external's range.
constexpr int kExternalBase = 1000000;

// The hook is a plain function pointer and can carry no state, so the pairs it sees are kept in a
// static list. The list outlives a single test: SetUp empties it, and a test that looks at one
// particular read empties it again just before.
std::vector<std::pair<int, int>>& SeenPairs()
{
    static std::vector<std::pair<int, int>> s_Pairs;
    return s_Pairs;
}
// Stands in for the remapper while objects are read. For the file's own objects it must give the
// same ids that ReadAll registers them under, or their references to each other would not resolve.
int ReadBackInstanceID(int fileID, int pathID)
{
    // The pair is noted before the null test, so null references are recorded as well and a test
    // can tell "written as null" from "never read".
    SeenPairs().push_back({fileID, pathID});
    if (pathID == 0)
        return 0;
    return fileID == 0 ? kBaseID + 2 * pathID : kExternalBase * fileID + pathID;
}

// Each test writes a file, opens it with OpenWritten and reads its objects with ReadAll, while the
// hook set here turns stored references into predictable ids. No persistent manager is needed to
// follow the links, because ids come from arithmetic alone.
class DataBuildTest : public SceneTest
{
protected:
    // The scene classes and the global-manager classes that "mainData" holds.
    static void SetUpTestSuite() { EnsureDataBuildClassesRegistered(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        const PersistentManagerHooks* previous = GetPersistentManagerHooks();
        // The earlier hooks are kept by value, so putting them back does not depend on what the
        // returned pointer refers to once other hooks are set. An empty optional records that
        // there were none.
        m_PreviousHooks = previous != nullptr ? std::optional(*previous) : std::nullopt;
        PersistentManagerHooks hooks;
        hooks.fileIDAndPathIDToInstanceID = &ReadBackInstanceID;
        SetPersistentManagerHooks(&hooks);
        SeenPairs().clear();
    }
    void TearDown() override
    {
        // Without earlier hooks a null pointer is set, which leaves the state as SetUp found it.
        // Otherwise later tests in the program would go on getting ids from ReadBackInstanceID.
        SetPersistentManagerHooks(m_PreviousHooks ? &*m_PreviousHooks : nullptr);
        for (const std::string& path : m_Paths)
            std::remove(path.c_str());
        SceneTest::TearDown();
    }

    // Only makes the name and notes it for TearDown; the file itself comes from the test. Noting
    // it up front means the file is removed even when an assertion ends the test early. Tests need
    // different names, as equal ones lead to the same path.
    std::string TempPath(const char* name)
    {
        const std::string path = ::testing::TempDir() + "databuild_" + name;
        m_Paths.push_back(path);
        return path;
    }
    static bool OpenWritten(SerializedFile& file, const std::string& path)
    {
        return file.OpenFromFile(path, nullptr, 7168, 2, 0, 0);
    }
    // Reads every object of the file into the id map under its read-back id.
    static std::vector<Object*> ReadAll(SerializedFile& file)
    {
        // The result keeps the order of GetAllFileIDs, and the tests index into it: with the local
        // IDs 1, 2, 10 and 11, objects[2] is the object written under 10.
        std::vector<Object*> objects;
        dynamic_array<int32_t> ids(kMemTempAlloc);
        file.GetAllFileIDs(ids);
        for (int32_t localID : ids)
        {
            Object* object = nullptr;
            // The id is the one ReadBackInstanceID computes for a reference to this local ID, and
            // both formulas must change together. The result is added even when it is null, so
            // that positions still match the local IDs; callers that expect gaps test for null.
            file.ReadObject(localID, kBaseID + 2 * localID, kCreationModeMainThread, true, nullptr, nullptr, object);
            objects.push_back(object);
        }
        return objects;
    }

    std::optional<PersistentManagerHooks> m_PreviousHooks;
    std::vector<std::string> m_Paths;
};

TEST_F(DataBuildTest, WrittenGameObjectsReadBackWithTheirLinks)
{
    GameObject* parent = CreateGameObjectWithComponentIDs("Lead", {Transform::kClassID});
    GameObject* child = CreateGameObjectWithComponentIDs("Partner", {Transform::kClassID});
    child->GetTransformPtr()->SetParent(parent->GetTransformPtr());
    child->GetTransformPtr()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    child->SetLayer(5);

    // The local IDs leave a gap between 2 and 10, so the test also shows that the writer keeps the
    // IDs it is given instead of numbering the objects afresh.
    SerializedFileWriter writer;
    ASSERT_TRUE(writer.AddObject(parent, 1));
    ASSERT_TRUE(writer.AddObject(parent->GetTransformPtr(), 2));
    ASSERT_TRUE(writer.AddObject(child, 10));
    ASSERT_TRUE(writer.AddObject(child->GetTransformPtr(), 11));
    // File ID 0 means the file itself, so the first external gets 1. Adding the same name again
    // gives the same number, and the file read back below lists just one external.
    EXPECT_EQ(writer.AddExternal("sharedassets0.assets"), 1);
    EXPECT_EQ(writer.AddExternal("sharedassets0.assets"), 1);
    const std::string path = TempPath("links");
    ASSERT_TRUE(writer.WriteToFile(path));
    // The originals go before anything is read, so whatever the checks below find comes from the
    // file. The child hangs below the parent and goes with it.
    DestroyObjectChecked(parent);

    CapturedReports reports;
    SerializedFile file;
    ASSERT_TRUE(OpenWritten(file, path));
    EXPECT_EQ(file.GetVersion(), 9);
    EXPECT_EQ(file.GetEndianness(), SerializedFile::kLittleEndian);
    ASSERT_EQ(file.GetObjectTable().size(), 4u);
    EXPECT_EQ(file.GetClassIDOfObject(1), GameObject::kClassID);
    EXPECT_EQ(file.GetClassIDOfObject(11), Transform::kClassID);
    EXPECT_EQ(file.FindEntry(11)->typeID, Transform::kClassID);
    ASSERT_EQ(file.GetExternalCount(), 1u);
    EXPECT_EQ(file.GetExternal(0).pathName, "sharedassets0.assets");
    // A row's start is relative to the data section, so the alignment is checked on the sum, the
    // object's place in the whole file.
    for (const SerializedFile::ObjectTableRow& row : file.GetObjectTable())
        EXPECT_EQ((file.GetDataOffset() + row.entry.byteStart) % 8, 0u) << "objects start 8-byte aligned";

    std::vector<Object*> objects = ReadAll(file);
    EXPECT_TRUE(reports.Empty()) << reports.Text(); // every byte count matched
    ASSERT_EQ(objects.size(), 4u);
    // Positions follow the ascending local IDs: 0 is the parent, 1 its transform, 2 the child and
    // 3 the child's transform.
    auto* readParent = static_cast<GameObject*>(objects[0]);
    auto* readChild = static_cast<GameObject*>(objects[2]);
    auto* childTransform = static_cast<Transform*>(objects[3]);
    EXPECT_STREQ(readParent->GetName(), "Lead");
    EXPECT_STREQ(readChild->GetName(), "Partner");
    EXPECT_EQ(readChild->GetLayer(), 5);
    ASSERT_EQ(readChild->GetComponentCount(), 1);
    // The component was written as local ID 11, so its reference must read back as 100000 + 22.
    // The transform's link the other way, to local ID 10, gives 100020.
    EXPECT_EQ(readChild->GetComponentContainer()[0].m_Component.GetInstanceID(), kBaseID + 2 * 11);
    EXPECT_EQ(childTransform->GetGameObjectInstanceID(), kBaseID + 2 * 10);
    // Here the reference is followed to an object and not just compared as a number, which works
    // because ReadAll registered the parent's transform under the id the hook returns.
    EXPECT_EQ(childTransform->GetParent(), objects[1]);
    EXPECT_EQ(static_cast<Transform*>(objects[1])->GetChildrenCount(), 1);
    EXPECT_EQ(childTransform->GetLocalPosition().y, 2.0f);
    DestroyObjectChecked(readParent);
}

// Writes only the child and its transform, leaving the transform's father outside the file. The
// first pass gives the writer no place for the father, the second tells it where the father lives.
TEST_F(DataBuildTest, ReferencesOutsideTheFile)
{
    GameObject* parent = CreateGameObjectWithComponentIDs("Stage", {Transform::kClassID});
    GameObject* child = CreateGameObjectWithComponentIDs("Dancer", {Transform::kClassID});
    child->GetTransformPtr()->SetParent(parent->GetTransformPtr());

    // The parent is not in the file: without a placement its reference is reported and written
    // null; placed in an external it is written as (file ID, local ID there).
    for (bool placed : {false, true})
    {
        SCOPED_TRACE(placed);
        SerializedFileWriter writer;
        writer.AddObject(child, 1);
        writer.AddObject(child->GetTransformPtr(), 2);
        if (placed)
        {
            // This is the writer's first external, so it is number 1 and the father is stored as
            // the pair (1, 9).
            const int shared = writer.AddExternal("level1");
            ASSERT_TRUE(writer.AddExternalObject(parent->GetTransformPtr()->GetInstanceID(), shared, 9));
        }
        // The capture is made anew in each pass, so the report of the first pass cannot be
        // mistaken for one in the second.
        CapturedReports reports;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        EXPECT_EQ(reports.Contains("is written as null"), !placed) << reports.Text();

        // The written bytes are handed over as one single block. They are declared before the file
        // that reads them and so are destroyed after it.
        unsigned char* blocks[1] = {bytes.data()};
        SerializedFile file;
        ASSERT_TRUE(file.OpenFromMemoryBlocks("memory", blocks, bytes.size(), 0, 0));
        // Emptied after the file is open, so the list holds just the pairs met while reading the
        // transform.
        SeenPairs().clear();
        Object* transform = nullptr;
        // Local ID 2 again gets 100000 + 2 × 2. The object is created in loading-thread mode,
        // unlike those of ReadAll, and is therefore deleted below without being unregistered.
        file.ReadObject(2, kBaseID + 4, kCreationModeLoadingThread, true, nullptr, nullptr, transform);
        ASSERT_NE(transform, nullptr);
        // The father is the transform's last reference.
        ASSERT_FALSE(SeenPairs().empty());
        EXPECT_EQ(SeenPairs().back(), placed ? std::make_pair(1, 9) : std::make_pair(0, 0));
        Object::DeleteWithoutUnregister(transform);
    }
    DestroyObjectChecked(parent);
}

// Mixes refused calls with accepted ones, so that the checks also show a refusal leaves the writer
// usable: the object under local ID 4 stays its only one.
TEST_F(DataBuildTest, WriterRefusesWhatItCannotWrite)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("One", {Transform::kClassID});
    CapturedReports reports;
    SerializedFileWriter writer;
    EXPECT_FALSE(writer.AddObject(nullptr, 1));
    EXPECT_FALSE(writer.AddObject(gameObject, 0));
    EXPECT_FALSE(writer.AddObject(gameObject, -3));
    EXPECT_TRUE(writer.AddObject(gameObject, 4));
    EXPECT_FALSE(writer.AddObject(gameObject, 5)) << "one object, one place";
    EXPECT_FALSE(writer.AddObject(gameObject->GetTransformPtr(), 4)) << "one local ID, one object";
    EXPECT_EQ(writer.AddExternal(""), 0);
    const int external = writer.AddExternal("level1");
    // The four calls fail for different reasons: no object, an external number beyond the last one
    // added, a local ID of 0, and an object that the file already holds. The id -50 merely has to
    // differ from the game object's.
    EXPECT_FALSE(writer.AddExternalObject(0, external, 1));
    EXPECT_FALSE(writer.AddExternalObject(-50, external + 1, 1));
    EXPECT_FALSE(writer.AddExternalObject(-50, external, 0));
    EXPECT_FALSE(writer.AddExternalObject(gameObject->GetInstanceID(), external, 1)) << "already in the file";
    EXPECT_EQ(writer.GetObjectCount(), 1u);
    // Three bad objects or IDs, two clashes, one empty external name and four bad placements make
    // ten refusals, each with one report. The two accepted calls add nothing to the console.
    EXPECT_EQ(reports.Console().size(), 10u) << reports.Text();
    // Comes after the count, so whatever a failed write reports cannot disturb the ten.
    EXPECT_FALSE(writer.WriteToFile(::testing::TempDir() + "no/such/folder/level0"));
    DestroyObjectChecked(gameObject);
}

// Builds a small level, reads it back whole and walks its hierarchy, then asks for an impossible
// one. The numbers are small but above one, so that a mix-up between the levels of nesting changes
// the counts.
TEST_F(DataBuildTest, LevelBuildWritesTheWholeHierarchy)
{
    LevelDescription description;
    description.roots = 2;
    description.dancersPerRoot = 2;
    description.bonesPerDancer = 3;
    const std::string path = TempPath("level");
    ASSERT_TRUE(BuildLevelFile(path, description));
    EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "the built scene is destroyed";

    SerializedFile file;
    ASSERT_TRUE(OpenWritten(file, path));
    // 2 stages + 4 dancers + 12 bones, each with its transform.
    EXPECT_EQ(file.GetObjectTable().size(), 36u);
    // Local IDs are positive and distinct, so 36 objects with 36 as the highest ID means they run
    // from 1 to 36 without a gap.
    EXPECT_EQ(file.GetHighestLocalID(), 36);
    std::vector<Object*> objects = ReadAll(file);
    ASSERT_EQ(objects.size(), 36u);
    auto* stage = static_cast<GameObject*>(objects[0]);
    EXPECT_STREQ(stage->GetName(), "Stage0");
    EXPECT_EQ(stage->GetTransformPtr()->GetChildrenCount(), 2);
    // The steps lead from the stage to its first dancer, to Bone0 and to Bone1. Bones hang from
    // one another in a chain; if they all hung from the dancer, the last step would find no child.
    Transform* bone = stage->GetTransformPtr()->GetChild(0)->GetChild(0)->GetChild(0);
    ASSERT_NE(bone, nullptr);
    EXPECT_STREQ(bone->GetGameObjectPtr()->GetName(), "Bone1");
    EXPECT_EQ(bone->GetLocalPosition().y, 0.5f);
    // Only the game objects without a father are collected, since destroying one takes everything
    // below it along. Destroying the others as well would use pointers to objects already gone.
    std::vector<GameObject*> roots;
    for (Object* object : objects)
        if (object->GetClassID() == GameObject::kClassID &&
            static_cast<GameObject*>(object)->GetTransformPtr()->GetParent() == nullptr)
            roots.push_back(static_cast<GameObject*>(object));
    EXPECT_EQ(roots.size(), 2u);
    for (GameObject* root : roots)
        DestroyObjectChecked(root);

    CapturedReports reports;
    // A negative count is refused with a report, not treated as zero.
    description.bonesPerDancer = -1;
    EXPECT_FALSE(BuildLevelFile(path, description));
    EXPECT_TRUE(reports.Contains("cannot be built")) << reports.Text();
}

TEST_F(DataBuildTest, LevelLightsAreWrittenWithTheirValuesAndABadTypeIsRefused)
{
    LevelDescription description;
    // Without stages the file holds nothing but the lights, which keeps the object count at two
    // times three.
    description.roots = 0;
    LevelLight key;
    key.name = "Key";
    key.type = kLightSpot;
    key.color = ColorRGBAf(1.0f, 0.8f, 0.6f, 1.0f);
    key.intensity = 1.5f;
    key.range = 7.0f;
    key.spotAngle = 45.0f;
    key.renderMode = kLightRenderModeNotImportant;
    key.cullingMask = 0x300u;
    key.position = Vector3f(1.0f, 2.0f, 3.0f);
    description.lights.push_back(key);
    LevelLight fill;
    fill.name = "Fill";
    fill.type = kLightDirectional;
    fill.intensity = 20.0f; // beyond what a light keeps
    description.lights.push_back(fill);
    // The render settings class here is a stand-in: none is written, and nothing fails.
    const LevelRenderSettings look;
    // The description only points at the settings, so they must live until the last build of this
    // test, the refused one at its end.
    description.renderSettings = &look;
    const std::string path = TempPath("lights");
    ASSERT_TRUE(BuildLevelFile(path, description));
    EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "the built lights are destroyed";

    SerializedFile file;
    ASSERT_TRUE(OpenWritten(file, path));
    ASSERT_EQ(file.GetObjectTable().size(), 6u) << "two game objects, each with its Transform and Light";
    std::vector<Object*> objects = ReadAll(file);
    std::vector<Light*> lights;
    for (Object* object : objects)
        if (object != nullptr && object->GetClassID() == Light::kClassID)
            lights.push_back(static_cast<Light*>(object));
    // The lights come back in the order of the description, Key before Fill, and the indices below
    // rely on that.
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0]->GetType(), kLightSpot);
    EXPECT_EQ(lights[0]->GetColor(), ColorRGBAf(1.0f, 0.8f, 0.6f, 1.0f));
    EXPECT_EQ(lights[0]->GetIntensity(), 1.5f);
    EXPECT_EQ(lights[0]->GetRange(), 7.0f);
    EXPECT_EQ(lights[0]->GetSpotAngle(), 45.0f);
    EXPECT_EQ(lights[0]->GetRenderMode(), kLightRenderModeNotImportant);
    EXPECT_EQ(lights[0]->GetCullingMask(), 0x300u);
    EXPECT_EQ(lights[1]->GetType(), kLightDirectional);
    // The description asked for 20 and the light came back with 8, the most it keeps. The built
    // level can therefore differ from its description without the build failing.
    EXPECT_EQ(lights[1]->GetIntensity(), 8.0f);
    // Destroying a game object takes its components with it: collect them all first.
    std::vector<GameObject*> gameObjects;
    for (Object* object : objects)
        if (object != nullptr && object->GetClassID() == GameObject::kClassID)
            gameObjects.push_back(static_cast<GameObject*>(object));
    for (GameObject* gameObject : gameObjects)
        DestroyObjectChecked(gameObject);

    CapturedReports reports;
    // Only the second light is spoilt. The first is still valid, so the object count below also
    // shows that a refused build leaves none of its objects loaded.
    description.lights[1].type = 5;
    EXPECT_FALSE(BuildLevelFile(path, description));
    EXPECT_TRUE(reports.Contains("has type 5, not one of 0..3")) << reports.Text();
    EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart);
}

// A level file whose light was damaged after writing (its type changed to one no light has) still
// opens and reads; the light reports the type when it is handed to the device and keeps working.
TEST_F(DataBuildTest, ALightWithADamagedTypeInAWrittenLevelReadsAndReportsItsType)
{
    LevelDescription description;
    description.roots = 0;
    LevelLight lamp;
    lamp.name = "Lamp";
    lamp.type = kLightPoint;
    lamp.color = ColorRGBAf(0.125f, 0.375f, 0.625f, 1.0f); // a pattern found once in the file
    lamp.range = 6.0f;
    description.lights.push_back(lamp);
    const std::string path = TempPath("damaged_light");
    ASSERT_TRUE(BuildLevelFile(path, description));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(ReadFileIntoArray(path, bytes));
    // The comparison is made on raw bytes, so these values must have exactly the bits that were
    // stored. All four are sums of powers of two and are held without rounding.
    const float pattern[4] = {0.125f, 0.375f, 0.625f, 1.0f};
    size_t colorAt = 0;
    int found = 0;
    // Starting at 4 guarantees that the four bytes before a match exist, as the type is read from
    // there. The search moves byte by byte and so assumes nothing about how the colour is aligned.
    for (size_t at = 4; at + sizeof(pattern) <= bytes.size(); ++at)
    {
        if (std::memcmp(bytes.data() + at, pattern, sizeof(pattern)) == 0)
        {
            colorAt = at;
            ++found;
        }
    }
    ASSERT_EQ(found, 1) << "the light's colour appears once";
    // The stored type sits right before the colour.
    int32_t storedType = 0;
    std::memcpy(&storedType, bytes.data() + colorAt - 4, 4);
    // Guards the edit below: if the order of the light's stored fields changed, the test would
    // stop here and not damage some other value.
    ASSERT_EQ(storedType, kLightPoint);
    const int32_t damagedType = 7;
    // Four bytes replace four bytes, so the file keeps its size and every offset in its object
    // table still holds.
    std::memcpy(bytes.data() + colorAt - 4, &damagedType, 4);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));

    SerializedFile file;
    ASSERT_TRUE(OpenWritten(file, path));
    std::vector<Object*> objects = ReadAll(file);
    Light* light = nullptr;
    std::vector<GameObject*> gameObjects;
    for (Object* object : objects)
    {
        if (object != nullptr && object->GetClassID() == Light::kClassID)
            light = static_cast<Light*>(object);
        if (object != nullptr && object->GetClassID() == GameObject::kClassID)
            gameObjects.push_back(static_cast<GameObject*>(object));
    }
    ASSERT_NE(light, nullptr);
    // Reading keeps the stored value as it is; 7 is neither refused nor replaced by a valid type.
    EXPECT_EQ(static_cast<int>(light->GetType()), 7);
    {
        // One capture covers all three calls, so the test asks only that the type is reported by
        // the time the light's record is made, not which call does it.
        CapturedReports reports;
        light->CheckConsistency();
        light->RecalculateDerivedData();
        VertexLightDesc record;
        light->GetVertexLight(record);
        EXPECT_TRUE(reports.Contains("Unsupported light type")) << reports.Text();
        EXPECT_FLOAT_EQ(record.range, 6.0f) << "the rest of the light is as written";
        EXPECT_FLOAT_EQ(record.color[1], 0.375f);
    }
    for (GameObject* gameObject : gameObjects)
        DestroyObjectChecked(gameObject);
}

TEST_F(DataBuildTest, PlayerDataFolder)
{
    // Two levels are used because neither exists yet, which makes the build create the parent
    // folder as well.
    const std::string top = ::testing::TempDir() + "databuild_player_data";
    const std::string folder = top + "/Data"; // made with its parent
    ASSERT_TRUE(BuildPlayerData(folder));
    EXPECT_TRUE(FileExists(folder + "/level0"));
    SerializedFile file;
    EXPECT_TRUE(OpenWritten(file, folder + "/level0"));
    EXPECT_FALSE(file.GetObjectTable().empty());
    // "mainData" holds the global managers whose classes exist, in slot order, then the first
    // level's seven renderers, each a game object with its Transform, MeshFilter and MeshRenderer,
    // their five materials (one per colour), and its three lights, each a game object with its
    // Transform and Light; and the eight demo meshes with their renderers (which reuse two of the
    // materials).
    SerializedFile mainData;
    ASSERT_TRUE(OpenWritten(mainData, folder + "/mainData"));
    // The sum is 5 managers, 28 objects for the renderers, 5 materials, 9 for the lights, 8 meshes
    // and 32 for their renderers, 87 in all. Anything added to the first level or to the demo
    // meshes has to be added here too.
    ASSERT_EQ(mainData.GetObjectTable().size(), 5u + 7u * 4u + 5u + 3u * 3u + 8u + 8u * 4u);
    EXPECT_EQ(mainData.GetClassIDOfObject(1), TagManager::kClassID);
    EXPECT_EQ(mainData.GetClassIDOfObject(2), ScriptMapper::kClassID);
    EXPECT_EQ(mainData.GetClassIDOfObject(3), TestTimeManager::kClassID);
    EXPECT_EQ(mainData.GetClassIDOfObject(4), BuildSettings::kClassID);
    EXPECT_EQ(mainData.GetClassIDOfObject(5), ResourceManager::kClassID);
    EXPECT_TRUE(FileExists(folder + "/Library/orvel default resources"));
    EXPECT_TRUE(FileExists(folder + "/level1"));
    // The props level carries the demo meshes as assets of its own, after its game objects.
    SerializedFile props;
    ASSERT_TRUE(OpenWritten(props, folder + "/level1"));
    dynamic_array<int32_t> propIDs(kMemTempAlloc);
    props.GetAllFileIDs(propIDs);
    // The meshes are counted by class over all local IDs, so the test does not depend on which IDs
    // they get after the game objects.
    int meshes = 0;
    for (int32_t localID : propIDs)
        meshes += props.GetClassIDOfObject(localID) == Mesh::kClassID ? 1 : 0;
    EXPECT_EQ(meshes, 8);
    EXPECT_TRUE(FileExists(folder + "/dancers.bundle"));
    // The folder is not among the paths TearDown removes, since std::remove cannot delete a folder
    // with files in it.
    EXPECT_TRUE(DeleteFileOrDirectory(top));
}
} // namespace
