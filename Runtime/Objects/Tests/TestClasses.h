#pragma once
// A small class hierarchy for the object-model tests, with ids that no engine class uses:
//   200 TestBase (abstract, base EditorExtension)
//   201 TestThing (base TestBase)
//   202 TestLeaf (base TestThing)
//   203 TestOther (base EditorExtension)
// TestThing records its destructor's run in a log the test provides, and may destroy another
// object from its destructor (as a parent destroys its children).

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"

class TestBase : public EditorExtension
{
public:
    static constexpr int kClassID = 200;
    TestBase(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
            EditorExtension::RegisterClass();
        Object::RegisterClassInfo(kClassID, EditorExtension::kClassID, "TestBase", sizeof(TestBase), &ProduceNothing, true);
    }
};

class TestThing : public TestBase
{
public:
    static constexpr int kClassID = 201;
    TestThing(MemoryLabel label, ObjectCreationMode mode) : TestBase(label, mode) {}
    ~TestThing() override
    {
        if (m_Log != nullptr)
            m_Log->push_back("destructor");
        if (m_DestroyOnDelete != 0)
            Object::DestroyByInstanceID(m_DestroyOnDelete);
    }
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(TestBase::kClassID) == nullptr)
            TestBase::RegisterClass();
        Object::RegisterClassInfo(kClassID, TestBase::kClassID, "TestThing", sizeof(TestThing),
                                  &ProduceObjectOfClass<TestThing>, false);
    }

    std::vector<std::string>* m_Log = nullptr;
    int m_DestroyOnDelete = 0;
};

class TestLeaf : public TestThing
{
public:
    static constexpr int kClassID = 202;
    TestLeaf(MemoryLabel label, ObjectCreationMode mode) : TestThing(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(TestThing::kClassID) == nullptr)
            TestThing::RegisterClass();
        Object::RegisterClassInfo(kClassID, TestThing::kClassID, "TestLeaf", sizeof(TestLeaf),
                                  &ProduceObjectOfClass<TestLeaf>, false);
    }
};

class TestOther : public EditorExtension
{
public:
    static constexpr int kClassID = 203;
    TestOther(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
            EditorExtension::RegisterClass();
        Object::RegisterClassInfo(kClassID, EditorExtension::kClassID, "TestOther", sizeof(TestOther),
                                  &ProduceObjectOfClass<TestOther>, false);
    }
};

// Registers the test hierarchy once per process the way the engine start does: the stubs (here
// deliberately not in id order), the register phase, then the cleanup phase frees the set-up table
// so that other tests can run the phases on their own entries.
inline void EnsureTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterClassCallbacks(TestLeaf::kClassID, &TestLeaf::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestOther::kClassID, &TestOther::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestThing::kClassID, &TestThing::RegisterClass, nullptr, nullptr, nullptr);
    EditorExtension::RegisterClassID();
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// A run-time object of class T made the way engine code makes one: allocated under the label,
// constructed, given a run-time id.
template <class T>
T* NewTestObject(MemoryLabel label = kMemBaseObject)
{
    return static_cast<T*>(Object::AllocateAndAssignInstanceID(ProduceObjectOfClass<T>(label, kCreationModeMainThread)));
}
