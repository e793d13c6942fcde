// Rect transforms: layout in the parent's rectangle, the Transform on the pivot, the re-layout of
// descendants, the messages, sprite fitting and re-parenting that keeps the world rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/UI/RectTransform.h"
#include "Runtime/UI/UIRegistration.h"

namespace
{
using UI::RectTransform;
using UI::RegisterUIServices;
using UI::UnregisterUIServices;

class RectTransformTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Transform::RegisterClassID();
        RectTransform::RegisterClassID();
        Sprite::RegisterClassID();
        SpriteRenderer::RegisterClassID();
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
        ClearComponentRequirementTables();
    }
    void SetUp() override
    {
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        RegisterUIServices();
        InitializeMessageHandlers();
    }
    void TearDown() override
    {
        for (GameObject* g : m_Made)
            DestroyGameObjectHierarchy(*g);
        UnregisterUIServices();
        GameObject::CleanupClass();
    }
    RectTransform& Make(const char* name, RectTransform* parent = nullptr)
    {
        GameObject* g = CreateGameObjectWithComponents(name, {"Transform", "RectTransform"});
        if (parent == nullptr)
            m_Made.push_back(g);
        else
            g->GetTransformPtr()->SetParent(parent->GetGameObjectPtr()->GetTransformPtr());
        auto& rect = *static_cast<RectTransform*>(g->GetComponentDerivedFrom(kRectTransformClassID));
        rect.Update();
        return rect;
    }
    static Vector3f Local(RectTransform& r) { return r.GetGameObjectPtr()->GetTransformPtr()->GetLocalPosition(); }
    std::vector<GameObject*> m_Made;
};

void ExpectRect(const Rectf& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

TEST_F(RectTransformTest, AnchorsPivotAndSizeLayTheRectOutInTheParent)
{
    RectTransform& root = Make("Root");
    // The defaults without a parent rect: 100 x 100 about the pivot at the origin.
    ExpectRect(root.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
    EXPECT_EQ(Local(root), Vector3f(0.0f, 0.0f, 0.0f));

    // Stretched over the parent (0, 0)-(1, 1): the parent's own size.
    RectTransform& fill = Make("Fill", &root);
    fill.SetAnchorMin(Vector2f(0.0f, 0.0f));
    fill.SetAnchorMax(Vector2f(1.0f, 1.0f));
    fill.SetSizeDelta(Vector2f(0.0f, 0.0f));
    ExpectRect(fill.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
    RectTransform& inner = Make("Inner", &fill);
    inner.SetAnchorMin(Vector2f(0.0f, 0.0f));
    inner.SetAnchorMax(Vector2f(1.0f, 1.0f));
    inner.SetSizeDelta(Vector2f(-10.0f, -10.0f));
    // A corner anchor with its own size and pivot (0, 0): the Transform moves onto the corner.
    RectTransform& corner = Make("Corner", &root);
    corner.SetAnchorMin(Vector2f(1.0f, 1.0f));
    corner.SetAnchorMax(Vector2f(1.0f, 1.0f));
    corner.SetSizeDelta(Vector2f(20.0f, 10.0f));
    corner.SetPivot(Vector2f(0.0f, 0.0f));
    ExpectRect(corner.GetRect(), 0.0f, 0.0f, 20.0f, 10.0f);
    EXPECT_EQ(Local(corner), Vector3f(50.0f, 50.0f, 0.0f));

    // A 200 x 100 parent re-lays the stretched child (200 x 100); the corner child's size does
    // not change, only its place.
    root.SetSizeDelta(Vector2f(200.0f, 100.0f));
    ExpectRect(fill.GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);
    ExpectRect(inner.GetRect(), -95.0f, -45.0f, 190.0f, 90.0f);
    ExpectRect(corner.GetRect(), 0.0f, 0.0f, 20.0f, 10.0f);
    EXPECT_EQ(Local(corner), Vector3f(100.0f, 50.0f, 0.0f));
}

TEST_F(RectTransformTest, ALocalPositionWithANaNDepthIsRewrittenEveryTime)
{
    RectTransform& root = Make("Root");
    Transform& t = *root.GetGameObjectPtr()->GetTransformPtr();
    t.SetLocalPosition(Vector3f(0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(root.UpdateRect() & RectTransform::kLocalPositionChanged, RectTransform::kLocalPositionChanged);
    EXPECT_EQ(root.UpdateRect() & RectTransform::kLocalPositionChanged, RectTransform::kLocalPositionChanged);
    t.SetLocalPosition(Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(root.UpdateRect(), 0);
}

TEST_F(RectTransformTest, ReparentingKeepsTheWorldRect)
{
    RectTransform& a = Make("A");
    a.SetSizeDelta(Vector2f(400.0f, 200.0f));
    RectTransform& b = Make("B");
    b.SetSizeDelta(Vector2f(300.0f, 300.0f));
    RectTransform& child = Make("Child", &a);
    child.SetAnchorMin(Vector2f(0.0f, 0.0f));
    child.SetAnchorMax(Vector2f(1.0f, 1.0f));
    child.SetSizeDelta(Vector2f(-100.0f, -100.0f));
    child.SetPosition(Vector2f(10.0f, 5.0f));
    Transform& ct = *child.GetGameObjectPtr()->GetTransformPtr();
    const Vector3f world = ct.GetPosition();
    const Rectf before = child.GetRect();
    ct.SetParent(b.GetGameObjectPtr()->GetTransformPtr());
    const Rectf after = child.GetRect();
    EXPECT_FLOAT_EQ(after.width, before.width);
    EXPECT_FLOAT_EQ(after.height, before.height);
    EXPECT_NEAR(ct.GetPosition().x, world.x, 1e-3f);
    EXPECT_NEAR(ct.GetPosition().y, world.y, 1e-3f);
}
TEST_F(RectTransformTest, FittedToASpriteTheRectTakesTheSpritesSizeAndPivot)
{
    GameObject* g = CreateGameObjectWithComponents("Sprite", {"Transform", "RectTransform", "SpriteRenderer"});
    m_Made.push_back(g);
    auto& rect = *static_cast<RectTransform*>(g->GetComponentDerivedFrom(kRectTransformClassID));
    auto& renderer = *static_cast<SpriteRenderer*>(g->GetComponentDerivedFrom(kSpriteRendererClassID));
    // No sprite: one unit square.
    rect.ResetFittedToObject();
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(1.0f, 1.0f));
    // 64 x 32 pixels at 32 a unit, offset (16, 8) pixels: 2 x 1 units, the box moved left and down
    // by half a unit and a quarter, so the sprite's origin lies three quarters across and up.
    auto* sprite = static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    sprite->SetRect(Rectf(0.0f, 0.0f, 64.0f, 32.0f));
    sprite->SetPixelsToUnits(32.0f);
    sprite->SetOffset(Vector2f(16.0f, 8.0f));
    renderer.SetSprite(PPtr<Sprite>(sprite));
    rect.ResetFittedToObject();
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(2.0f, 1.0f));
    EXPECT_FLOAT_EQ(rect.GetPivot().x, 0.75f);
    EXPECT_FLOAT_EQ(rect.GetPivot().y, 0.75f);
    // An empty sprite: size 0, the pivot left as it was (no division by zero).
    sprite->SetRect(Rectf(0.0f, 0.0f, 0.0f, 32.0f));
    rect.ResetFittedToObject();
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(0.0f, 1.0f));
    EXPECT_FLOAT_EQ(rect.GetPivot().x, 0.75f);
    renderer.SetSprite(PPtr<Sprite>());
    Object::DestroySingleObject(sprite);
}
} // namespace
