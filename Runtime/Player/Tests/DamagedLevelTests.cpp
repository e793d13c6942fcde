// A real built level whose objects are individually damaged (a reference id, a count or a link
// changed) while the file stays readable: the player's level load repairs the object graph before
// anything wakes, reports each repair, leaves a graph whose links agree both ways, and the world
// is destroyed cleanly afterwards (under the sanitizers: without touching freed memory).
//
// The fixture is the data builder's "level1" (Fixtures/README); the damage is written into the
// words that the object table and each class's stored layout locate, not at fixed offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/Tests/LevelTestSupport.h"
#include "Runtime/Serialization/SerializedFile.h"

namespace
{
// The stored layouts (little-endian words): a game object starts with its component count and
// (class id, file id, local id) per component; a Transform with its game object's reference
// (file id, local id), its pose (40 bytes), the child count and each child's reference, then the
// parent's reference.
constexpr size_t kTransformChildCountOffset = 48;

struct StoredObject
{
    int32_t localID;
    int classID;
    size_t start;
    size_t size;
};

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(ORVEL_PLAYER_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<StoredObject> ObjectTableOf(const std::string& path)
{
    SerializedFile file;
    std::vector<StoredObject> objects;
    if (!file.OpenFromFile(path, nullptr, 7168, 2, 0))
        return objects;
    for (const SerializedFile::ObjectTableRow& row : file.GetObjectTable())
        objects.push_back({row.localID, row.entry.classID, size_t(row.entry.byteStart), size_t(row.entry.byteSize)});
    return objects;
}

// The level file in memory with the places of its objects, and the word writes of one damage.
class StoredLevel
{
public:
    StoredLevel(std::vector<uint8_t> bytes, std::vector<StoredObject> objects) : m_Bytes(std::move(bytes)), m_Objects(std::move(objects)) {}

    // The index-th object of the class in the table (0: the first).
    const StoredObject& Nth(int classID, int index) const
    {
        for (const StoredObject& object : m_Objects)
            if (object.classID == classID && index-- == 0)
                return object;
        ADD_FAILURE() << "the fixture has too few objects of class " << classID;
        return m_Objects.front();
    }
    uint32_t Word(size_t offset) const
    {
        uint32_t word = 0;
        std::memcpy(&word, m_Bytes.data() + offset, sizeof(word));
        return word;
    }
    void SetWord(size_t offset, uint32_t word) { std::memcpy(m_Bytes.data() + offset, &word, sizeof(word)); }

    // The local-id word of the game object's component entry, of the Transform's first child and
    // of its parent.
    static size_t ComponentLocalID(const StoredObject& gameObject, int index) { return gameObject.start + 4 + 12 * index + 8; }
    static size_t ChildCount(const StoredObject& transform) { return transform.start + kTransformChildCountOffset; }
    size_t ChildLocalID(const StoredObject& transform, int index) const
    {
        return ChildCount(transform) + 4 + 8 * index + 4;
    }
    size_t ParentLocalID(const StoredObject& transform) const
    {
        return ChildCount(transform) + 4 + 8 * Word(ChildCount(transform)) + 4;
    }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<StoredObject> m_Objects;
};

struct Damage
{
    const char* name;
    void (*apply)(StoredLevel& level);
    // Reports the load must make (each at least once).
    std::vector<std::string> reports;
};

// "level1": roots Props0 and Props1, three dancers under each, one bone under each dancer; each
// game object is followed by its Transform.
const Damage kDamages[] = {
    {"a game object whose Transform entry names a missing object",
     [](StoredLevel& level) {
         level.SetWord(StoredLevel::ComponentLocalID(level.Nth(GameObject::kClassID, 2), 0), 9999);
     },
     {"Component Transform could not be loaded when loading game object. Cleaning up!",
      "CheckConsistency: GameObject does not reference component Transform. Fixing."}},
    {"a game object that lists the Transform of another game object",
     [](StoredLevel& level) {
         level.SetWord(StoredLevel::ComponentLocalID(level.Nth(GameObject::kClassID, 2), 0),
                       static_cast<uint32_t>(level.Nth(Transform::kClassID, 4).localID));
     },
     {"Failed to load component (Transform)! Removing it!",
      "CheckConsistency: GameObject does not reference component Transform. Fixing."}},
    {"a Transform that lists itself as its child",
     [](StoredLevel& level) {
         const StoredObject& dancer = level.Nth(Transform::kClassID, 1);
         level.SetWord(level.ChildLocalID(dancer, 0), static_cast<uint32_t>(dancer.localID));
     },
     {"CheckConsistency: Transform child has another parent"}},
    {"a root whose parent is its own child",
     [](StoredLevel& level) {
         const StoredObject& root = level.Nth(Transform::kClassID, 0);
         level.SetWord(level.ParentLocalID(root), static_cast<uint32_t>(level.Nth(Transform::kClassID, 1).localID));
     },
     {"CheckConsistency: Transform parent links form a cycle; detached the Transform from its parent"}},
    {"a game object whose bytes no longer match its size",
     [](StoredLevel& level) {
         const StoredObject& gameObject = level.Nth(GameObject::kClassID, 3);
         std::memset(level.Bytes().data() + gameObject.start, 0, gameObject.size);
     },
     {"Mismatched serialization in the builtin class 'GameObject'."}},
    {"a Transform whose child count is one too many",
     [](StoredLevel& level) {
         const StoredObject& root = level.Nth(Transform::kClassID, 0);
         level.SetWord(StoredLevel::ChildCount(root), level.Word(StoredLevel::ChildCount(root)) + 1);
     },
     // The read runs past the file's end: the file is reported, the child that cannot be had dropped.
     {"is corrupted!", "CheckConsistency: Transform child can't be loaded"}},
};

class DamagedLevelTest : public LevelLoadingTest
{
protected:
    void SetUp() override
    {
        LevelLoadingTest::SetUp();
        auto* settings = static_cast<BuildSettings*>(MakeObject<BuildSettings>());
        settings->SetLevels({"Scenes/Lobby.orvel", "Scenes/Props.orvel"});
        SetManagerInContext(ManagerContext::kBuildSettings, settings);
        InitializePlayerLevels();
        const PlayerLevelServices services;
        SetPlayerLevelServices(&services);
    }

    void TearDown() override
    {
        SetPlayerLevelServices(nullptr);
        CleanupPlayerLevels();
        LevelLoadingTest::TearDown();
    }

    // Writes the bytes as level 1's file ("level0") and loads it as the player's single load does.
    void LoadAsLevelOne(const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Folder + "/level0";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        GetPersistentManager()->RemapPath("level0", path);
        ASSERT_TRUE(LoadLevel(1, false));
        FinishLoading();
    }
};

// Every game object lists each of its components once, each names it back, and it has exactly
// one Transform; every Transform's parent lists it once and each of its children names it as
// parent, and its chain of parents ends.
void ExpectConsistentGraph(const char* damage)
{
    for (Object* object : LiveObjectsOfClass(GameObject::kClassID))
    {
        auto* gameObject = static_cast<GameObject*>(object);
        int transforms = 0;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            ASSERT_NE(component, nullptr) << damage << ": " << gameObject->GetName();
            EXPECT_EQ(component->GetGameObjectPtr(), gameObject) << damage << ": " << gameObject->GetName();
            EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(i), component->GetClassID()) << damage;
            for (int j = 0; j < i; ++j)
                EXPECT_NE(gameObject->GetComponentAtIndex(j), component) << damage << ": listed twice";
            transforms += component->GetClassID() == Transform::kClassID ? 1 : 0;
        }
        EXPECT_EQ(transforms, 1) << damage << ": " << gameObject->GetName();
    }
    for (Object* object : LiveObjectsOfClass(Transform::kClassID))
    {
        auto* transform = static_cast<Transform*>(object);
        if (GameObject* gameObject = transform->GetGameObjectPtr())
        {
            EXPECT_NE(gameObject->GetComponentIndex(transform), -1) << damage << ": an unlisted Transform";
        }
        if (Transform* parent = transform->GetParent())
        {
            int listed = 0;
            for (int i = 0; i < parent->GetChildrenCount(); ++i)
                listed += parent->GetChild(i) == transform ? 1 : 0;
            EXPECT_EQ(listed, 1) << damage;
        }
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            ASSERT_NE(transform->GetChild(i), nullptr) << damage;
            EXPECT_EQ(transform->GetChild(i)->GetParent(), transform) << damage;
        }
        EXPECT_LT(transform->GetHierarchyDepth(), 8) << damage;
    }
}
} // namespace

TEST_F(DamagedLevelTest, TheUndamagedFixtureLoadsWithoutRepairs)
{
    CapturedReports reports;
    LoadAsLevelOne(ReadFixture("level1"));
    // Only the load's own timing lines: no repair, no error.
    EXPECT_FALSE(reports.Contains("Filename:")) << reports.Text();
    EXPECT_EQ(LiveObjectsOfClass(GameObject::kClassID).size(), 14u);
    ExpectConsistentGraph("none");
    DestroyWorld();
    EXPECT_TRUE(LiveObjectsOfClass(GameObject::kClassID).empty());
}

TEST_F(DamagedLevelTest, EachDamageIsRepairedAndReportedAndTheWorldIsDestroyedCleanly)
{
    const std::vector<uint8_t> fixture = ReadFixture("level1");
    ASSERT_FALSE(fixture.empty());
    const std::string fixturePath = std::string(ORVEL_PLAYER_FIXTURES) + "/level1";
    for (const Damage& damage : kDamages)
    {
        StoredLevel level(fixture, ObjectTableOf(fixturePath));
        damage.apply(level);
        CapturedReports reports;
        LoadAsLevelOne(level.Bytes());
        for (const std::string& expected : damage.reports)
        {
            EXPECT_TRUE(reports.Contains(expected)) << damage.name << ": " << expected << "\n" << reports.Text();
        }
        EXPECT_FALSE(reports.Contains("cut short")) << damage.name << ": the repair left a cycle\n" << reports.Text();
        ExpectConsistentGraph(damage.name);
        // The scene wakes and walks as an undamaged one: activation and the transform walks.
        for (Object* object : LiveObjectsOfClass(GameObject::kClassID))
        {
            auto* gameObject = static_cast<GameObject*>(object);
            gameObject->SetActive(false);
            gameObject->SetActive(true);
            if (Transform* transform = gameObject->GetTransformPtr())
                (void)transform->GetPosition();
        }
        // Quitting destroys the world; what the damage cut off the scene (a Transform whose game
        // object was left out) goes with the test's own clean-up.
        DestroyWorld();
        EXPECT_TRUE(LiveObjectsOfClass(GameObject::kClassID).empty()) << damage.name;
        for (Object* object : LiveObjectsOfClass(Component::kClassID))
            Object::DestroySingleObject(object);
        EXPECT_FALSE(reports.Contains("cut short")) << damage.name << "\n" << reports.Text();
    }
}
