// The scripts' font-rebuild callback through the script runtime: a dynamic font whose texture is
// rebuilt inside one CacheCharactersForText call calls its managed Font's textureRebuildCallback
// once for that call; a call without a rebuild calls nothing.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

namespace
{
constexpr const char* kFontTestsModule = "OrvelFontTests.dll";

// Starts the script world on the first call and returns the same manager afterwards, or null if
// the scripts did not load.
MonoManager* StartFontScriptWorld()
{
    static MonoManager* s_Manager = nullptr;
    static bool s_Done = false;
    if (s_Done)
        return s_Manager;
    // Set before the work starts, so a failed start is remembered: later tests get null at once
    // and the world is not started a second time.
    s_Done = true;
    StartTestWorld({.registerClasses =
                        [] {
                            RegisterScriptWorldClasses();
                            Texture2D::RegisterClassID();
                            Font::RegisterClassID();
                        },
                    .beforeClassInit = &RegisterScriptWorldServices});
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The assembly names have to be set before AwakeAfterLoad, which loads them. The test module
    // comes last, after the engine assemblies.
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kFontTestsModule});
    {
        // Messages logged during loading are captured here and not checked. Success is judged by
        // the reload result alone, where 0 means that the assemblies loaded.
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (manager->GetLastReloadResult() == 0)
        s_Manager = manager;
    return s_Manager;
}

class FontRebuildCallback : public FontTest
{
protected:
    // The base set-up comes first because it installs the device that the fonts need. A failed
    // ASSERT here makes GoogleTest skip the test body, so tests can use m_Manager and m_Class
    // without checking them.
    void SetUp() override
    {
        FontTest::SetUp();
        m_Manager = StartFontScriptWorld();
        ASSERT_NE(m_Manager, nullptr) << "the test scripts did not load";
        m_Class = m_Manager->GetMonoClass("Rebuilds", "FontTests", kFontTestsModule);
        ASSERT_NE(m_Class, nullptr);
    }
    MonoObject* CallStatic(const char* name, void* argument)
    {
        // The argument also decides which overload is looked up: null means a method without
        // parameters, anything else a method with one. A null reference can therefore not be
        // passed as a real argument.
        MonoMethod* method = mono_class_get_method_from_name(ToMonoClass(m_Class), name, argument != nullptr ? 1 : 0);
        EXPECT_NE(method, nullptr) << name;
        // Mono takes reference arguments as the object pointer itself, so the wrapper goes into
        // the array directly, without boxing.
        void* arguments[] = {argument};
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, argument != nullptr ? arguments : nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << name;
        return result;
    }
    // An int returned from managed code arrives boxed, and unboxing gives a pointer to the value
    // inside it. The managed method must return an int.
    int Count() { return *static_cast<int*>(mono_object_unbox(CallStatic("Count", nullptr))); }

    MonoManager* m_Manager = nullptr;
    ScriptingClass* m_Class = nullptr;
};

TEST_F(FontRebuildCallback, ARebuildCallsTheScriptsCallbackOncePerCall)
{
    Font* font = MakeLiberationFont(16);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(font);
    ASSERT_NE(wrapper, nullptr);
    CallStatic("Watch", wrapper);
    // Counts are compared with this starting value, so calls counted earlier do not matter.
    const int before = Count();

    ASSERT_TRUE(Cache(*font, u"Hello"));
    EXPECT_EQ(Count(), before) << "no rebuild, no call";
    std::u16string many;
    // Takes 0x21 to 0x17E without 0x7F to 0xA0, which makes 350 - 34 = 316 different characters.
    // At size 40 they are meant to outgrow the texture more than once.
    for (char16_t c = 0x21; c < 0x17F; ++c)
        if (c < 0x7F || c > 0xA0)
            many.push_back(c);
    ASSERT_TRUE(Cache(*font, many, 40));
    // At least two rebuilds are needed for the next check to mean anything: with a single one, a
    // callback per rebuild and a callback per call would look the same.
    EXPECT_GE(font->GetRebuildCount(), 2);
    EXPECT_EQ(Count(), before + 1) << "one call for the call's rebuilds";
}

TEST_F(FontRebuildCallback, AHandlerAddedTwiceRunsTwiceAndOnceAfterOneRemoval)
{
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(MakeLiberationFont(16));
    ASSERT_NE(wrapper, nullptr);
    MonoObject* text = CallStatic("AddedTwiceRemovedOnce", wrapper);
    ASSERT_NE(text, nullptr);
    // The managed method returns its counts as one string, so the object can be cast to MonoString
    // and compared in one step.
    EXPECT_EQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(text)), "2 1 0");
}
} // namespace
