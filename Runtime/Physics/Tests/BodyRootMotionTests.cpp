// The 3D bodies take the animator's root motion ("OnAnimatorMoveBuiltin") without a physics kit:
// the rigid body moves by the delta and turns to the rotation, the character controller (whose
// moves are the kit's, JointsAndShapesTests) only turns; both set handled, and a move already
// taken by another body is not applied twice.
#include <gtest/gtest.h>

#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
void EnsureBodyClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterClassCallbacks(Rigidbody::kClassID, &Rigidbody::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(CharacterController::kClassID, &CharacterController::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

class BodyRootMotionTest : public SceneTest
{
protected:
    void SetUp() override
    {
        EnsureBodyClassesRegistered();
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Rigidbody::InitializeClass();
        CharacterController::InitializeClass();
        InitializeMessageHandlers();
    }
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        SceneTest::TearDown();
    }
    GameObject& MakeBody(std::initializer_list<int> classes)
    {
        std::vector<int> ids = {Transform::kClassID};
        ids.insert(ids.end(), classes);
        GameObject* gameObject = CreateGameObjectNoComponents("Body");
        for (int id : ids)
            EXPECT_NE(AddComponent(*gameObject, id), nullptr) << id;
        gameObject->GetTransformPtr()->SetPosition({1.0f, 2.0f, 3.0f});
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    static AnimatorMovePayload Send(GameObject& gameObject, const AnimatorMovePayload& sent)
    {
        AnimatorMovePayload payload = sent;
        MessageData data;
        data.SetPointer(&payload, kMessageParameterRootMotion);
        gameObject.SendBuiltinMessage(kAnimatorMoveBuiltin, data);
        return payload;
    }

    std::vector<int> m_GameObjects;
};

const Quaternionf kQuarterTurnAboutY{0.0f, 0.70710678f, 0.0f, 0.70710678f};

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}
} // namespace

TEST_F(BodyRootMotionTest, EachBodyTakesTheMoveAndSetsHandled)
{
    for (int classID : {Rigidbody::kClassID, CharacterController::kClassID})
    {
        SCOPED_TRACE(classID);
        GameObject& body = MakeBody({classID});
        EXPECT_TRUE(body.WillHandleMessage(kAnimatorMoveBuiltin));
        // Gravity weight 0: the clip's own vertical motion (no time manager here, so no fall).
        const AnimatorMovePayload taken = Send(body, {{0.5f, -0.25f, 2.0f}, kQuarterTurnAboutY, 0.0f, false});
        EXPECT_TRUE(taken.m_Handled);
        Transform& transform = *body.GetTransformPtr();
        // Without a kit controller the capsule does not move.
        ExpectNear(transform.GetPosition(), classID == Rigidbody::kClassID ? Vector3f(1.5f, 1.75f, 5.0f) : Vector3f(1.0f, 2.0f, 3.0f));
        const Quaternionf rotation = transform.GetRotation();
        EXPECT_NEAR(rotation.y, kQuarterTurnAboutY.y, 1e-5f);
        EXPECT_NEAR(rotation.w, kQuarterTurnAboutY.w, 1e-5f);
    }
    // A game object without a body leaves the move to the animator.
    GameObject& plain = MakeBody({});
    EXPECT_FALSE(Send(plain, {{1.0f, 0.0f, 0.0f}, Quaternionf::identity(), 0.0f, false}).m_Handled);
    ExpectNear(plain.GetTransformPtr()->GetPosition(), {1.0f, 2.0f, 3.0f});
}

TEST_F(BodyRootMotionTest, AMoveAlreadyTakenIsNotAppliedTwice)
{
    // Both bodies on one game object: the first in the list takes the move, the second sees it handled.
    GameObject& body = MakeBody({Rigidbody::kClassID, CharacterController::kClassID});
    const AnimatorMovePayload taken = Send(body, {{0.0f, 1.0f, 0.0f}, Quaternionf::identity(), 0.0f, false});
    EXPECT_TRUE(taken.m_Handled);
    ExpectNear(body.GetTransformPtr()->GetPosition(), {1.0f, 3.0f, 3.0f});
}
