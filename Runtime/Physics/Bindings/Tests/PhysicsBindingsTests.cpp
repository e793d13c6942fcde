// The managed physics classes: every entry of the table names an internal call of the engine
// module; ray casts answer from the physics world (a zero direction casts nothing: a cleared
// collider, an empty array), hit records reach scripts with collider wrappers in place of native
// colliders, and the bodies and colliders answer through their wrappers.
#include "Runtime/Physics/Bindings/PhysicsBindings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Bindings/Collision2DScripting.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Collider2DShapes.h"
#include "Runtime/Physics2D/Contacts2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

namespace
{
// Runs the managed physics classes against a live physics world and compares what scripts receive
// with the native objects. The fixture registers the classes, makes the physics manager if there
// is none, adds the internal calls and loads the engine module; Make then builds active game
// objects with bound wrappers, and CallOk invokes managed methods on them. The physics manager,
// its gravity and the SDK parameters outlive a test, so a test that changes them puts the old
// value back. The 2D tests start and stop their own world and destroy their objects before it
// stops.
struct ScriptHit
{
    // The order and sizes must match the managed struct: 6 + 1 + 1 + 2 = 10 words, 40 bytes, so
    // the pointer below lands at byte 40 with no padding, also where pointers take 8 bytes.
    Vector3f point, normal;
    uint32_t faceID;
    float distance;
    Vector2f uv;
    // Compared by identity with Wrapper(); a native collider left here unconverted would fail that
    // comparison.
    MonoObject* collider;
};

class PhysicsScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs again for each test in the same process, so this has to accept classes an
        // earlier test registered. PhysicsManager must be in the list because it is produced from
        // its class ID below.
        RegisterMissingClassIDs({{GameObject::kClassID, &GameObject::RegisterClassID}, {Component::kClassID, &Component::RegisterClassID},
                                 {Transform::kClassID, &Transform::RegisterClassID}, {Behaviour::kClassID, &Behaviour::RegisterClassID},
                                 {Collider::kClassID, &Collider::RegisterClassID}, {BoxCollider::kClassID, &BoxCollider::RegisterClassID},
                                 {CapsuleCollider::kClassID, &CapsuleCollider::RegisterClassID},
                                 {Rigidbody::kClassID, &Rigidbody::RegisterClassID}, {Rigidbody2D::kClassID, &Rigidbody2D::RegisterClassID},
                                 {Collider2D::kClassID, &Collider2D::RegisterClassID},
                                 {BoxCollider2D::kClassID, &BoxCollider2D::RegisterClassID},
                                 {PhysicsManager::kClassID, &PhysicsManager::RegisterClassID}});
        // The physics world, made once for the program: the kit, its scenes and the manager.
        if (GetPhysicsManagerPtr() == nullptr)
        {
            // The kit comes first, then the manager is produced, put in the context and awakened.
            // Later tests find the manager and skip the block, so no test may destroy it.
            InitializePhysics();
            auto* manager = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            SetManagerInContext(ManagerContext::kPhysicsManager, manager);
            manager->AwakeAfterLoad(kAwakeMadeFromCode);
        }
        // The active game object lists (a collider's bounds ask whether it is active), made once for
        // the program.
        if (GetActiveGameObjectLists().m_Tagged == nullptr)
            GameObject::InitializeClass();
        // The calls are added before the engine module loads, the order the shell keeps too, so
        // they are known by the time a managed method first needs one.
        AddInternalCallTable(GetPhysicsInternalCalls().calls, GetPhysicsInternalCalls().count);
        m_Engine = LoadEngineModuleForTests();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use m_Engine
        // without checking it. TearDown still runs, then with an empty list.
        ASSERT_NE(m_Engine, nullptr);
    }
    // A test that destroys its objects itself has to clear m_GameObjects afterwards, or they would
    // be destroyed a second time here.
    void TearDown() override
    {
        // Children first (they were made after their parents): destroying a parent destroys its
        // children with it, which would leave their entries here dangling.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyObjectChecked(*it);
    }
    // Null when the module has no class of that name; Make relies on this to choose a base class
    // instead.
    MonoClass* Class(const char* name) { return mono_class_from_name(static_cast<MonoImage*>(m_Engine), "OrvelEngine", name); }
    // An active game object with the components; its components get bound wrappers (the test
    // program has no class table), so the calls find them.
    GameObject* Make(const char* name, std::initializer_list<int> classIDs, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, classIDs, false);
        // The parent is set before Activate, so the object is already in its place in the
        // hierarchy when it becomes active.
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent->GetTransformPtr());
        gameObject->Activate();
        // A parent has to exist before it can be passed in, so the list holds parents ahead of
        // their children, which the reverse walk in TearDown depends on.
        m_GameObjects.push_back(gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            // A box collider has no managed class of its own: scripts see it as a Collider.
            MonoClass* klass = Class(Object::GetClassName(component));
            // The component's own class name wins: a CapsuleCollider is bound as CapsuleCollider,
            // and only a name the module lacks, such as BoxCollider, falls back to the base class.
            if (klass == nullptr && IsDerivedFrom(component->GetClassID(), Collider::kClassID))
                klass = Class("Collider");
            if (klass == nullptr && IsDerivedFrom(component->GetClassID(), Collider2D::kClassID))
                klass = Class("Collider2D");
            // A component whose class has no managed counterpart, even after the fallbacks, is
            // left without a wrapper from here.
            if (klass != nullptr)
                BindManagedWrapper(ScriptingInstantiateObject(FromMonoClass(klass)), component);
        }
        return gameObject;
    }
    // The lookup goes by the concrete class ID, which is what makes the unchecked cast valid: ask
    // for BoxCollider, not for its base Collider.
    template <class T>
    static T* Get(GameObject* gameObject) { return static_cast<T*>(gameObject->GetComponentExactClassID(T::kClassID)); }
    // Make has already bound a wrapper to the components used here, so repeated calls give the
    // same object and pointer comparison is a test of identity.
    static MonoObject* Wrapper(Object* object) { return ToMonoObject(GetOrCreateManagedWrapperDirect(object)); }
    // The method of the class with that many arguments on self (null: a static one); the exception
    // it threw goes to *exception.
    MonoObject* Call(const char* klass, const char* method, MonoObject* self, std::vector<void*> arguments, MonoObject** exception)
    {
        // The method is found by name and argument count alone; nothing checks the argument types.
        // Each entry must follow Mono's convention: a pointer to the value for value and ref
        // parameters, the object pointer itself for references.
        MonoMethod* found = mono_class_get_method_from_name(Class(klass), method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << klass << "." << method;
        if (found == nullptr)
            return nullptr;
        *exception = nullptr;
        // With the exception slot given, Mono stores a thrown exception there and returns, so the
        // caller can inspect it.
        return mono_runtime_invoke(found, self, arguments.empty() ? nullptr : arguments.data(), exception);
    }
    // A null result alone is ambiguous: a void method, a null reference and a thrown exception all
    // give one. The exception check tells them apart; it is not fatal, so the caller still gets
    // the result.
    MonoObject* CallOk(const char* klass, const char* method, MonoObject* self, std::vector<void*> arguments)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = Call(klass, method, self, std::move(arguments), &exception);
        EXPECT_EQ(exception, nullptr) << klass << "." << method;
        return result;
    }
    // Value results come back boxed. A null box reads as T{}, so a failed call gives 0 or false
    // instead of a crash. The type is not checked: T must have the managed type's size, hence
    // MonoBoolean for a managed bool.
    template <class T>
    static T Unbox(MonoObject* boxed) { return boxed != nullptr ? *static_cast<T*>(mono_object_unbox(boxed)) : T{}; }

    ScriptingImagePtr m_Engine = nullptr;
    // The objects TearDown has to destroy, in order of creation.
    std::vector<GameObject*> m_GameObjects;
};

// A plain TEST, not the fixture: it needs no physics world or game objects.
TEST(PhysicsBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetPhysicsInternalCalls()); }

TEST_F(PhysicsScriptTest, RaycastsHitCollidersAndAZeroDirectionCastsNothing)
{
    // The box stays at the origin with its default size, so its near face is at z = -0.5, and a
    // ray from z = -5 meets it after 4.5.
    GameObject* box = Make("Box", {Transform::kClassID, BoxCollider::kClassID});
    struct Case
    {
        Vector3f direction;
        bool hits;
    };
    // A length of 0.000005 counts as zero, not just an exact zero. The direction of length 10
    // shows the normalising: measured in multiples of it, the hit would be at 0.45 instead of 4.5.
    for (const Case& c : {Case{{0, 0, 0}, false}, Case{{0, 0, 0.000005f}, false}, Case{{0, 0, 10}, true}, Case{{0, 0, 1}, true}})
    {
        Vector3f origin(0, 0, -5);
        Vector3f direction = c.direction;
        // A hit record that still holds a collider from an earlier cast.
        ScriptHit hit{};
        // Starting with a collider makes the miss cases meaningful: the call has to overwrite it
        // with null, not just leave the record alone.
        hit.collider = Wrapper(Get<BoxCollider>(box));
        float distance = 100.0f;
        // All bits set, so the mask excludes no layer.
        int layers = -1;
        MonoObject* found = CallOk("Physics", "INTERNAL_CALL_Internal_Raycast", nullptr, {&origin, &direction, &hit, &distance, &layers});
        EXPECT_EQ(Unbox<MonoBoolean>(found) != 0, c.hits) << direction.z;
        EXPECT_EQ(hit.collider, c.hits ? Wrapper(Get<BoxCollider>(box)) : nullptr) << direction.z;
        if (c.hits)
        {
            EXPECT_NEAR(hit.distance, 4.5f, 1e-4f) << "the direction is normalised first";
            // The normal faces back along the ray, out of the box's near side.
            EXPECT_NEAR(hit.normal.z, -1.0f, 1e-5f);
        }

        MonoObject* all = CallOk("Physics", "INTERNAL_CALL_RaycastAll", nullptr, {&origin, &direction, &distance, &layers});
        // A cast that finds nothing still returns an array, of length 0, so a script can read its
        // length without a null check.
        ASSERT_NE(all, nullptr) << direction.z;
        EXPECT_EQ(mono_class_get_element_class(mono_object_get_class(all)), Class("RaycastHit"));
        ASSERT_EQ(ScriptingArrayLength(reinterpret_cast<MonoArray*>(all)), c.hits ? 1 : 0);
        if (c.hits)
            EXPECT_EQ(static_cast<ScriptHit*>(ScriptingArrayElementAddress(reinterpret_cast<MonoArray*>(all), 0, sizeof(ScriptHit)))->collider,
                      Wrapper(Get<BoxCollider>(box)));
    }
}

TEST_F(PhysicsScriptTest, HitListsBecomeManagedArraysInOrderWithColliderWrappers)
{
    GameObject* box = Make("Box", {Transform::kClassID, BoxCollider::kClassID});
    // The records are filled by hand, with no ray cast. The second keeps its null collider, and
    // each record sets fields the other leaves alone, so mixed-up records would show.
    std::vector<ColliderRaycastHit> hits(2);
    hits[0].point = Vector3f(1, 2, 3);
    hits[0].distance = 4.0f;
    hits[0].collider = Get<BoxCollider>(box);
    hits[1].faceID = 7;
    hits[1].uv = Vector2f(0.25f, 0.75f);
    MonoArray* array = RaycastHitsToManagedArray(hits);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(ScriptingArrayLength(array), 2);
    // Indexing first[1] steps by sizeof(ScriptHit), so the second record's checks also depend on
    // the managed element having the same size.
    auto* first = static_cast<ScriptHit*>(ScriptingArrayElementAddress(array, 0, sizeof(ScriptHit)));
    EXPECT_EQ(first[0].point, Vector3f(1, 2, 3));
    EXPECT_EQ(first[0].distance, 4.0f);
    EXPECT_EQ(first[0].collider, Wrapper(Get<BoxCollider>(box)));
    EXPECT_EQ(first[1].faceID, 7u);
    EXPECT_EQ(first[1].uv.y, 0.75f);
    EXPECT_EQ(first[1].collider, nullptr);
    // The script reads the collider through the managed property.
    MonoObject* boxed = mono_value_box(mono_domain_get(), Class("RaycastHit"), &first[0]);
    MonoMethod* getter = mono_class_get_method_from_name(Class("RaycastHit"), "get_collider", 0);
    ASSERT_NE(getter, nullptr);
    // For an instance method of a struct, Mono takes the unboxed data as self, not the boxed
    // object.
    EXPECT_EQ(mono_runtime_invoke(getter, mono_object_unbox(boxed), nullptr, nullptr), Wrapper(Get<BoxCollider>(box)));
}

TEST_F(PhysicsScriptTest, GravityReachesTheScene)
{
    PhysicsManager& manager = *GetPhysicsManagerPtr();
    // The manager is shared by the tests in this program, so its gravity is kept here and restored
    // at the end.
    const Vector3f current = manager.GetGravity();
    Vector3f moon(0.0f, -1.62f, 0.0f);
    CallOk("Physics", "INTERNAL_set_gravity", nullptr, {&moon});
    // Read from the scene, not the manager: the setter has to pass the value on to the simulation.
    EXPECT_FLOAT_EQ(GetMainScene()->GetGravity().y, -1.62f);
    Vector3f read;
    CallOk("Physics", "INTERNAL_get_gravity", nullptr, {&read});
    EXPECT_EQ(read, moon);
    manager.SetGravity(current);
}

TEST_F(PhysicsScriptTest, BodiesTakeVelocitiesAndForcesOnlyWhileNotKinematic)
{
    GameObject* ball = Make("Ball", {Transform::kClassID, Rigidbody::kClassID});
    Rigidbody& body = *Get<Rigidbody>(ball);
    ASSERT_NE(body.GetActor(), nullptr);
    MonoObject* self = Wrapper(&body);
    Vector3f velocity(1, 2, 3);
    // The INTERNAL_set_ and INTERNAL_get_ methods are instance methods, so the wrapper goes in as
    // self and the vector by pointer.
    CallOk("Rigidbody", "INTERNAL_set_velocity", self, {&velocity});
    Vector3f read;
    CallOk("Rigidbody", "INTERNAL_get_velocity", self, {&read});
    EXPECT_EQ(read, velocity);

    // An impulse of 10 on the body of mass 1 changes its velocity at once.
    Vector3f push(0, 10, 0);
    int impulse = Rigidbody::kImpulse;
    // INTERNAL_CALL_ methods are static and take the wrapper as their first argument, so self is
    // null. The y velocity goes from 2 to 2 + 10 / 1 = 12.
    CallOk("Rigidbody", "INTERNAL_CALL_AddForce", nullptr, {self, &push, &impulse});
    EXPECT_NEAR(body.GetVelocity().y, 12.0f, 1e-4f);

    MonoBoolean on = 1;
    CallOk("Rigidbody", "set_isKinematic", self, {&on});
    EXPECT_TRUE(Unbox<MonoBoolean>(CallOk("Rigidbody", "get_isKinematic", self, {})));
    // Read after the switch to kinematic, so the comparison covers the force alone and not what
    // the switch may do to the velocity.
    const Vector3f before = body.GetVelocity();
    CallOk("Rigidbody", "INTERNAL_CALL_AddForce", nullptr, {self, &push, &impulse});
    EXPECT_EQ(body.GetVelocity(), before) << "a kinematic body takes no force";

    float value = 0.5f;
    // The limit set through one body ends up in the SDK's parameter, shared by the whole program,
    // so the old value is kept and put back. The sleep velocity is read back from the body itself.
    const float maxAngular = GetPhysicsSDK()->GetParameter(kPhysicsMaxAngularVelocity);
    CallOk("Rigidbody", "set_sleepVelocity", self, {&value});
    CallOk("Rigidbody", "set_maxAngularVelocity", self, {&value});
    EXPECT_EQ(body.GetSleepVelocity(), 0.5f);
    EXPECT_EQ(GetPhysicsSDK()->GetParameter(kPhysicsMaxAngularVelocity), 0.5f);
    GetPhysicsSDK()->SetParameter(kPhysicsMaxAngularVelocity, maxAngular);
}

TEST_F(PhysicsScriptTest, CollidersAnswerTheirBodyBoundsAndCapsuleValues)
{
    GameObject* root = Make("Root", {Transform::kClassID, Rigidbody::kClassID});
    GameObject* child = Make("Child", {Transform::kClassID, BoxCollider::kClassID, CapsuleCollider::kClassID}, root);
    GameObject* loose = Make("Loose", {Transform::kClassID, BoxCollider::kClassID});
    // A box collider resolves as a Collider (a derived class), and finds its parent's body.
    EXPECT_EQ(CallOk("Collider", "get_attachedRigidbody", Wrapper(Get<BoxCollider>(child)), {}), Wrapper(Get<Rigidbody>(root)));
    // With no body on the object or above it, the answer is null, not an exception.
    EXPECT_EQ(CallOk("Collider", "get_attachedRigidbody", Wrapper(Get<BoxCollider>(loose)), {}), nullptr);

    Transform& transform = *child->GetTransformPtr();
    transform.SetPosition(Vector3f(10, 0, 0));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    // The expected bounds follow from position 10 on x and scale 2: the centre is (10, 0, 0) + 2 *
    // (0, 1, 0) = (10, 2, 0), and the extent is half the scaled size, 2 * (1, 2, 3) / 2 = (1, 2,
    // 3).
    BoxCollider& box = *Get<BoxCollider>(child);
    box.SetCenter(Vector3f(0, 1, 0));
    box.SetSize(Vector3f(1, 2, 3));
    AABB bounds;
    CallOk("Collider", "INTERNAL_get_bounds", Wrapper(&box), {&bounds});
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(bounds.m_Center[axis], Vector3f(10, 2, 0)[axis], 1e-4f);
        EXPECT_NEAR(bounds.m_Extent[axis], Vector3f(1, 2, 3)[axis], 1e-4f);
    }
    // bounds still holds the extent (1, 2, 3), so the zero below proves that the call wrote an
    // empty box for the disabled collider.
    box.SetEnabled(false);
    CallOk("Collider", "INTERNAL_get_bounds", Wrapper(&box), {&bounds});
    EXPECT_EQ(bounds.m_Extent, Vector3f(0, 0, 0));

    CapsuleCollider& capsule = *Get<CapsuleCollider>(child);
    capsule.SetCenter(Vector3f(0, 0.5f, 0));
    capsule.SetRadius(0.25f);
    capsule.SetHeight(3.0f);
    // Direction 2 is the z axis. The extents at the end are 3.0 * 2 / 2 = 3 along z and 0.25 * 2 =
    // 0.5 along x and y.
    capsule.SetDirection(2);
    MonoObject* self = Wrapper(&capsule);
    Vector3f center;
    CallOk("CapsuleCollider", "INTERNAL_get_center", self, {&center});
    EXPECT_EQ(center, Vector3f(0, 0.5f, 0));
    EXPECT_EQ(Unbox<float>(CallOk("CapsuleCollider", "get_radius", self, {})), 0.25f);
    EXPECT_EQ(Unbox<float>(CallOk("CapsuleCollider", "get_height", self, {})), 3.0f);
    EXPECT_EQ(Unbox<int>(CallOk("CapsuleCollider", "get_direction", self, {})), 2);
    // Under scale 2 the capsule's shape reaches half its height along z, its radius across.
    AABB capsuleBounds = capsule.GetBounds();
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(capsuleBounds.m_Extent[axis], Vector3f(0.5f, 0.5f, 3.0f)[axis], 1e-4f);
}

TEST_F(PhysicsScriptTest, ADestroyedSelfRaisesNullReference)
{
    GameObject* ball = Make("Ball", {Transform::kClassID, Rigidbody::kClassID});
    MonoObject* exception = nullptr;
    // The wrapper is fetched while the body is alive; afterwards there is no native object to ask
    // for it.
    MonoObject* body = Wrapper(Get<Rigidbody>(ball));
    // Only the component goes; the game object stays in the list for TearDown.
    DestroyObjectChecked(Get<Rigidbody>(ball));
    // Without the script runtime's manager nothing unbinds the wrapper: as the manager would.
    ScriptingObjectSetCachedPtr(body, nullptr);
    // Call, not CallOk, because here the exception is the expected result.
    Call("Rigidbody", "get_isKinematic", body, {}, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
}

TEST_F(PhysicsScriptTest, TwoDimensionalRaysFillAtMostTheArrayAndHandWrappersToScripts)
{
    // The 2D world for the attached body (a collider knows its body through its fixtures).
    InitializePhysics2D();
    GameObject* sprite = Make("Sprite", {Transform::kClassID, Rigidbody2D::kClassID, BoxCollider2D::kClassID});
    Collider2D* collider = Get<BoxCollider2D>(sprite);
    EXPECT_EQ(CallOk("Collider2D", "get_attachedRigidbody", Wrapper(collider), {}), Wrapper(Get<Rigidbody2D>(sprite)));

    // Five intersections into two places: the first two.
    std::vector<RaycastHit2DRecord> found(5);
    // Each distance equals its index, so a record's distance tells which intersection was copied.
    for (int i = 0; i < 5; ++i)
    {
        found[static_cast<size_t>(i)].distance = static_cast<float>(i);
        found[static_cast<size_t>(i)].collider = collider;
    }
    MonoArray* results = mono_array_new(mono_domain_get(), Class("RaycastHit2D"), 2);
    auto* records = static_cast<RaycastHit2DRecord*>(ScriptingArrayElementAddress(results, 0, sizeof(RaycastHit2DRecord)));
    // The copy writes native colliders into the managed array. Until the conversion below, its
    // collider slots are not valid object references, so no script may read them.
    ASSERT_EQ(Physics2DManager::CopyIntersections(found, records, 2), 2);
    EXPECT_EQ(records[1].distance, 1.0f);
    ConvertRaycastHit2DColliders(results, 2);
    // The slot is declared as a native collider but now holds a wrapper, hence the cast.
    EXPECT_EQ(reinterpret_cast<MonoObject*>(records[0].collider), Wrapper(collider));
    EXPECT_EQ(reinterpret_cast<MonoObject*>(records[1].collider), Wrapper(collider));

    // One layout on both sides: the managed array's elements are the native records.
    EXPECT_EQ(mono_array_element_size(mono_object_get_class(reinterpret_cast<MonoObject*>(results))), static_cast<int>(sizeof(RaycastHit2DRecord)));

    // Through the call: a ray in the colliders' plane crosses no depth; a null or empty array
    // takes none.
    struct
    {
        // Origin, then direction: six floats passed by pointer as the managed Ray.
        Vector3f origin, direction;
    } ray{Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    float distance = 10.0f;
    int layers = -1;
    MonoArray* empty = mono_array_new(mono_domain_get(), Class("RaycastHit2D"), 0);
    for (MonoArray* array : {results, empty, static_cast<MonoArray*>(nullptr)})
        EXPECT_EQ(Unbox<int>(CallOk("Physics2D", "INTERNAL_CALL_GetRayIntersectionNonAlloc", nullptr, {&ray, array, &distance, &layers})), 0);
    // A ray through the collider's depth finds it.
    ray = {Vector3f(0, 0, -5), Vector3f(0, 0, 1)};
    // From z = -5 the ray reaches the sprite's plane at z = 0 after 5 units, within the distance
    // of 10. The call converts the collider itself, so no separate conversion follows.
    EXPECT_EQ(Unbox<int>(CallOk("Physics2D", "INTERNAL_CALL_GetRayIntersectionNonAlloc", nullptr, {&ray, results, &distance, &layers})), 1);
    EXPECT_EQ(reinterpret_cast<MonoObject*>(records[0].collider), Wrapper(collider));
    // The bodies and colliders must go while the 2D world still exists, so this does not wait for
    // TearDown; clearing the list keeps TearDown from destroying them again.
    for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
        DestroyObjectChecked(*it);
    m_GameObjects.clear();
    CleanupPhysics2D();
}

TEST_F(PhysicsScriptTest, TheCollision2DArgumentIsSeenFromTheReceiversSide)
{
    InitializePhysics2D();
    GameObject* a = Make("A", {Transform::kClassID, Rigidbody2D::kClassID, BoxCollider2D::kClassID});
    // B has no body of its own, which is why the collision seen from A carries a null rigidbody.
    GameObject* b = Make("B", {Transform::kClassID, BoxCollider2D::kClassID});
    // The contact is written by hand, with no simulation step, so the expected values come
    // directly from these fields.
    ContactRecord2D record;
    record.rigidbodyA = Get<Rigidbody2D>(a);
    record.colliderA = Get<BoxCollider2D>(a);
    record.colliderB = Get<BoxCollider2D>(b);
    record.pointCount = 2;
    record.normal = {0.0f, 1.0f};
    record.points[0] = {1.0f, 2.0f};
    record.points[1] = {3.0f, 2.0f};
    record.relativeVelocity = {0.0f, -4.0f};
    Script2DCollisionModule module(nullptr);
    EXPECT_EQ(module.CreateManagedCollision(&record), nullptr) << "3D collisions go to the module before it (none)";
    MonoClass* pointClass = Class("ContactPoint2D");
    ASSERT_NE(pointClass, nullptr);
    // The same 32 bytes serve as the element stride when the contacts are read below.
    EXPECT_EQ(mono_class_value_size(pointClass, nullptr), 32);
    // One record is used for both sides and only the flag changes, so each difference in the
    // result comes from the flag.
    for (const bool flipped : {false, true})
    {
        record.flipped = flipped;
        auto* collision = static_cast<MonoObject*>(module.CreateManagedCollision2D(&record));
        ASSERT_NE(collision, nullptr);
        MonoClass* klass = mono_object_get_class(collision);
        // Works for reference fields only: Mono writes an object pointer into value. The velocity
        // is a struct and is read into its own variable.
        auto field = [&](const char* name) {
            MonoObject* value = nullptr;
            mono_field_get_value(collision, mono_class_get_field_from_name(klass, name), &value);
            return value;
        };
        // Sent to side A (flipped) the collision is B's; sent to B it is A's.
        EXPECT_EQ(field("m_Collider"), Wrapper(flipped ? record.colliderB : record.colliderA));
        EXPECT_EQ(field("m_Rigidbody"), flipped ? nullptr : Wrapper(Get<Rigidbody2D>(a)));
        Vector2f velocity;
        mono_field_get_value(collision, mono_class_get_field_from_name(klass, "m_RelativeVelocity"), &velocity);
        // The velocity of one side relative to the other changes sign with the side: -4 for B, 4
        // for A.
        EXPECT_FLOAT_EQ(velocity.y, flipped ? 4.0f : -4.0f);
        auto* contacts = reinterpret_cast<MonoArray*>(field("m_Contacts"));
        ASSERT_EQ(mono_array_length(contacts), 2u);
        // Read as floats, a contact starts with the point (0 and 1) and then the normal (2 and 3),
        // so first[3] is the normal's y.
        const auto* first = reinterpret_cast<const float*>(mono_array_addr_with_size(contacts, 32, 0));
        EXPECT_FLOAT_EQ(first[0], 1.0f);
        EXPECT_FLOAT_EQ(first[3], flipped ? -1.0f : 1.0f) << "the normal points towards the receiver";
    }
    for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
        DestroyObjectChecked(*it);
    m_GameObjects.clear();
    CleanupPhysics2D();
}
} // namespace
