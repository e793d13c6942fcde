// The 2D rigid body takes the animator's root motion in its plane: x and y of the delta, the turn
// about z of the rotation, handled set; a move already taken is not applied twice.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Runs the body with Rigidbody2D and the scene classes only, sending it the animator's message and
// reading the result from the Transform, with no physics step in between.
class Rigidbody2DRootMotionTest : public SceneTest
{
protected:
    void SetUp() override
    {
        // Class registration is global to the process, so it is done for the first test only. The
        // cleanup call that follows it ends the global initialisation, and each SetUp then
        // initialises the classes it needs itself.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterClassCallbacks(Rigidbody2D::kClassID, &Rigidbody2D::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
        // Counted after the one-time class set-up and before any test object exists, so objects
        // left by that set-up belong to the baseline.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Rigidbody2D::InitializeClass();
        InitializeMessageHandlers();
    }
    void TearDown() override
    {
        // The body is looked up by id, not kept as a pointer, so a test that made none or already
        // destroyed it is skipped. It goes before the base class tears down.
        if (Object* object = Object::IDToPointer(m_Body))
            DestroyObjectChecked(object);
        SceneTest::TearDown();
    }
    GameObject& MakeBody()
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Body2D", {Transform::kClassID, Rigidbody2D::kClassID});
        // A start away from the origin tells adding the delta apart from assigning it.
        gameObject->GetTransformPtr()->SetPosition({1.0f, 2.0f, 3.0f});
        m_Body = gameObject->GetInstanceID();
        return *gameObject;
    }
    int m_Body = 0;
};

// The axis must have unit length, or the result is no unit quaternion. A quarter turn about z
// gives (0, 0, 0.7071, 0.7071).
Quaternionf AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}
} // namespace

TEST_F(Rigidbody2DRootMotionTest, TheBodyMovesInItsPlaneAndTurnsAboutZ)
{
    GameObject& body = MakeBody();
    // A quarter turn about z after a tilt about x: only the turn about z is kept.
    const Quaternionf tilted = AxisAngle(0.0f, 0.0f, 1.0f, 1.5707963f) * AxisAngle(1.0f, 0.0f, 0.0f, 0.4f);
    AnimatorMovePayload payload{{0.5f, -1.0f, 7.0f}, tilted, 1.0f, false};
    MessageData data;
    data.SetPointer(&payload, kMessageParameterRootMotion);
    body.SendBuiltinMessage(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(payload.m_Handled);
    const Vector3f position = body.GetTransformPtr()->GetPosition();
    EXPECT_NEAR(position.x, 1.5f, 1e-5f);
    EXPECT_NEAR(position.y, 1.0f, 1e-5f);
    EXPECT_NEAR(position.z, 3.0f, 1e-5f) << "the plane's depth stays";
    const Quaternionf rotation = body.GetTransformPtr()->GetRotation();
    EXPECT_NEAR(rotation.x, 0.0f, 1e-5f);
    EXPECT_NEAR(rotation.y, 0.0f, 1e-5f);
    // Dropping x and y alone would leave z at 0.7071 * cos(0.2) = 0.693, so the rest must be
    // normalised again. The absolute value is compared because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(rotation.z), 0.70710678f, 1e-5f);
    EXPECT_NEAR(std::fabs(rotation.w), 0.70710678f, 1e-5f);

    // Already handled by another body: nothing moves.
    AnimatorMovePayload taken{{5.0f, 5.0f, 0.0f}, Quaternionf::identity(), 0.0f, true};
    data.SetPointer(&taken, kMessageParameterRootMotion);
    body.SendBuiltinMessage(kAnimatorMoveBuiltin, data);
    EXPECT_NEAR(body.GetTransformPtr()->GetPosition().x, 1.5f, 1e-5f);
}

TEST(Rigidbody2DRotationTest, AHalfTurnInThePlaneHasNoTurnAboutZ)
{
    // Here z is 0 and w is only a rounding remainder near 0. Normalising that pair would turn
    // noise into a rotation, so a vanishing length must give the identity.
    EXPECT_EQ(RotationAboutZ(AxisAngle(1.0f, 0.0f, 0.0f, 3.14159265f)), Quaternionf::identity());
    const Quaternionf z = RotationAboutZ(AxisAngle(0.0f, 0.0f, 1.0f, 0.6f) * 2.0f);
    EXPECT_NEAR(z.z * z.z + z.w * z.w, 1.0f, 1e-6f) << "normalised";
}
