// The component rule tables (required components, conflicts, classes allowed more than once) and
// the game-object query that finds a conflicting component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/Tests/SceneTestSupport.h"

namespace
{
// Stand-ins for engine component classes: the rules name classes, so these carry the engine names
// and bases (the engine ids, except where this test program already uses the id: SpriteRenderer
// and Joint2D sit on free ids). Camera is left out here and registered late by one test.
constexpr int kRendererID = 25;
constexpr int kMeshRendererID = 23;
constexpr int kSpriteRendererID = 206; // 212 is a class-registry test class here
constexpr int kMeshFilterID = 33;
constexpr int kRigidbodyID = 54;
constexpr int kRigidbody2DID = 50;
constexpr int kColliderID = 56;
constexpr int kBoxColliderID = 65;
constexpr int kBoxColliderChildID = 204; // no engine class: derived from a class allowed twice
constexpr int kJointID = 57;
constexpr int kHingeJointID = 59;
constexpr int kCollider2DID = 53;
constexpr int kPolygonColliderBase2DID = 69;
constexpr int kPolygonCollider2DID = 60;
constexpr int kJoint2DID = 209; // 230 is in the transform tests' range
constexpr int kAudioBehaviourID = 180;
constexpr int kAudioSourceID = 82;
constexpr int kAudioLowPassFilterID = 169;
constexpr int kFlareLayerID = 124;
constexpr int kCameraID = 20;
constexpr int kUnregisteredID = 7;

template <int ClassID>
class RuleComponent : public Component
{
public:
    RuleComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return ClassID; }
};

struct RuleClass
{
    int classID;
    int baseClassID;
    const char* name;
    ObjectFactory factory; // null: abstract
};

// Bases before the classes derived from them.
constexpr RuleClass kRuleClasses[] = {
    {kRendererID, Component::kClassID, "Renderer", nullptr},
    {kMeshRendererID, kRendererID, "MeshRenderer", &ProduceObjectOfClass<RuleComponent<kMeshRendererID>>},
    {kSpriteRendererID, kRendererID, "SpriteRenderer", &ProduceObjectOfClass<RuleComponent<kSpriteRendererID>>},
    {kMeshFilterID, Component::kClassID, "MeshFilter", &ProduceObjectOfClass<RuleComponent<kMeshFilterID>>},
    {kRigidbodyID, Component::kClassID, "Rigidbody", &ProduceObjectOfClass<RuleComponent<kRigidbodyID>>},
    {kRigidbody2DID, Component::kClassID, "Rigidbody2D", &ProduceObjectOfClass<RuleComponent<kRigidbody2DID>>},
    {kColliderID, Component::kClassID, "Collider", nullptr},
    {kBoxColliderID, kColliderID, "BoxCollider", &ProduceObjectOfClass<RuleComponent<kBoxColliderID>>},
    {kBoxColliderChildID, kBoxColliderID, "TestBoxColliderChild",
     &ProduceObjectOfClass<RuleComponent<kBoxColliderChildID>>},
    {kJointID, Component::kClassID, "Joint", nullptr},
    {kHingeJointID, kJointID, "HingeJoint", &ProduceObjectOfClass<RuleComponent<kHingeJointID>>},
    {kCollider2DID, Component::kClassID, "Collider2D", nullptr},
    {kPolygonColliderBase2DID, kCollider2DID, "PolygonColliderBase2D", nullptr},
    {kPolygonCollider2DID, kPolygonColliderBase2DID, "PolygonCollider2D",
     &ProduceObjectOfClass<RuleComponent<kPolygonCollider2DID>>},
    {kJoint2DID, Component::kClassID, "Joint2D", &ProduceObjectOfClass<RuleComponent<kJoint2DID>>},
    {kAudioBehaviourID, Component::kClassID, "AudioBehaviour", nullptr},
    {kAudioSourceID, kAudioBehaviourID, "AudioSource", &ProduceObjectOfClass<RuleComponent<kAudioSourceID>>},
    {kAudioLowPassFilterID, Component::kClassID, "AudioLowPassFilter",
     &ProduceObjectOfClass<RuleComponent<kAudioLowPassFilterID>>},
    {kFlareLayerID, Component::kClassID, "FlareLayer", &ProduceObjectOfClass<RuleComponent<kFlareLayerID>>},
};

void RegisterRuleClasses()
{
    for (const RuleClass& rule : kRuleClasses)
        Object::RegisterClassInfo(rule.classID, rule.baseClassID, rule.name, sizeof(RuleComponent<0>),
                                  rule.factory != nullptr ? rule.factory : &ProduceNothing, rule.factory == nullptr);
}

void RegisterCamera()
{
    Object::RegisterClassInfo(kCameraID, Component::kClassID, "Camera", sizeof(RuleComponent<kCameraID>),
                              &ProduceObjectOfClass<RuleComponent<kCameraID>>, false);
}

// Late registration as the start-up does it: through the set-up table, whose register phase also
// rebuilds the derived-from matrix; the table is freed again for the other tests.
void RegisterThroughSetUpTable(int classID, ClassCallback registerClass)
{
    RegisterClassCallbacks(classID, registerClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

std::vector<int> Ids(const ComponentClassSet& classes) { return std::vector<int>(classes.begin(), classes.end()); }

class ComponentRules : public SceneTest
{
protected:
    static void SetUpTestSuite()
    {
        SceneTest::SetUpTestSuite();
        if (Object::ClassIDToClassRecord(kRendererID) == nullptr)
            RegisterThroughSetUpTable(kRendererID, &RegisterRuleClasses);
    }

    void SetUp() override
    {
        SceneTest::SetUp();
        // Other suites may have registered classes since the last fill.
        ClearComponentRequirementTables();
    }

    void TearDown() override
    {
        // A test that takes the tables down must not leave the program without them.
        CreateComponentRequirementTables();
        SceneTest::TearDown();
    }
};

struct SetCase
{
    int classID;
    std::vector<int> expected;
};
} // namespace

TEST_F(ComponentRules, RequiredSetsReachEveryDerivedClassAbstractOnesIncluded)
{
    const SetCase cases[] = {
        {kRendererID, {Transform::kClassID}}, // abstract class named by the rule
        {kMeshRendererID, {Transform::kClassID}},
        {kSpriteRendererID, {Transform::kClassID}},
        {kMeshFilterID, {Transform::kClassID}},
        {kCollider2DID, {Transform::kClassID}},
        {kPolygonColliderBase2DID, {Transform::kClassID}}, // abstract, derived
        {kPolygonCollider2DID, {Transform::kClassID}},
        {kBoxColliderChildID, {Transform::kClassID}},
        // Two rules of one class meet in one set.
        {kJoint2DID, {Transform::kClassID, kRigidbody2DID}},
        // Only the base's rule: Joint requires Rigidbody, not Transform.
        {kHingeJointID, {kRigidbodyID}},
        // The required class may be abstract.
        {kAudioLowPassFilterID, {kAudioBehaviourID}},
        {kAudioSourceID, {Transform::kClassID}},
        // A base does not take on the rules of its derived classes.
        {kAudioBehaviourID, {}},
        {Component::kClassID, {}},
        {Transform::kClassID, {}},
        {kUnregisteredID, {}},
        {-1, {}},
        {100000, {}},
    };
    for (const SetCase& c : cases)
        EXPECT_EQ(Ids(GetRequiredComponents(c.classID)), c.expected)
            << Object::ClassIDToString(c.classID) << " " << c.classID;
}

TEST_F(ComponentRules, ConflictsGoBothWaysAndReachDerivedClassesOfTheNamedSide)
{
    const std::vector<int> physics2D = {kRigidbody2DID, kCollider2DID, kJoint2DID};
    // ConstantForce is not registered here, so it is absent from the 2D classes' sets.
    const std::vector<int> physics3D = {kRigidbodyID, kColliderID, kJointID};
    const SetCase cases[] = {
        {kMeshFilterID, {kSpriteRendererID}},
        {kMeshRendererID, {kSpriteRendererID}},
        {kSpriteRendererID, {kMeshRendererID, kMeshFilterID}},
        // The rules name MeshRenderer and SpriteRenderer, not their base.
        {kRendererID, {}},
        {kRigidbodyID, physics2D},
        {kColliderID, physics2D},
        {kBoxColliderID, physics2D},
        {kJointID, physics2D},
        {kHingeJointID, physics2D},
        // The sets hold the named classes, not the classes derived from them.
        {kRigidbody2DID, physics3D},
        {kCollider2DID, physics3D},
        {kPolygonCollider2DID, physics3D},
        {kJoint2DID, physics3D},
        {kAudioSourceID, {}},
        {Transform::kClassID, {}},
        {-1, {}},
    };
    for (const SetCase& c : cases)
        EXPECT_EQ(Ids(GetConflictingComponents(c.classID)), c.expected) << Object::ClassIDToString(c.classID);
}

TEST_F(ComponentRules, AllowedMoreThanOnceIsTheExactClassOnly)
{
    struct Case
    {
        int classID;
        bool expected;
    };
    const Case cases[] = {
        {kBoxColliderID, true},
        {kPolygonCollider2DID, true},
        {kAudioSourceID, true},
        {kHingeJointID, true},
        {kColliderID, false},               // base of an allowed class
        {kPolygonColliderBase2DID, false},  // base of an allowed class
        {kBoxColliderChildID, false},       // derived from an allowed class
        {kRigidbodyID, false},
        {kMeshFilterID, false},
        {Transform::kClassID, false},
        {kUnregisteredID, false},
        {-1, false},                        // what an unregistered name resolves to
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsComponentAllowedMoreThanOnce(c.classID), c.expected) << Object::ClassIDToString(c.classID);
}

TEST_F(ComponentRules, RulesNamingUnregisteredClassesAreSkippedUntilTheTablesAreRefilled)
{
    if (Object::ClassIDToClassRecord(kCameraID) != nullptr)
        GTEST_SKIP() << "Camera is already registered (a repeated run)";
    EXPECT_FALSE(AreComponentRequirementTablesFilled());

    // FlareLayer requires Camera, which is not registered: no entry at all.
    EXPECT_TRUE(GetRequiredComponents(kFlareLayerID).empty());
    EXPECT_TRUE(AreComponentRequirementTablesFilled());
    // No rule resolved to a class that does not exist (an unresolved name is -1).
    for (int classID = 0; classID < Object::kClassIDCount; ++classID)
    {
        for (int member : GetRequiredComponents(classID))
            EXPECT_NE(Object::ClassIDToClassRecord(member), nullptr) << classID << " requires " << member;
        for (int member : GetConflictingComponents(classID))
            EXPECT_NE(Object::ClassIDToClassRecord(member), nullptr) << classID << " conflicts with " << member;
    }

    RegisterThroughSetUpTable(kCameraID, &RegisterCamera);
    // The filled tables keep the registry as it was.
    EXPECT_TRUE(GetRequiredComponents(kFlareLayerID).empty());
    EXPECT_TRUE(GetRequiredComponents(kCameraID).empty());

    ClearComponentRequirementTables();
    EXPECT_FALSE(AreComponentRequirementTablesFilled());
    EXPECT_EQ(Ids(GetRequiredComponents(kFlareLayerID)), std::vector<int>({kCameraID}));
    EXPECT_EQ(Ids(GetRequiredComponents(kCameraID)), std::vector<int>({Transform::kClassID}));
}

TEST_F(ComponentRules, TablesLiveUnderTheResourceLabelAndQueriesWithoutThemAreReported)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Player", {kMeshFilterID});
    ASSERT_NE(gameObject, nullptr);
    MemoryManager& memory = GetMemoryManager();
    GetRequiredComponents(kMeshFilterID);
    const int64_t filledBlocks = memory.GetLabelStats(kMemResource).blocks;

    CreateComponentRequirementTables(); // a second create keeps the tables
    EXPECT_EQ(memory.GetLabelStats(kMemResource).blocks, filledBlocks);

    DestroyComponentRequirementTables();
    EXPECT_FALSE(ComponentRequirementTablesExist());
    // The holder and every map node and set node went with them.
    EXPECT_LT(memory.GetLabelStats(kMemResource).blocks, filledBlocks - 10);
    DestroyComponentRequirementTables(); // nothing left to free

    {
        CapturedReports reports;
        EXPECT_TRUE(GetRequiredComponents(kMeshFilterID).empty());
        EXPECT_TRUE(GetConflictingComponents(kMeshFilterID).empty());
        EXPECT_FALSE(IsComponentAllowedMoreThanOnce(kBoxColliderID));
        EXPECT_EQ(gameObject->FindComponentDerivedFromAnyOf(kSpriteRendererID), nullptr);
        EXPECT_TRUE(
            reports.Contains("GetRequiredComponents: the component rule tables do not exist; no rule applies."));
        EXPECT_TRUE(reports.Contains("IsComponentAllowedMoreThanOnce: the component rule tables do not exist"));
        EXPECT_EQ(reports.Console().size(), 4u);
    }

    CreateComponentRequirementTables();
    EXPECT_FALSE(AreComponentRequirementTablesFilled());
    EXPECT_EQ(gameObject->FindComponentDerivedFromAnyOf(kSpriteRendererID),
              gameObject->GetComponentExactClassID(kMeshFilterID));
    EXPECT_EQ(memory.GetLabelStats(kMemResource).blocks, filledBlocks);
    DestroyObjectChecked(gameObject);
}

TEST_F(ComponentRules, FindComponentDerivedFromAnyOfTakesComponentsInListOrder)
{
    // MeshRenderer has the lower id of SpriteRenderer's two conflicts, but MeshFilter comes first.
    GameObject* renderers = CreateGameObjectWithComponents("Renderers", {kMeshFilterID, kMeshRendererID});
    // PolygonCollider2D matches through its base Collider2D, ahead of the lower-id Rigidbody2D.
    GameObject* physics2D = CreateGameObjectWithComponents("Physics2D", {kPolygonCollider2DID, kRigidbody2DID});
    GameObject* box = CreateGameObjectWithComponents("Box", {kBoxColliderID});
    GameObject* empty = CreateGameObjectNoComponents("Empty");
    ASSERT_TRUE(renderers != nullptr && physics2D != nullptr && box != nullptr && empty != nullptr);
    ASSERT_EQ(renderers->GetComponentCount(), 3);
    ASSERT_EQ(physics2D->GetComponentCount(), 3);

    struct Case
    {
        GameObject* gameObject;
        int classID;
        Component* expected;
    };
    const Case cases[] = {
        {renderers, kSpriteRendererID, renderers->GetComponentExactClassID(kMeshFilterID)},
        {renderers, kMeshFilterID, nullptr},
        {physics2D, kHingeJointID, physics2D->GetComponentExactClassID(kPolygonCollider2DID)},
        {physics2D, kRigidbody2DID, nullptr},
        // Rigidbody2D conflicts with Collider; the BoxCollider derives from it.
        {box, kRigidbody2DID, box->GetComponentExactClassID(kBoxColliderID)},
        {box, kRigidbodyID, nullptr},
        // No conflict set: nothing, whatever the game object holds.
        {box, Transform::kClassID, nullptr},
        {box, kUnregisteredID, nullptr},
        {box, -1, nullptr},
        {empty, kSpriteRendererID, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.gameObject->FindComponentDerivedFromAnyOf(c.classID), c.expected)
            << c.gameObject->GetName() << " / " << Object::ClassIDToString(c.classID);
    for (GameObject* gameObject : {renderers, physics2D, box, empty})
        DestroyObjectChecked(gameObject);
}
