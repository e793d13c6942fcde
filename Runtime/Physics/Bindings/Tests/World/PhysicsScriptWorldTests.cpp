// Collision messages reach scripts: a script behaviour on a falling body gets "OnCollisionEnter",
// "OnCollisionStay" and "OnCollisionExit" in that order, each with a managed Collision seen from
// its own side (the floor's collider as the other party, the contact normal pointing up at it);
// one beside a character controller gets "OnControllerColliderHit" with a managed
// ControllerColliderHit.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Physics/Bindings/CollisionScriptModule.h"
#include "Runtime/Physics/Bindings/PhysicsBindings.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

namespace
{
// Plays short physics scenes with real script behaviours and compares the text trace the scripts
// leave with the expected one. EnsurePhysicsScriptWorld builds the world once for both tests:
// classes, managers, internal calls, the collision module and then the assemblies. Each test
// builds its objects, attaches a probe script, drives the physics and reads the trace through
// ReadTrace. This pointer is the link between them: it stays null when the assemblies fail to
// load, so each test asserts it before using it.
MonoManager* s_WorldManager = nullptr;

void EnsurePhysicsScriptWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the work, so a failed start is not tried again; later tests then stop at their
    // assertion on s_WorldManager.
    s_Done = true;
    StartTestWorld({.registerClasses = [] {
        RegisterScriptWorldClasses();
        Rigidbody::RegisterClassID();
        PhysicsManager::RegisterClassID();
        Collider::RegisterClassID();
        BoxCollider::RegisterClassID();
        SphereCollider::RegisterClassID();
        PhysicMaterial::RegisterClassID();
        CharacterController::RegisterClassID();
    },
                    .beforeClassInit = &RegisterMonoServices});
    RegisterMonoScriptingBridge();
    RegisterMonoBehaviourBridgeEntries();
    SetManagerInContext(ManagerContext::kTimeManager, static_cast<GameManager*>(Object::Produce(
                                                          TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
    SetManagerInContext(ManagerContext::kDelayedCallManager,
                        static_cast<GameManager*>(Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject,
                                                                  kCreationModeMainThread)));
    SetManagerInContext(ManagerContext::kResourceManager, static_cast<GameManager*>(Object::Produce(
                                                              ResourceManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
    // The physics manager is produced only after StartTestWorld has registered its class, and it
    // is in the context before it awakes.
    auto* physics = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    SetManagerInContext(ManagerContext::kPhysicsManager, physics);
    physics->AwakeAfterLoad(kAwakeMadeFromCode);
    // The internal calls and the collision module are in place before the MonoManager below loads
    // the assemblies whose scripts use them.
    AddInternalCallTable(GetPhysicsInternalCalls().calls, GetPhysicsInternalCalls().count);
    RegisterCollisionScriptModule();

    // Set before the manager awakes, because the assemblies below are given by bare file name.
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The test assembly comes last, after the engine assembly its scripts build on.
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", "OrvelPhysicsWorldTests.dll"});
    {
        // Lives only for this block, so it captures the reports made during loading and none from
        // the tests.
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    // A result of 0 means the assemblies loaded; any other leaves the pointer null.
    s_WorldManager = manager->GetLastReloadResult() == 0 ? manager : nullptr;
}

std::string ReadTrace()
{
    // Both tests read through CollisionProbe, although the second runs ControllerHitProbe, so the
    // two probes have to write to one trace.
    ScriptingClass* probe = s_WorldManager->GetMonoClass("CollisionProbe", "PhysicsWorldTests", "OrvelPhysicsWorldTests.dll");
    MonoMethod* read = mono_class_get_method_from_name(ToMonoClass(probe), "Read", 0);
    MonoObject* text = mono_runtime_invoke(read, nullptr, nullptr, nullptr);
    char* utf8 = mono_string_to_utf8(reinterpret_cast<MonoString*>(text));
    // Copied before mono_free, since the UTF-8 buffer belongs to the caller and must be released
    // with Mono's own function.
    std::string result = utf8;
    mono_free(utf8);
    return result;
}

TEST(PhysicsScriptWorldTest, AScriptGetsCollisionEnterStayAndExitInOrder)
{
    EnsurePhysicsScriptWorld();
    ASSERT_NE(s_WorldManager, nullptr) << "the test module did not load";
    ASSERT_NE(GetMainScene(), nullptr);
    PhysicsManager& physics = *GetPhysicsManagerPtr();

    GameObject* floor = CreateGameObjectWithComponentIDs("Floor", {Transform::kClassID, BoxCollider::kClassID});
    // With a height of 1 the floor's top is at y = 0.5, below the ball, which starts with its
    // centre at 1.5.
    static_cast<BoxCollider*>(floor->GetComponentExactClassID(BoxCollider::kClassID))->SetSize({20, 1, 20});
    GameObject* ball = CreateGameObjectWithComponentIDs("Ball", {Transform::kClassID, SphereCollider::kClassID, Rigidbody::kClassID});
    ball->GetTransformPtr()->SetPosition({0, 1.5f, 0});
    auto* script = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    script->SetClass(s_WorldManager->GetMonoClass("CollisionProbe", "PhysicsWorldTests", "OrvelPhysicsWorldTests.dll"), nullptr);
    // The script is attached before Activate, so it is already there when the object becomes
    // active and the first contact comes.
    ball->AddComponentInternal(script);
    ball->Activate();

    // Enough steps for the ball to fall, land and rest, which gives the enter and the stay.
    for (int i = 0; i < 40; ++i)
        physics.FixedUpdate();
    auto* body = static_cast<Rigidbody*>(ball->GetComponentExactClassID(Rigidbody::kClassID));
    // Moving the ball far above the floor ends the contact. Its velocity is cleared so that it
    // starts from rest there, and the two steps let the exit reach the script.
    body->SetPosition({0, 6, 0});
    body->SetVelocity({0, 0, 0});
    physics.FixedUpdate();
    physics.FixedUpdate();
    // The normal of 1.0 is seen from the ball: it points up, away from the floor.
    EXPECT_EQ(ReadTrace(), "enter True other True body False normal 1.0 this True, stay, exit");

    DestroyObjectChecked(ball);
    DestroyObjectChecked(floor);
}
TEST(PhysicsScriptWorldTest, AControllersScriptGetsAManagedControllerColliderHit)
{
    EnsurePhysicsScriptWorld();
    ASSERT_NE(s_WorldManager, nullptr) << "the test module did not load";
    GameObject* wall = CreateGameObjectWithComponentIDs("Wall", {Transform::kClassID, BoxCollider::kClassID});
    // The box is one unit wide, so its near face is at x = 1.5, in the way of a walker that starts
    // at 0 and moves 3 along x.
    wall->GetTransformPtr()->SetPosition({2, 0, 0});
    GameObject* walker = CreateGameObjectWithComponentIDs("Walker", {Transform::kClassID, CharacterController::kClassID});
    auto* script = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    script->SetClass(s_WorldManager->GetMonoClass("ControllerHitProbe", "PhysicsWorldTests", "OrvelPhysicsWorldTests.dll"), nullptr);
    walker->AddComponentInternal(script);
    walker->Activate();
    auto* controller = static_cast<CharacterController*>(walker->GetComponentExactClassID(CharacterController::kClassID));
    // The kit's controller has to exist once the object is active; Move depends on it.
    ASSERT_NE(controller->GetKitController(), nullptr);
    // Masked, because Move may report other sides in the same flags.
    EXPECT_EQ(controller->Move({3, 0, 0}) & CharacterController::kCollidedSides, CharacterController::kCollidedSides);
    // The normal of -1.0 points back at the walker, and the length of 3.0 is that of the requested
    // move, not of the shorter way to the wall.
    EXPECT_EQ(ReadTrace(), "hit Wall own True normal -1.0 length 3.0");
    DestroyObjectChecked(walker);
    DestroyObjectChecked(wall);
}
} // namespace
