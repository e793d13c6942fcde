/*
 * Drives a 2D scene from a test and keeps a text log of the contact messages it causes. Make
 * builds the objects, Step runs the manager's fixed update, and messages to a ContactRecorder2D
 * reach its OnMessage, which appends to the list that Has and Count search. That list is shared by
 * the recorders and emptied in SetUp, so a test that wants to look at a later phase alone must
 * clear it itself. SetUp builds registry, handlers, world and settings in that order, and TearDown
 * takes the objects down before the settings and the world.
 */
#pragma once
// The 2D physics tests' world: the module's classes registered once, a fresh world, settings in
// slot 16 and message handlers per test, and a recording component (class id 221) that writes
// each 2D contact message it gets as "<its object>:<message> <other object>".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Collider2DShapes.h"
#include "Runtime/Physics2D/Contacts2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

inline constexpr int kContactRecorder2DClassID = 221;

inline std::vector<std::string>& Contact2DEvents()
{
    // A static inside an inline function is one object across the program, so the test files
    // including this header share one list.
    static std::vector<std::string> s_Events;
    return s_Events;
}

class ContactRecorder2D : public Component
{
public:
    static constexpr int kClassID = kContactRecorder2DClassID;
    static constexpr const char* kClassName = "ContactRecorder2D";
    ContactRecorder2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    static void RegisterClass()
    {
        // The base must be registered before a class that names it as its parent; the check keeps
        // Component from being registered twice.
        if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
            Component::RegisterClass();
        Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(ContactRecorder2D),
                                  &ProduceObjectOfClass<ContactRecorder2D>, false);
    }

    // Handles the collision and the trigger messages alike; the parameter's class id tells which
    // kind of pointer the data holds. A trigger message leaves the last normal and point count as
    // they were.
    static void OnMessage(Object* receiver, int messageIndex, MessageData& data)
    {
        auto* self = static_cast<ContactRecorder2D*>(receiver);
        const char* name = GetMessageHandlerRegistry()->MessageIDToName(messageIndex);
        // Stays in the event text when a trigger message carries no collider.
        std::string other = "?";
        if (data.m_ParameterClassID == kMessageParameterCollision2D)
        {
            const ContactRecord2D* record = data.GetPointer<ContactRecord2D>();
            // Picks the collider that is not the receiver's: A as stored, B when the record is
            // flipped.
            const Collider2D* collider = record->flipped ? record->colliderB : record->colliderA;
            other = collider->GetGameObjectPtr()->GetName();
            // The stored normal points from A to B, which for an unflipped receiver is from the
            // other collider to itself. A flipped receiver gets it negated: (0, 1) becomes (0,
            // -1).
            self->m_LastNormal = record->flipped ? Vector2f{-record->normal.x, -record->normal.y} : record->normal;
            self->m_LastPointCount = record->pointCount;
        }
        else if (const Collider2D* collider = data.GetPointer<Collider2D>())
            other = collider->GetGameObjectPtr()->GetName();
        // Logged before the callback runs, so messages the callback sets off come after this one
        // in the list.
        Contact2DEvents().push_back(std::string(self->GetGameObjectPtr()->GetName()) + ":" + name + " " + other);
        if (self->m_OnMessage)
            self->m_OnMessage(*self);
    }

    Vector2f m_LastNormal;
    int m_LastPointCount = 0;
    // Optional hook run at the end of each message, while the contact is still being reported; a
    // test uses it to change colliders in mid-delivery.
    void (*m_OnMessage)(ContactRecorder2D&) = nullptr;
};

class Physics2DTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureSceneClassesRegistered();
        // GoogleTest calls this once for each suite derived from this class; the flag limits the
        // class registration to once per process.
        static bool s_Registered = false;
        if (s_Registered)
            return;
        s_Registered = true;
        RegisterPhysics2DClasses();
        // The recorder has to be registered before InitializeAllClasses, which sets up the
        // registered classes.
        RegisterClassCallbacks(kContactRecorder2DClassID, &ContactRecorder2D::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
        ManagerContext::InitializeClassIDs();
    }

    void SetUp() override
    {
        Contact2DEvents().clear();
        // Taken before the settings and the test's objects exist, so TearDown can compare against
        // it once they are gone.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        // The registry is new for each test, so the InitializeClass calls below must follow it and
        // be repeated to put their handlers in.
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Rigidbody2D::InitializeClass();
        Collider2D::InitializeClass();
        // Collision messages carry a contact record and trigger messages a collider, hence two
        // loops with different parameter ids.
        for (const MessageIdentifier* message : {&kEnterCollision2D, &kStayCollision2D, &kExitCollision2D})
            RegisterMessageHandler(kContactRecorder2DClassID, *message, &ContactRecorder2D::OnMessage, kMessageParameterCollision2D);
        for (const MessageIdentifier* message : {&kEnterTrigger2D, &kStayTrigger2D, &kExitTrigger2D})
            RegisterMessageHandler(kContactRecorder2DClassID, *message, &ContactRecorder2D::OnMessage, Collider2D::kClassID);
        // Comes after the last registration; a new handler belongs above this line.
        InitializeMessageHandlers();
        InitializePhysics2D();
        m_Settings = static_cast<Physics2DSettings*>(Object::Produce(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kPhysics2DSettings, m_Settings);
    }

    void TearDown() override
    {
        // Goes from the newest object to the oldest. Ids are kept instead of pointers, so an
        // object the test destroyed itself is looked up as null and skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object);
        m_Objects.clear();
        // The slot is emptied before the settings object is destroyed, so the context does not
        // keep a dead pointer.
        SetManagerInContext(ManagerContext::kPhysics2DSettings, nullptr);
        Object::DestroySingleObject(m_Settings);
        CleanupPhysics2D();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // A game object at (x, y) with the components, kept for destruction at the end.
    GameObject& Make(const char* name, std::initializer_list<int> classIDs, float x = 0.0f, float y = 0.0f)
    {
        // CreateGameObject expects the Transform at index 0.
        std::vector<int> ids{Transform::kClassID};
        ids.insert(ids.end(), classIDs.begin(), classIDs.end());
        GameObject* gameObject = CreateGameObject(name, ids);
        // The components are already on the object, so a body or collider gets this position as a
        // move of its Transform.
        gameObject->GetTransformPtr()->SetPosition({x, y, 0.0f});
        m_Objects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }

    static GameObject* CreateGameObject(const char* name, const std::vector<int>& ids)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {Transform::kClassID});
        // Starts at 1 because the Transform was made with the object. The rest are added one by
        // one in the order given, so a body listed before a collider is there when the collider
        // arrives.
        for (size_t i = 1; i < ids.size(); ++i)
            AddComponent(*gameObject, ids[i]);
        return gameObject;
    }

    template <class T>
    static T& Get(GameObject& gameObject)
    {
        // The component must be on the object: the result of the lookup is dereferenced directly.
        return *static_cast<T*>(gameObject.GetComponentDerivedFrom(T::kClassID));
    }

    static void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            GetPhysics2DManager()->FixedUpdate();
    }

    static bool Has(const std::string& event)
    {
        // Compares the full text, so the receiver, the message and the other object's name must
        // match exactly.
        for (const std::string& e : Contact2DEvents())
            if (e == event)
                return true;
        return false;
    }
    static int Count(const std::string& event)
    {
        int n = 0;
        for (const std::string& e : Contact2DEvents())
            n += e == event ? 1 : 0;
        return n;
    }

    Physics2DSettings* m_Settings = nullptr;
    std::vector<int> m_Objects;
    int m_ObjectCountAtStart = 0;
};
