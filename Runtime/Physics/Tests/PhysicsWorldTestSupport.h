/*
 * Each test runs between SetUp, which registers classes and message handlers before it starts the
 * physics, and TearDown, which destroys the test's objects while the manager is still alive, stops
 * the physics and checks that no object is left over. A test builds its scene with Make and drives
 * the simulation by hand with Steps. Messages dispatched during a step reach RecordContactMessage,
 * which appends their names to the receiving ContactRecorder, so a test can compare the whole
 * order of events with one expected list.
 */
#pragma once
// The world the 3D physics tests share: the physics classes registered once per program, a fresh
// manager and kit per test, game objects made with components, a recorder component that logs
// the collision, trigger, joint-break and controller-hit messages its game object receives, and
// a floor.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/ClothRenderer.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Physics/SkinnedCloth.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/RaycastCollider.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/IRaycast.h"

// A component that records the collision and trigger messages its game object receives.
constexpr int kContactRecorderClassID = 234;
class ContactRecorder : public Component
{
public:
    static constexpr int kClassID = kContactRecorderClassID;
    static constexpr const char* kClassName = "ContactRecorder";
    ContactRecorder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    // As a script with OnCollisionStay would: its game object's actor reports every event.
    uint32_t GetSupportedMessages() override { return 1 | 2; }
    // Naming Component as the base class puts the recorder in the hierarchy that Get searches with
    // IsDerivedFrom. ProduceObjectOfClass is the factory that lets AddComponent make one from its
    // id alone.
    static void RegisterClass()
    {
        Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(ContactRecorder),
                                  &ProduceObjectOfClass<ContactRecorder>, false);
    }
    // Message names in order of arrival, with consecutive repeats of the same Stay folded into
    // one. A joint break carries its force too, as in "OnJointBreak 2.5".
    std::vector<std::string> events;
    // One copy for each controller-hit message, so a test can read the record after the dispatch
    // has ended.
    std::vector<ControllerColliderHitRecord> hits;
    // Makes the handler try to destroy its own game object from inside OnCollisionEnter, to
    // exercise the refusal.
    bool destroyOnEnter = false;
};

// One handler serves all the messages SetUp registers and tells them apart by the parameter's
// class id, since the payload may only be read as the type that id stands for. The receiver is
// cast without a check because SetUp registers this function for the recorder's class id alone.
inline void RecordContactMessage(Object* receiver, int messageIndex, MessageData& data)
{
    auto& recorder = *static_cast<ContactRecorder*>(receiver);
    std::string name = GetMessageHandlerRegistry()->MessageIDToName(messageIndex);
    if (data.m_ParameterClassID == kMessageParameterCollision)
    {
        const ContactRecord& record = *data.GetPointer<ContactRecord>();
        // Only a record flagged as a touch start has to carry contact points; a record without
        // that flag may come with none.
        EXPECT_FALSE(record.points.empty() && (record.events & ContactRecord::kTouchStart) != 0) << "a start has points";
    }
    if (data.m_ParameterClassID == kMessageParameterControllerColliderHit)
        recorder.hits.push_back(*data.GetPointer<ControllerColliderHitRecord>());
    // std::to_string writes six decimals, so three characters keep one digit, the point and one
    // decimal: 2.5 becomes "2.500000" and then "2.5". A force of 10.5 would be cut to "10.", so
    // tests should use forces below 10.
    if (data.m_ParameterClassID == kMessageParameterFloat)
        name += " " + std::to_string(data.GetFloat()).substr(0, 3);
    // Collapse repeated stays to one entry: the order is what counts.
    if (recorder.events.empty() || recorder.events.back() != name || name.find("Stay") == std::string::npos)
        recorder.events.push_back(name);
    // Comes after the name is logged, so the Enter entry is in the list whatever becomes of the
    // request.
    if (recorder.destroyOnEnter && name == "OnCollisionEnter")
        DestroyObjectChecked(recorder.GetGameObjectPtr()); // refused while messages are dispatched
}

// Called by every SetUp, but only the first call does any work. The scene classes go in ahead of
// the physics classes.
inline void EnsurePhysicsClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the registrations start, so a nested call would return at once instead of
    // registering everything twice.
    s_Done = true;
    EnsureSceneClassesRegistered();
    RegisterClassCallbacks(Rigidbody::kClassID, &Rigidbody::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PhysicsManager::kClassID, &PhysicsManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PhysicMaterial::kClassID, &PhysicMaterial::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(BoxCollider::kClassID, &BoxCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SphereCollider::kClassID, &SphereCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(CapsuleCollider::kClassID, &CapsuleCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kContactRecorderClassID, &ContactRecorder::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MeshCollider::kClassID, &MeshCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(CharacterController::kClassID, &CharacterController::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(RaycastCollider::kClassID, &RaycastCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(WheelCollider::kClassID, &WheelCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ConstantForce::kClassID, &ConstantForce::RegisterClass, nullptr, nullptr, nullptr);
    // The joint classes differ only in id and RegisterClass function, so the function is picked by
    // id. An id added to this list without its own branch would silently get ConfigurableJoint's
    // function.
    for (int id : {HingeJoint::kClassID, FixedJoint::kClassID, SpringJoint::kClassID, CharacterJoint::kClassID, ConfigurableJoint::kClassID})
        RegisterClassCallbacks(id,
                               id == HingeJoint::kClassID        ? &HingeJoint::RegisterClass
                               : id == FixedJoint::kClassID      ? &FixedJoint::RegisterClass
                               : id == SpringJoint::kClassID     ? &SpringJoint::RegisterClass
                               : id == CharacterJoint::kClassID  ? &CharacterJoint::RegisterClass
                                                                 : &ConfigurableJoint::RegisterClass,
                               nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Orvel::Cloth::kClassID, &Orvel::Cloth::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Orvel::InteractiveCloth::kClassID, &Orvel::InteractiveCloth::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClothRenderer::kClassID, &ClothRenderer::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Orvel::SkinnedCloth::kClassID, &Orvel::SkinnedCloth::RegisterClass, nullptr, nullptr, nullptr);
    // Has to follow the whole block of registrations: a class registered after this call would
    // miss it.
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// A kit factory that yields no kit. Installed through SetPhysicsKitFactoryForTests before
// StartPhysics, it gives a world without physics.
inline std::unique_ptr<PhysicsSDK> NoPhysicsKit() { return nullptr; }

// The tolerance is an absolute bound on each axis, not a distance between the points. A NaN on an
// axis fails the check, because a comparison with NaN is false.
inline void ExpectWorldNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// GoogleTest builds a new fixture for each test, so the id lists start empty. The message
// registry, the kit and the manager context are global to the program, which is why SetUp and
// TearDown have to bring them up and down in pairs.
class PhysicsWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClassesRegistered();
        // Taken before the manager or any test object is produced, so all of them must be gone
        // again for the final count to match.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        // The registry has to exist before handlers are registered in it, and
        // InitializeMessageHandlers comes after the last registration.
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Rigidbody::InitializeClass();
        Collider::InitializeClass();
        MeshCollider::InitializeClass();
        CharacterController::InitializeClass();
        Behaviour::InitializeClass();
        // Each message is registered with its own parameter class id, the same id the handler
        // later uses to choose how to read the payload.
        for (const MessageIdentifier* message : {&kEnterCollision, &kStayCollision, &kExitCollision, &kEnterTrigger, &kStayTrigger,
                                                 &kExitTrigger, &kJointBreak, &kControllerColliderHit})
            RegisterMessageHandler(kContactRecorderClassID, *message, &RecordContactMessage, message->m_ParameterClassID);
        InitializeMessageHandlers();
        StartPhysics();
    }
    // Kept apart from SetUp so that a test can stop the physics and start it again with another
    // kit factory. The kit comes up before the manager is produced, and the manager is in the
    // context before it is awakened.
    void StartPhysics()
    {
        InitializePhysics();
        m_Manager = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // No stored data is read into this manager, so Reset is what gives it its settings.
        m_Manager->Reset();
        SetManagerInContext(ManagerContext::kPhysicsManager, m_Manager);
        m_Manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    // Undoes StartPhysics backwards: the context lets go of the manager before it is destroyed, so
    // no lookup there can return a dead one, and the kit is shut down last.
    void StopPhysics()
    {
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        Object::DestroySingleObject(m_Manager);
        m_Manager = nullptr;
        CleanupPhysics();
    }
    void TearDown() override
    {
        // Children before parents: a parent's destruction takes its children with it.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object);
        // Assets go after the game objects because a component may still refer to one, as a
        // collider does to its material.
        for (int id : m_Assets)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        StopPhysics();
        // Drops a factory the test may have installed, so that it does not carry over into the
        // next test.
        SetPhysicsKitFactoryForTests(nullptr);
        Behaviour::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // The object is active and in place before the listed components are added, in list order. The
    // position is a world position set after the parent, so a child placed at x 1 under a parent
    // at x 0 gets a local x of 1.
    GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<int> classes, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectNoComponents(name);
        EXPECT_NE(AddComponent(*gameObject, Transform::kClassID), nullptr);
        gameObject->Activate();
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent);
        gameObject->GetTransformPtr()->SetPosition(position);
        for (int id : classes)
            EXPECT_NE(AddComponent(*gameObject, id), nullptr) << id;
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    // Returns the first component, in component order, whose class is T or derives from it, so a
    // second one of the same kind cannot be reached this way.
    template <class T>
    static T& Get(GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (IsDerivedFrom(gameObject.GetComponentAtIndex(i)->GetClassID(), T::kClassID))
                return *static_cast<T*>(gameObject.GetComponentAtIndex(i));
        ADD_FAILURE() << "no " << T::kClassName;
        return *static_cast<T*>(nullptr);
    }
    // The floor: a static box 20 x 1 x 20 whose top is at y 0.5.
    GameObject& MakeFloor()
    {
        GameObject& floor = Make("Floor", {0, 0, 0}, {BoxCollider::kClassID});
        Get<BoxCollider>(floor).SetSize({20, 1, 20});
        return floor;
    }
    // Fixed steps as the player loop runs them: the fixed-update behaviours, then the physics.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            GetFixedBehaviourManager().Update();
            m_Manager->FixedUpdate();
        }
    }

    // Made by StartPhysics and destroyed by StopPhysics; null in between.
    PhysicsManager* m_Manager = nullptr;
    // Instance ids in order of creation, which TearDown walks backwards. Ids are kept instead of
    // pointers so that an object the test has already destroyed is looked up as null and skipped.
    std::vector<int> m_GameObjects;
    // Ids of produced objects that are not game objects, such as materials. Nothing fills this
    // list automatically: a test adds the id itself or the final object count fails.
    std::vector<int> m_Assets;
    int m_ObjectCountAtStart = 0;
};
