#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMethodFactory.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
// The runtime's factory, counting what it is asked.
class CountingFactory final : public IScriptingMethodFactory
{
public:
    ScriptingMethod* FindMethod(ScriptingClass* klass, const char* name, int searchFlags) override
    {
        ++finds;
        ScriptingMethod* method = m_Mono.FindMethod(klass, name, searchFlags);
        creates += method != nullptr ? 1 : 0;
        return method;
    }
    ScriptingMethod* CreateMethod(ScriptingRuntimeMethodPtr method) override
    {
        ++creates;
        return m_Mono.CreateMethod(method);
    }
    void ReleaseMethod(ScriptingMethod* method) override
    {
        ++releases;
        m_Mono.ReleaseMethod(method);
    }

    int finds = 0;
    int creates = 0;
    int releases = 0;

private:
    ScriptingMethodFactory_Mono m_Mono;
};

// Classes by name from the test module, counting the look-ups.
class TestModuleProvider final : public IScriptingTypeProvider
{
public:
    ScriptingClass* FindClass(const char* assemblyName, const char* nameSpace, const char* name) override
    {
        ++finds;
        lastNamespace = nameSpace;
        return GetTestClass(LoadTestModule("OrvelMonoTests.dll"), nameSpace, name);
    }
    ScriptingClass* ConvertRuntimeTypeToClass(ScriptingClass* runtimeType) override { return runtimeType; }
    void ReleaseRuntimeType(ScriptingClass*) override { ++releases; }

    int finds = 0;
    int releases = 0;
    std::string lastNamespace;
};

class ScriptingMethodRegistryTest : public ::testing::Test
{
protected:
    ScriptingClass* Base() { return GetMonoTestsClass("RegistryBase"); }
    ScriptingClass* Derived() { return GetMonoTestsClass("RegistryDerived"); }

    TestModuleProvider m_Provider;
    ScriptingTypeRegistry m_Types {&m_Provider};
    CountingFactory m_Factory;
    ScriptingMethodRegistry m_Registry {&m_Factory, &m_Types};
};

std::vector<std::string> Names(const std::vector<ScriptingMethod*>& methods)
{
    std::vector<std::string> names;
    for (ScriptingMethod* method : methods)
        names.emplace_back(ScriptingMethodGetName(method));
    return names;
}
} // namespace

TEST_F(ScriptingMethodRegistryTest, SearchFlagsSelectByKindAndParameters)
{
    ASSERT_NE(Derived(), nullptr);
    // "Mixed" is declared twice by RegistryDerived: static Mixed(int) first, then instance Mixed().
    const struct
    {
        const char* name;
        int flags;
        bool found;
        bool isInstance;
    } cases[] = {
        {"Mixed", kScriptingMethodAnyMethod, true, false},
        {"Mixed", kScriptingMethodInstanceOnly, true, true},
        {"Mixed", kScriptingMethodWithoutParameters, true, true},
        {"Mixed", kScriptingMethodStaticOnly | kScriptingMethodWithoutParameters, false, false},
        {"StaticInBase", kScriptingMethodInstanceOnly, false, false},
        {"StaticInBase", kScriptingMethodStaticOnly, true, false},
        {"TakesArgument", kScriptingMethodWithoutParameters, false, false},
        {"OnlyInBase", kScriptingMethodDontSearchBaseClasses, false, false},
        {"NoSuchMethod", kScriptingMethodAnyMethod, false, false},
    };
    for (const auto& c : cases)
    {
        ScriptingMethod* method = m_Registry.GetMethod(Derived(), c.name, c.flags);
        EXPECT_EQ(method != nullptr, c.found) << c.name << " flags " << c.flags;
        if (method != nullptr && c.found)
        {
            EXPECT_EQ(ScriptingMethodGetIsInstance(method), c.isInstance) << c.name << " flags " << c.flags;
        }
    }
    EXPECT_EQ(m_Registry.GetMethod(nullptr, "Mixed", 0), nullptr);
}

// Each (class, name, flags) is resolved once, the answer null included, and a cached answer never
// differs from what a fresh search with those flags gives.
TEST_F(ScriptingMethodRegistryTest, AnswersAreCachedPerSearchFlags)
{
    EXPECT_EQ(m_Registry.GetMethod(Base(), "TakesArgument", kScriptingMethodWithoutParameters), nullptr);
    const int findsAfterMiss = m_Factory.finds;
    EXPECT_EQ(m_Registry.GetMethod(Base(), "TakesArgument", kScriptingMethodWithoutParameters), nullptr);
    EXPECT_EQ(m_Factory.finds, findsAfterMiss) << "a remembered null asks the runtime nothing";
    // The null remembered for "no parameters" does not hide the method from other flags.
    EXPECT_NE(m_Registry.GetMethod(Base(), "TakesArgument", kScriptingMethodInstanceOnly), nullptr);

    // Found in the base class: remembered under both classes, one record.
    ScriptingMethod* throughDerived = m_Registry.GetMethod(Derived(), "OnlyInBase", 0);
    ASSERT_NE(throughDerived, nullptr);
    const int finds = m_Factory.finds;
    EXPECT_EQ(m_Registry.GetMethod(Base(), "OnlyInBase", 0), throughDerived);
    EXPECT_EQ(m_Registry.GetMethod(Derived(), "OnlyInBase", 0), throughDerived);
    EXPECT_EQ(m_Factory.finds, finds);
    // "This class only" is asked on its own: the base's method is not the derived class's answer.
    EXPECT_EQ(m_Registry.GetMethod(Derived(), "OnlyInBase", kScriptingMethodDontSearchBaseClasses), nullptr);
    EXPECT_EQ(m_Registry.GetMethod(Base(), "OnlyInBase", kScriptingMethodDontSearchBaseClasses), throughDerived);
}

TEST_F(ScriptingMethodRegistryTest, OneRecordPerRuntimeMethod)
{
    ScriptingMethod* byName = m_Registry.GetMethod(Derived(), "OnlyInBase", 0);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(m_Registry.GetMethodFromRuntimeMethod(byName->runtimeMethod), byName);

    // A record made from the runtime method first is the one a later look-up by name returns.
    MonoMethod* runtime = mono_class_get_method_from_name(ToMonoClass(Base()), "StaticInBase", 0);
    ScriptingMethod* fromRuntime = m_Registry.GetMethodFromRuntimeMethod(runtime);
    ASSERT_NE(fromRuntime, nullptr);
    EXPECT_EQ(m_Registry.GetMethod(Derived(), "StaticInBase", 0), fromRuntime);
    EXPECT_EQ(m_Registry.GetMethodFromRuntimeMethod(nullptr), nullptr);

    // The override and the overridden method are two methods, each with its own record.
    ScriptingMethod* derivedOverride = m_Registry.GetMethod(Derived(), "Overridden", 0);
    ScriptingMethod* baseVirtual = m_Registry.GetMethod(Base(), "Overridden", 0);
    EXPECT_NE(derivedOverride, baseVirtual);

    const size_t records = m_Registry.GetRecordCount();
    EXPECT_EQ(static_cast<size_t>(m_Factory.creates - m_Factory.releases), records);
    m_Registry.UnloadAllMethods();
    EXPECT_EQ(m_Registry.GetRecordCount(), 0u);
    EXPECT_EQ(m_Factory.creates, m_Factory.releases) << "every record released exactly once";
}

TEST_F(ScriptingMethodRegistryTest, AllMethodsWalksTheBasesUnlessThisClassOnly)
{
    std::vector<ScriptingMethod*> instanceMethods;
    m_Registry.AllMethods(Derived(), instanceMethods, kScriptingMethodInstanceOnly);
    const std::vector<std::string> names = Names(instanceMethods);
    // The derived class's own first (declaration order), then the base's, then System.Object's.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("OnlyInDerived"), at("OnlyInBase"));
    EXPECT_LT(at("OnlyInBase"), at("ToString"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Mixed"), 1) << "the static overload is left out";
    EXPECT_EQ(std::count(names.begin(), names.end(), "StaticInBase"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Overridden"), 2);

    std::vector<ScriptingMethod*> own;
    m_Registry.AllMethods(Derived(), own, kScriptingMethodInstanceOnly | kScriptingMethodDontSearchBaseClasses);
    const std::vector<std::string> ownNames = Names(own);
    EXPECT_EQ(std::count(ownNames.begin(), ownNames.end(), "OnlyInBase"), 0);
    EXPECT_EQ(std::count(ownNames.begin(), ownNames.end(), "OnlyInDerived"), 1);
}

// The factory searches one class only; the registry walks the bases.
TEST_F(ScriptingMethodRegistryTest, FactoryFindsOnlyTheClassesOwnMethods)
{
    ScriptingMethodFactory_Mono factory;
    EXPECT_EQ(factory.FindMethod(Derived(), "OnlyInBase", 0), nullptr);
    ScriptingMethod* own = factory.FindMethod(Derived(), "OnlyInDerived", 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->isInstance, 1);
    EXPECT_EQ(own->directEntry, nullptr) << "calls go through the runtime's invoke";
    factory.ReleaseMethod(own);
    factory.ReleaseMethod(nullptr);
}

TEST_F(ScriptingMethodRegistryTest, MethodsByClassNameGoThroughTheTypeRegistry)
{
    EXPECT_EQ(m_Registry.GetMethodByClassName("OrvelMonoTests.dll", "OrvelMonoTests", "RegistryDerived", "OnlyInBase"),
              m_Registry.GetMethod(Derived(), "OnlyInBase", 0));
    EXPECT_EQ(m_Registry.GetMethodByClassName("OrvelMonoTests.dll", "OrvelMonoTests", "NoSuchClass", "OnlyInBase"), nullptr);
}

TEST(ScriptingTypeRegistry, RemembersEveryAnswerUnderModuleAndQualifiedName)
{
    TestModuleProvider provider;
    ScriptingTypeRegistry registry(&provider);
    ScriptingClass* derived = registry.GetType("OrvelMonoTests.dll", "OrvelMonoTests", "RegistryDerived");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(registry.GetType("OrvelMonoTests.dll", "OrvelMonoTests", "RegistryDerived"), derived);
    EXPECT_EQ(provider.finds, 1);
    // A name no module defines is remembered as null.
    EXPECT_EQ(registry.GetType("OrvelMonoTests.dll", "OrvelMonoTests", "Missing"), nullptr);
    EXPECT_EQ(registry.GetType("OrvelMonoTests.dll", "OrvelMonoTests", "Missing"), nullptr);
    EXPECT_EQ(provider.finds, 2);
    // The global namespace: keyed by the bare name, given to the provider as "".
    EXPECT_EQ(ScriptingTypeRegistry::QualifiedName("", "Bare"), "Bare");
    EXPECT_EQ(ScriptingTypeRegistry::QualifiedName(nullptr, "Bare"), "Bare");
    EXPECT_EQ(ScriptingTypeRegistry::QualifiedName("A.B", "C"), "A.B.C");
    registry.GetType("Other.dll", nullptr, "Bare");
    EXPECT_EQ(provider.lastNamespace, "");
    EXPECT_EQ(registry.GetCachedNameCount(), 3u);
    // The same qualified name under another module is another key.
    registry.GetType("Other.dll", "OrvelMonoTests", "RegistryDerived");
    EXPECT_EQ(provider.finds, 4);

    EXPECT_EQ(registry.GetClass(derived), derived);
    EXPECT_EQ(registry.GetClass(nullptr), nullptr);
    EXPECT_EQ(registry.GetCachedRuntimeTypeCount(), 1u);
    // A managed System.Type object names its class through the same cache.
    EXPECT_EQ(GetScriptingClassFromSystemType(registry, ScriptingClassToSystemType(derived)), derived);
    EXPECT_EQ(GetScriptingClassFromSystemType(registry, nullptr), nullptr);
    EXPECT_EQ(registry.GetCachedRuntimeTypeCount(), 1u);
    registry.Clear();
    EXPECT_EQ(registry.GetCachedNameCount(), 0u);
    EXPECT_EQ(provider.releases, 1);
}
