/*
 * Checks the internal-call tables against the engine module, and checks which entries a newly made
 * scripting bridge fills and which it leaves null.
 */
#include "Runtime/Mono/MonoScriptingBridge.h"

#include <string>

#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/Scripts/ScriptTestSupport.h"

class MonoScriptingBridgeTest : public ScriptTest
{
};

TEST_F(MonoScriptingBridgeTest, EveryInternalCallNamesAnInternalCallOfTheEngineModule)
{
    // Without this check, the loop below would pass on an empty list without testing anything.
    ASSERT_FALSE(GetInternalCallTables().empty());
    for (const ScriptingInternalCallTable& table : GetInternalCallTables())
        ExpectEngineInternalCalls(table);
}

TEST_F(MonoScriptingBridgeTest, TheBridgeLeavesTheScriptBehaviourEntriesToTheBehaviours)
{
    // A fresh bridge is made here because the registered one also went through
    // RegisterMonoBehaviourBridgeEntries in the fixture's setup, which would hide the null
    // entries.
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
