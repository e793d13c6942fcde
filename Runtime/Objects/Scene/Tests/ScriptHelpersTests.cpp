// The managed API's requests on game objects (create, add by class name, add by managed type) and
// the start-up step that registers the internal calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/ModuleInitializers.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/ScriptCreationHelpers.h"
#include "Runtime/Objects/Scene/Tests/RuleTestSupport.h"

using namespace rules_test;

namespace
{
using Events = std::vector<std::string>;
using ScriptHelpers = ScriptRuleTest;
using ScriptHelpersWithoutRuntime = RuleTest;

// Drives the game-object and component requests that managed code makes, against a fake scripting
// runtime, and checks both the wrapper handed back and the component count afterwards. Wrappers
// are compared by class, read directly from the fake managed object. A null wrapper alone is
// ambiguous: the add may have been refused, or it may have worked with no runtime to wrap it, so
// the count tells the two apart. The last test covers start-up order instead, through a static
// event list that has to be cleared before each run.
ScriptingClass* WrapperClass(ScriptingObjectPtr wrapper) { return static_cast<FakeManagedObject*>(wrapper)->klass; }
} // namespace

TEST_F(ScriptHelpers, CreatingAGameObjectGivesAnActiveOneWithATransform)
{
    // A null name selects the default name checked below, not an empty one.
    GameObject* unnamed = CreateGameObjectForScript(nullptr);
    GameObject* named = CreateGameObjectForScript("Dancer");
    ASSERT_TRUE(unnamed != nullptr && named != nullptr);
    EXPECT_STREQ(unnamed->GetName(), "New Game Object");
    EXPECT_STREQ(named->GetName(), "Dancer");
    for (GameObject* gameObject : {unnamed, named})
    {
        EXPECT_TRUE(gameObject->IsActiveInHierarchy());
        ASSERT_EQ(gameObject->GetComponentCount(), 1);
        // With a count of exactly one, a non-null transform shows that the transform is the only
        // component.
        EXPECT_NE(gameObject->GetTransformPtr(), nullptr);
        DestroyObjectChecked(gameObject);
    }
}

TEST_F(ScriptHelpers, AddingByNameGivesTheWrapperOrLogsTheReason)
{
    ScriptingClass* mover = Fake().ScriptClass("Mover");
    // Mover gets its script asset up front, unlike Fresh in the by-type test, whose asset is made
    // during the add.
    Fake().Script(mover);
    GameObject* gameObject = CreateGameObjectForScript("Host");

    ScriptingObjectPtr light = AddComponentForScript(*gameObject, "OrvelEngine.Light");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(WrapperClass(light), Fake().EngineClass(kLightID));
    // A script behaviour's wrapper is its script instance.
    ScriptingObjectPtr behaviour = AddComponentForScript(*gameObject, "Mover");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(WrapperClass(behaviour), mover);
    // Transform, Light and Mover make three.
    EXPECT_EQ(gameObject->GetComponentCount(), 3);

    // Capturing starts after the successful adds, so the two expected lines can only come from the
    // refused ones.
    CapturedReports reports;
    // The short name reaches the same class as the qualified name used above, which is why this
    // add is refused as a repeat.
    EXPECT_EQ(AddComponentForScript(*gameObject, "Light"), nullptr);
    EXPECT_EQ(AddComponentForScript(*gameObject, "Nope"), nullptr);
    const auto lines = reports.Console();
    ASSERT_EQ(lines.size(), 2u) << reports.Text();
    EXPECT_EQ(lines[0].consoleType, kConsoleTypeLog);
    EXPECT_NE(lines[0].text.find("Can't add component 'Light' to Host because such a component is already added"),
              std::string::npos);
    EXPECT_NE(lines[1].text.find("Can't add component because class 'Nope' doesn't exist!"), std::string::npos);
    DestroyObjectChecked(gameObject);
}

TEST_F(ScriptHelpers, AddingByTypeMakesTheScriptAssetOfANewBehaviourClass)
{
    ScriptingClass* fresh = Fake().ScriptClass("Fresh");
    ScriptingClass* known = Fake().ScriptClass("Known");
    Fake().Script(known);
    ScriptingClass* helperType = Fake().NewClass("Helper", nullptr, "Dance"); // no behaviour, no engine class
    GameObject* gameObject = CreateGameObjectForScript("Host");

    ScriptingObjectPtr freshWrapper = AddComponentWithTypeForScript(*gameObject, &fresh->typeObject);
    ASSERT_NE(freshWrapper, nullptr);
    EXPECT_EQ(WrapperClass(freshWrapper), fresh);
    EXPECT_NE(FindMonoScriptByClass(fresh), nullptr);
    // Known already has an asset, so this add must leave no second createScript entry in the call
    // list.
    ASSERT_NE(AddComponentWithTypeForScript(*gameObject, &known->typeObject), nullptr);
    // Only the class without an asset got one; both behaviours are bound through their asset.
    EXPECT_EQ(Fake().calls, (Events{"createScript Fresh", "setScript Fresh", "setScript Known"}));

    ScriptingObjectPtr rigidbody = AddComponentWithTypeForScript(*gameObject, &Fake().EngineClass(kRigidbodyID)->typeObject);
    ASSERT_NE(rigidbody, nullptr);
    EXPECT_EQ(WrapperClass(rigidbody), Fake().EngineClass(kRigidbodyID));
    // Transform, Fresh, Known and Rigidbody make four.
    EXPECT_EQ(gameObject->GetComponentCount(), 4);

    CapturedReports reports;
    // No type, or a type that stands for no class: null and nothing said.
    EXPECT_EQ(AddComponentWithTypeForScript(*gameObject, nullptr), nullptr);
    FakeManagedObject classless;
    EXPECT_EQ(AddComponentWithTypeForScript(*gameObject, &classless), nullptr);
    // Checked before the next two calls, because those do log and would hide a stray report from
    // the silent cases.
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    EXPECT_EQ(AddComponentWithTypeForScript(*gameObject, &helperType->typeObject), nullptr);
    EXPECT_EQ(AddComponentWithTypeForScript(*gameObject, &Fake().EngineClass(kRigidbodyID)->typeObject), nullptr);
    const auto lines = reports.Console();
    ASSERT_EQ(lines.size(), 2u) << reports.Text();
    EXPECT_EQ(lines[0].consoleType, kConsoleTypeLog);
    EXPECT_NE(lines[0].text.find("Can't add component because class 'Helper' doesn't exist!"), std::string::npos);
    EXPECT_NE(lines[1].text.find("Can't add component 'Rigidbody' to Host because such a component is already added"),
              std::string::npos);
    // Refused adds leave the count where it was, so no half-added component stays behind.
    EXPECT_EQ(gameObject->GetComponentCount(), 4);
    DestroyObjectChecked(gameObject);
}

TEST_F(ScriptHelpersWithoutRuntime, AddingWorksWithoutWrappersAndTypesNeedTheRuntime)
{
    GameObject* gameObject = CreateGameObjectForScript(nullptr);
    // The component is added; there is no managed world to hand it to.
    EXPECT_EQ(AddComponentForScript(*gameObject, "Light"), nullptr);
    // The transform plus the Light: the null result above did not mean a failed add.
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
    // Any non-null pointer will do here. Null would take the no-type path already covered and
    // would not show that the missing runtime is what stops the call.
    ScriptingClass* anyClass = reinterpret_cast<ScriptingClass*>(gameObject); // never looked into
    CapturedReports reports;
    EXPECT_EQ(AddComponentWithTypeForScript(*gameObject, anyClass), nullptr);
    EXPECT_TRUE(reports.Empty());
    DestroyObjectChecked(gameObject);
}

namespace
{
// Static storage, because the captureless callbacks below cannot reach a test's local variables.
Events& BindingEvents()
{
    static Events s_Events;
    return s_Events;
}
} // namespace

TEST(EngineBindings, InternalCallsAreRegisteredBeforeTheModulesStart)
{
    BindingEvents().clear();
    // The module is registered before the internal-calls function is set, so the expected order
    // must come from RegisterEngineBindings and not from the order of registration.
    RegisterModuleInitializer({"TestModule", nullptr, [] { BindingEvents().push_back("module"); }});
    SetRegisterAllInternalCallsFunction([] { BindingEvents().push_back("internal calls"); });
    RegisterEngineBindings();
    EXPECT_EQ(BindingEvents(), (Events{"internal calls", "module"}));

    // Without the shell's function the modules still start.
    SetRegisterAllInternalCallsFunction(nullptr);
    // Drops the first run's entries. The module initializer stays registered, so it reports again
    // on the second run.
    BindingEvents().clear();
    RegisterEngineBindings();
    EXPECT_EQ(BindingEvents(), (Events{"module"}));
}
