#pragma once
// Test components for the scene tests (class ids 223-228; the message-handler tests use 220-222,
// the class-registry tests 229)
// and a fixture that gives every test a fresh message registry and active lists, with the test
// handlers registered.
//   223 TestRecorder          records its life-cycle calls and the messages it receives
//   224 TestRecorderDerived   registers no handler of its own: inherits TestRecorder's
//   225 TestScriptLike        a forward-all handler with a can-handle test, like a script behaviour
//   226 TestMismatch          one handler declared with the wrong parameter class, one with none
//   227 TestRemover           its handler removes the component after it from the game object
//   228 TestAbstractComponent abstract

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

inline constexpr int kTestRecorderClassID = 223;
inline constexpr int kTestRecorderDerivedClassID = 224;
inline constexpr int kTestScriptLikeClassID = 225;
inline constexpr int kTestMismatchClassID = 226;
inline constexpr int kTestRemoverClassID = 227;
inline constexpr int kTestAbstractClassID = 228;

inline std::vector<std::string>& SceneEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

inline int CountActiveList(const GameObjectListNode* head)
{
    int count = 0;
    if (head == nullptr)
        return 0;
    for (const GameObjectListNode* node = head->m_Next; node != head; node = node->m_Next)
        ++count;
    return count;
}

class TestRecorder : public Component
{
public:
    static constexpr int kClassID = kTestRecorderClassID;
    static constexpr const char* kClassName = "TestRecorder";
    TestRecorder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    void Record(const std::string& what) { SceneEvents().push_back(m_Label + ":" + what); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        // How many game objects are on the untagged list at wake time shows whether waking
        // waited for the whole activation walk.
        Record("awake" + std::to_string(mode) + " listed" +
               std::to_string(CountActiveList(GetActiveGameObjectLists().m_Untagged)));
    }
    uint32_t GetSupportedMessages() override { return m_Mask; }
    void SupportedMessagesDidChange(uint32_t mask) override { Record("mask" + std::to_string(mask)); }
    void WillDestroyComponent() override { Record("willDestroy"); }
    void Deactivate(int mode) override
    {
        Record("deactivate" + std::to_string(mode));
        if (m_ReactivateOnDeactivate)
            GetGameObjectPtr()->Activate();
        if (m_DestroyGameObjectOnDeactivate)
            DestroyObjectChecked(GetGameObjectPtr());
    }

    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
            Component::RegisterClass();
        Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(TestRecorder),
                                  &ProduceObjectOfClass<TestRecorder>, false);
    }

    std::string m_Label = "?";
    uint32_t m_Mask = 0;
    bool m_ReactivateOnDeactivate = false;
    bool m_DestroyGameObjectOnDeactivate = false;
};

class TestRecorderDerived : public TestRecorder
{
public:
    static constexpr int kClassID = kTestRecorderDerivedClassID;
    TestRecorderDerived(MemoryLabel label, ObjectCreationMode mode) : TestRecorder(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(TestRecorder::kClassID) == nullptr)
            TestRecorder::RegisterClass();
        Object::RegisterClassInfo(kClassID, TestRecorder::kClassID, "TestRecorderDerived", sizeof(TestRecorderDerived),
                                  &ProduceObjectOfClass<TestRecorderDerived>, false);
    }
};

// The plain component classes with no behaviour of their own, distinguished by id.
template <int ClassID, bool Abstract = false>
class TestPlainComponent : public TestRecorder
{
public:
    static constexpr int kClassID = ClassID;
    TestPlainComponent(MemoryLabel label, ObjectCreationMode mode) : TestRecorder(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass(const char* name)
    {
        if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
            Component::RegisterClass();
        // Based on Component directly, so they inherit no TestRecorder handler.
        Object::RegisterClassInfo(kClassID, Component::kClassID, name, sizeof(TestPlainComponent),
                                  Abstract ? &ProduceNothing : &ProduceObjectOfClass<TestPlainComponent>, Abstract);
    }
};
using TestScriptLike = TestPlainComponent<kTestScriptLikeClassID>;
using TestMismatch = TestPlainComponent<kTestMismatchClassID>;
using TestRemover = TestPlainComponent<kTestRemoverClassID>;
using TestAbstractComponent = TestPlainComponent<kTestAbstractClassID, true>;

// --- Handlers ---
inline void RecordMessage(Object* receiver, int messageIndex, MessageData& data)
{
    const char* name = GetMessageHandlerRegistry()->MessageIDToName(messageIndex);
    std::string what = name;
    if (data.m_ParameterClassID == Component::kClassID)
        what += std::string("(") + Object::GetClassName(data.GetPointer<Object>()) + ")";
    static_cast<TestRecorder*>(receiver)->Record(what);
}

inline bool s_ScriptCanHandle = false;
inline bool ScriptCanHandle(Object*, int, MessageData&) { return s_ScriptCanHandle; }
inline void ScriptForward(Object* receiver, int messageIndex, MessageData& data)
{
    RecordMessage(receiver, messageIndex, data);
    static_cast<TestRecorder*>(receiver)->Record("forwarded");
}

inline void RemoveNextComponent(Object* receiver, int messageIndex, MessageData& data)
{
    RecordMessage(receiver, messageIndex, data);
    Component* self = static_cast<Component*>(receiver);
    GameObject* gameObject = self->GetGameObjectPtr();
    const int next = gameObject->GetComponentIndex(self) + 1;
    if (next < gameObject->GetComponentCount())
        gameObject->RemoveComponentAtIndex(next);
}

inline void EnsureSceneClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    RegisterClassCallbacks(TestRecorder::kClassID, &TestRecorder::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestRecorderDerived::kClassID, &TestRecorderDerived::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kTestScriptLikeClassID, [] { TestScriptLike::RegisterClass("TestScriptLike"); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kTestMismatchClassID, [] { TestMismatch::RegisterClass("TestMismatch"); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kTestRemoverClassID, [] { TestRemover::RegisterClass("TestRemover"); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kTestAbstractClassID, [] { TestAbstractComponent::RegisterClass("TestAbstractComponent"); }, nullptr, nullptr,
                           nullptr);
    Object::InitializeAllClasses();
    // Frees the set-up table (the game-object cleanup finds nothing to free yet), so that other
    // tests can run the phases on their own entries.
    Object::CallClassCleanupFunctions();
}

// A fresh registry with the test handlers and fresh active lists per test; every object a test
// makes must be gone when it ends.
// One object through the write pass into a memory stream, and a stream read back into an object.
inline dynamic_array<uint8_t> WriteObject(Object& object, uint32_t flags)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return buffer;
}

inline void ReadObject(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(flags);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.size());
    object.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

class SceneTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureSceneClassesRegistered(); }

    void SetUp() override
    {
        SceneEvents().clear();
        s_ScriptCanHandle = false;
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CapturedReports reports;
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        RegisterMessageHandler(TestRecorder::kClassID, kLayerChanged, &RecordMessage, 0);
        RegisterMessageHandler(TestRecorder::kClassID, kDidAddComponent, &RecordMessage, Component::kClassID);
        RegisterAllMessagesHandler(kTestScriptLikeClassID, &ScriptForward, &ScriptCanHandle);
        RegisterMessageHandler(kTestMismatchClassID, kLayerChanged, &RecordMessage, GameObject::kClassID);
        RegisterMessageHandler(kTestMismatchClassID, kTransformChanged, &RecordMessage, 0);
        RegisterMessageHandler(kTestRemoverClassID, kLayerChanged, &RemoveNextComponent, 0);
        InitializeMessageHandlers();
        m_SetUpReports = reports.Text();
    }

    void TearDown() override
    {
        GameObject::CleanupClass();
        EXPECT_EQ(GetActiveGameObjectLists().m_Tagged, nullptr);
        EXPECT_EQ(GetMessageHandlerRegistry(), nullptr);
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    static TestRecorder* Recorder(GameObject& gameObject, const char* label, int classID = TestRecorder::kClassID)
    {
        auto* recorder = static_cast<TestRecorder*>(AddComponent(gameObject, classID));
        if (recorder != nullptr)
            recorder->m_Label = label;
        return recorder;
    }

    int m_ObjectCountAtStart = 0;
    std::string m_SetUpReports;
};
