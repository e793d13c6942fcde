// The terrain collider in the physics world: a ball falls onto the height field and rests at the
// terrain's height (also after the terrain moves, without its rotation), tree capsules stand only
// for prototypes with a capsule collider, and without terrain data or a terrain module there is no
// shape.
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"

namespace
{
class TerrainColliderTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterClassCallbacks(TerrainData::kClassID, &TerrainData::RegisterClass, nullptr, nullptr, nullptr);
            RegisterClassCallbacks(TerrainCollider::kClassID, &TerrainCollider::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
        PhysicsWorldTest::SetUp();
        StartTerrainModule();
    }
    void TearDown() override
    {
        PhysicsWorldTest::TearDown();
        StopTerrainModule();
    }

    // 17 x 17 samples, 1 m apart: a plane rising 0.25 m per metre along +X (heights up to 4 m).
    TerrainData& NewSlope()
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        std::vector<int16_t> heights(17 * 17);
        for (int x = 0; x < 17; ++x)
            for (int z = 0; z < 17; ++z)
                heights[size_t(x) * 17 + size_t(z)] = int16_t(x * 32766 / 16);
        data->GetHeightmap().SetHeights(0, Vector3f(1, 4, 1), heights);
        m_Assets.push_back(data->GetInstanceID());
        return *data;
    }

    TerrainCollider& NewTerrain(TerrainData* data, const Vector3f& position)
    {
        GameObject& object = Make("Terrain", position, {TerrainCollider::kClassID});
        auto& collider = Get<TerrainCollider>(object);
        collider.SetTerrainData(data);
        return collider;
    }
};

TEST_F(TerrainColliderTest, BallRestsOnTheHeightFieldWhereverTheTerrainStands)
{
    TerrainData& data = NewSlope();
    TerrainCollider& collider = NewTerrain(&data, Vector3f(10, -2, 5));
    ASSERT_NE(collider.GetShape(), nullptr);
    // The field starts at the terrain's position: its first sample there, its last 16 m on.
    ExpectWorldNear(collider.GetBounds().m_Center, Vector3f(18, 0, 13), 0.05f);
    // Rotating the terrain's object turns nothing: the height field stays axis-aligned.
    collider.GetGameObjectPtr()->GetTransformPtr()->SetRotation(Quaternionf(0.0f, 0.7071f, 0.0f, 0.7071f));

    GameObject& ball = Make("Ball", Vector3f(14, 3, 13), {Rigidbody::kClassID, SphereCollider::kClassID});
    Get<SphereCollider>(ball).SetRadius(0.25f);
    // Frozen along x and z, so that it settles instead of rolling down the slope.
    Get<Rigidbody>(ball).SetConstraints(2 | 8 | 16 | 32 | 64);
    Steps(150);
    float ground = 0;
    ASSERT_TRUE(GetTerrainManager()->SampleHeight(&data, Vector3f(10, -2, 5), Vector3f(14, 0, 13), ground));
    EXPECT_NEAR(ground, -2 + 1.0f, 1e-3f);
    // The slope's normal leans: the sphere touches it a little above its own centre's foot.
    const float lift = 0.25f / std::cos(std::atan(0.25f));
    EXPECT_NEAR(ball.GetTransformPtr()->GetPosition().y, ground + lift, 0.03f);

    // Moved 3 m up, the shape follows.
    collider.GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(10, 1, 5));
    Get<Rigidbody>(ball).WakeUp();
    ball.GetTransformPtr()->SetPosition(Vector3f(14, 5, 13));
    Steps(150);
    EXPECT_NEAR(ball.GetTransformPtr()->GetPosition().y, 1 + 1.0f + lift, 0.03f);
}

TEST_F(TerrainColliderTest, TreeCapsulesStandForPrototypesWithCapsules)
{
    TerrainData& data = NewSlope();
    GameObject& tree = Make("Tree", Vector3f(0, -50, 0), {CapsuleCollider::kClassID});
    Get<CapsuleCollider>(tree).SetRadius(0.5f);
    Get<CapsuleCollider>(tree).SetHeight(4.0f);
    GameObject& bush = Make("Bush", Vector3f(0, -60, 0), {});
    TreeDatabase& trees = data.GetTreeDatabase();
    trees.prototypes.resize(2);
    trees.prototypes[0].prefab = PPtr<GameObject>(&tree);
    trees.prototypes[1].prefab = PPtr<GameObject>(&bush);
    trees.instances = {TreeInstance{Vector3f(0.5f, 0.5f, 0.5f), 2, 1, {}, {}, 0},
                       TreeInstance{Vector3f(0.25f, 0, 0.25f), 0, 1, {}, {}, 0},
                       TreeInstance{Vector3f(0.5f, 0, 0.5f), 1, 1, {}, {}, 1},   // no capsule
                       TreeInstance{Vector3f(0.5f, 0, 0.5f), 1, 1, {}, {}, 7}};  // no such prototype
    TerrainCollider& collider = NewTerrain(&data, Vector3f(0, 0, 0));
    ASSERT_EQ(collider.GetTreeShapes().size(), 2u);
    const PhysicsPose pose = collider.GetTreeShapes()[0]->GetActor().GetGlobalPose();
    EXPECT_NEAR(pose.position.x, 8.0f, 1e-4f);
    EXPECT_NEAR(pose.position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(collider.GetTreeShapes()[0]->GetRadius(), 1.0f, 1e-5f);
    EXPECT_NEAR(collider.GetTreeShapes()[1]->GetRadius(), 1e-5f, 1e-9f) << "width scale 0";
    EXPECT_NEAR(collider.GetTreeShapes()[1]->GetHeight(), 4.0f, 1e-4f);

    collider.SetCreateTreeColliders(false);
    collider.ReCreate();
    EXPECT_TRUE(collider.GetTreeShapes().empty());
    EXPECT_NE(collider.GetShape(), nullptr);
}

TEST_F(TerrainColliderTest, NoShapeWithoutDataOrTerrainModule)
{
    TerrainCollider& empty = NewTerrain(nullptr, Vector3f(0, 0, 0));
    EXPECT_EQ(empty.GetShape(), nullptr);
    TerrainData& data = NewSlope();
    StopTerrainModule();
    TerrainCollider& alone = NewTerrain(&data, Vector3f(0, 0, 0));
    EXPECT_EQ(alone.GetShape(), nullptr) << "no terrain module: the scene loads, nothing collides";
    StartTerrainModule();
    alone.SetTerrainData(&data);
    EXPECT_NE(alone.GetShape(), nullptr);
    // Changed heights re-make the shape through the heightmap's collider list: the flattened
    // field's bounds lose the slope's 4 m.
    EXPECT_NEAR(alone.GetBounds().m_Extent.y, 2.0f, 0.05f);
    data.GetHeightmap().SetHeights(0, Vector3f(1, 4, 1), std::vector<int16_t>(17 * 17, 0));
    data.GetHeightmap().UpdatePhysics();
    ASSERT_NE(alone.GetShape(), nullptr);
    EXPECT_LT(alone.GetBounds().m_Extent.y, 0.1f);
}
} // namespace
