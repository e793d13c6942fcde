#pragma once
// What the scripting manager's tests share: the engine classes they need, registered once per
// process (with a stand-in under the script behaviour's class ID 114, whose own class belongs to a
// later layer), a data folder of their own with a "Managed" folder to copy modules into, and the
// manager made from code with a module list.
//
// The reload runs once per process and ctest runs every test case in a process of its own; a
// reload test that finds a reload done before it in the same process (the program run by hand)
// skips itself rather than report what a second reload does to the first one's modules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/Transform.h"

// A component under class ID 114, so that the reload finds "script behaviours" to release.
class TestBehaviourStandIn : public Component
{
public:
    static constexpr int kClassID = kMonoBehaviourClassID;
    TestBehaviourStandIn(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        Object::RegisterClassInfo(kClassID, Component::kClassID, "MonoBehaviour", sizeof(TestBehaviourStandIn),
                                  &ProduceObjectOfClass<TestBehaviourStandIn>, false);
    }
};

inline void EnsureMonoManagerTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    GameManager::RegisterClassID();
    LevelGameManager::RegisterClassID();
    TagManager::RegisterClassID();
    NamedObject::RegisterClassID();
    TextAsset::RegisterClassID();
    MonoScript::RegisterClassID();
    MonoManager::RegisterClassID();
    RegisterClassCallbacks(TestBehaviourStandIn::kClassID, &TestBehaviourStandIn::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
    ManagerContext::InitializeClassIDs();
}

// Where the build put the manager tests' own modules.
inline std::string GetManagerTestModulePath(const char* fileName) { return JoinPath(ORVEL_MANAGER_TEST_MODULES, fileName); }

class MonoManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureMonoManagerTestClassesRegistered();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            c = (c == '/') ? '_' : c;
        m_Folder = JoinPath(::testing::TempDir(), "mono_manager_" + name);
        DeleteFileOrDirectory(m_Folder);
        ASSERT_TRUE(CreateDirectoryRecursive(JoinPath(m_Folder, "Managed")));
        SetBaseFolder(m_Folder);
    }

    void TearDown() override
    {
        if (m_Manager != nullptr)
            Object::DestroySingleObject(m_Manager);
        ClearBaseFolder();
        if (!m_Folder.empty())
            DeleteFileOrDirectory(m_Folder);
    }

    // Copies a built module into the data folder's "Managed" folder under the name given.
    void CopyModule(const std::string& from, const std::string& name)
    {
        std::string bytes;
        ASSERT_TRUE(ReadTextFile(from, bytes)) << from;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), ManagedPath(name)));
    }
    void CopyEngineModule(const std::string& name = "OrvelEngine.dll") { CopyModule(GetTestManagedModulePath("OrvelEngine.dll"), name); }
    void WriteModuleBytes(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), ManagedPath(name)));
    }
    std::string ManagedPath(const std::string& name) const { return JoinPath(JoinPath(m_Folder, "Managed"), name); }

    MonoManager& MakeManager(std::vector<std::string> assemblyNames)
    {
        m_Manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Manager->SetAssemblyNames(std::move(assemblyNames));
        return *m_Manager;
    }

    std::string m_Folder;
    MonoManager* m_Manager = nullptr;
};

// The reload tests: each needs a process of its own.
class MonoManagerReloadTest : public MonoManagerTest
{
protected:
    void SetUp() override
    {
        static bool s_ReloadRan = false;
        if (s_ReloadRan)
            GTEST_SKIP() << "the reload runs once per process; run this test alone (ctest does)";
        s_ReloadRan = true;
        MonoManagerTest::SetUp();
    }
};
