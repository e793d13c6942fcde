// The component rule tables (required components, conflicts, classes allowed more than once) and
// the game-object query that finds a conflicting component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/Tests/RuleTestSupport.h"

namespace
{
using namespace rules_test;

void RegisterCamera()
{
    Object::RegisterClassInfo(kCameraID, Component::kClassID, "Camera", sizeof(RuleComponent<kCameraID>),
                              &ProduceObjectOfClass<RuleComponent<kCameraID>>, false);
}

std::vector<int> Ids(const ComponentClassSet& classes) { return std::vector<int>(classes.begin(), classes.end()); }

using ComponentRules = RuleTest;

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
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Player", {kMeshFilterID});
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
    GameObject* renderers = CreateGameObjectWithComponentIDs("Renderers", {kMeshFilterID, kMeshRendererID});
    // PolygonCollider2D matches through its base Collider2D, ahead of the lower-id Rigidbody2D.
    GameObject* physics2D = CreateGameObjectWithComponentIDs("Physics2D", {kPolygonCollider2DID, kRigidbody2DID});
    GameObject* box = CreateGameObjectWithComponentIDs("Box", {kBoxColliderID});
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
