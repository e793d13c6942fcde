#include "Runtime/Mono/MonoScriptingBridge.h"

#include <string>

#include "Runtime/Mono/Tests/Scripts/ScriptTestSupport.h"

class MonoScriptingBridgeTest : public ScriptTest
{
};

TEST_F(MonoScriptingBridgeTest, EveryInternalCallNamesAnInternalCallOfTheEngineModule)
{
    // The runtime binds an internal call only when the managed method is first called: a name that
    // drifted from the managed declaration would fail in a script, not at start-up.
    ASSERT_FALSE(GetInternalCallTables().empty());
    for (const ScriptingInternalCallTable& table : GetInternalCallTables())
    {
        for (int i = 0; i < table.count; ++i)
        {
            const std::string name = table.calls[i].name;
            const size_t dot = name.rfind('.', name.find("::"));
            const size_t colons = name.find("::");
            ASSERT_NE(colons, std::string::npos) << name;
            ASSERT_EQ(name.substr(0, dot), "OrvelEngine") << name;
            const std::string className = name.substr(dot + 1, colons - dot - 1);
            const std::string methodName = name.substr(colons + 2);
            ScriptingClass* klass = GetEngineTestClass(className.c_str());
            ASSERT_NE(klass, nullptr) << name;
            MonoMethod* method = mono_class_get_method_from_name(ToMonoClass(klass), methodName.c_str(), -1);
            ASSERT_NE(method, nullptr) << name;
            uint32_t implementationFlags = 0;
            mono_method_get_flags(method, &implementationFlags);
            EXPECT_NE(implementationFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL, 0u) << name;
            EXPECT_NE(table.calls[i].function, nullptr) << name;
        }
    }
}

TEST_F(MonoScriptingBridgeTest, TheBridgeLeavesTheScriptBehaviourEntriesToTheBehaviours)
{
    const ScriptingBridge bridge = MakeMonoScriptingBridge();
    EXPECT_NE(bridge.gcHandleNewPinned, nullptr);
    EXPECT_NE(bridge.getOrCreateManagedWrapper, nullptr);
    EXPECT_NE(bridge.findMonoScriptByClassName, nullptr);
    EXPECT_NE(bridge.getScriptTypeCode, nullptr);
    EXPECT_EQ(bridge.behaviourGetClass, nullptr);
    EXPECT_EQ(bridge.behaviourSetScript, nullptr);
    EXPECT_EQ(bridge.copyScriptForClone, nullptr);
    // Classes by engine class ID, with the table's bounds checked.
    EXPECT_EQ(bridge.classIDToScriptingClass(GameObject::kClassID), GetEngineTestClass("GameObject"));
    EXPECT_EQ(bridge.classIDToScriptingClass(-1), nullptr);
    EXPECT_EQ(bridge.classIDToScriptingClass(100000), nullptr);
    EXPECT_EQ(bridge.getMonoBehaviourClass(), GetEngineTestClass("MonoBehaviour"));
}
