/*
 * Sets up the class registry for the tests and adds two concrete classes whose objects can be
 * produced by class ID. EnsureThreadTestWorld passes StartTestWorld a callback that registers the
 * engine classes and then the two test classes, with the Mono services as the step before class
 * initialisation. It has to run before a test produces its first object.
 */
#pragma once
// The object model these tests need, registered once per process: game objects with transforms,
// script behaviours (class 114), a concrete behaviour of its own id (class 8 is abstract) and a
// plain asset class of its own id.

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRegistration.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

// Joins no manager.
class ThreadTestBehaviour : public Behaviour
{
public:
    // Has to differ from the ID of every other registered class, ThreadTestAsset's 232 included.
    static constexpr int kClassID = 231;
    ThreadTestBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        // The registration below names the base class by its ID, so the base needs a record first.
        // The check keeps a base that is already registered from being registered again.
        if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
            Behaviour::RegisterClass();
        Object::RegisterClassInfo(kClassID, Behaviour::kClassID, "ThreadTestBehaviour", sizeof(ThreadTestBehaviour),
                                  &ProduceObjectOfClass<ThreadTestBehaviour>, false);
    }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// An asset that references nothing.
class ThreadTestAsset : public NamedObject
{
public:
    // Object::Produce is called with this ID, and GetClassIDVirtual returns the same one, so an
    // object and its class record agree.
    static constexpr int kClassID = 232;
    ThreadTestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
            NamedObject::RegisterClass();
        Object::RegisterClassInfo(kClassID, NamedObject::kClassID, "ThreadTestAsset", sizeof(ThreadTestAsset),
                                  &ProduceObjectOfClass<ThreadTestAsset>, false);
    }
};

// Can be called from each fixture's SetUp: the first call does the work and later ones return at
// once. Nothing here tears the world down again.
inline void EnsureThreadTestWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the start, so a call made while the world is starting returns instead of starting
    // it twice.
    s_Done = true;
    StartTestWorld({.registerClasses = [] {
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Transform::RegisterClassID();
        EditorExtension::RegisterClassID();
        NamedObject::RegisterClassID();
        Behaviour::RegisterClassID();
        MonoBehaviour::RegisterClassID();
        RegisterClassCallbacks(ThreadTestBehaviour::kClassID, &ThreadTestBehaviour::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(ThreadTestAsset::kClassID, &ThreadTestAsset::RegisterClass, nullptr, nullptr, nullptr);
    },
                    .beforeClassInit = &RegisterMonoServices});
}
