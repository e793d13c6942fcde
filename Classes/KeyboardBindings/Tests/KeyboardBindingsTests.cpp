// The managed TouchScreenKeyboard's calls: every entry names an internal call of the engine
// module; a keyboard made through the constructor helper opens the keyboard with its text and
// flags, reads it while it exists and reads as empty and not done once destroyed.
#include "Classes/KeyboardBindings/KeyboardBindings.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Classes/UI/Keyboard.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
TEST(KeyboardBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetKeyboardInternalCalls()); }

struct Arguments
{
    uint32_t keyboardType, autocorrection, multiline, secure, alert;
};

template <class F>
F Call(const char* name)
{
    AddInternalCallTable(GetKeyboardInternalCalls().calls, GetKeyboardInternalCalls().count);
    for (int i = 0; i < GetKeyboardInternalCalls().count; ++i)
        if (std::string(GetKeyboardInternalCalls().calls[i].name) == name)
            return reinterpret_cast<F>(const_cast<void*>(GetKeyboardInternalCalls().calls[i].function));
    return nullptr;
}

TEST(KeyboardBindingsTest, AKeyboardOpensWithItsTextAndReadsEmptyOnceDestroyed)
{
    KeyboardDelegate::DestroyInstance();
    ASSERT_TRUE(KeyboardDelegate::Initialize());
    MonoClass* klass = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "TouchScreenKeyboard"));
    ASSERT_NE(klass, nullptr);
    MonoObject* keyboard = mono_object_new(mono_domain_get(), klass);
    auto construct = Call<void (*)(MonoObject*, const Arguments*, MonoString*, MonoString*)>(
        "OrvelEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper");
    auto text = Call<MonoString* (*)(MonoObject*)>("OrvelEngine.TouchScreenKeyboard::get_text");
    auto done = Call<MonoBoolean (*)(MonoObject*)>("OrvelEngine.TouchScreenKeyboard::get_done");
    auto destroy = Call<void (*)(MonoObject*)>("OrvelEngine.TouchScreenKeyboard::Destroy");
    ASSERT_TRUE(construct && text && done && destroy);

    const Arguments arguments {3, 0, 0, 0, 0};
    construct(keyboard, &arguments, ScriptingStringNew("typed"), ScriptingStringNew("hint"));
    KeyboardDelegate& delegate = KeyboardDelegate::Instance();
    EXPECT_TRUE(delegate.active());
    EXPECT_FALSE(delegate.IsMultiline());
    EXPECT_EQ(delegate.GetKeyboardType(), 3);
    EXPECT_EQ(delegate.GetPlaceholder(), "hint");
    EXPECT_EQ(MonoStringToStdString(text(keyboard)), "typed");
    EXPECT_FALSE(done(keyboard));
    delegate.textInputDone();
    EXPECT_TRUE(done(keyboard));

    // A flag of 2 is true: a multi-line keyboard replaces the first one (which is not freed twice).
    const Arguments multiline {0, 0, 2, 0, 0};
    construct(keyboard, &multiline, ScriptingStringNew("two"), nullptr);
    EXPECT_TRUE(delegate.IsMultiline());

    destroy(keyboard);
    destroy(keyboard); // a second time: nothing
    destroy(nullptr);
    EXPECT_EQ(MonoStringToStdString(text(keyboard)), "");
    EXPECT_FALSE(done(keyboard));
    KeyboardDelegate::DestroyInstance();
}

// The managed OpenKeyboard of five arguments packs its record in the native order and opens the
// keyboard with an empty placeholder.
TEST(KeyboardBindingsTest, TheShortOpenKeyboardPacksItsFlagsAndLeavesNoPlaceholder)
{
    KeyboardDelegate::DestroyInstance();
    ASSERT_TRUE(KeyboardDelegate::Initialize());
    AddInternalCallTable(GetKeyboardInternalCalls().calls, GetKeyboardInternalCalls().count);
    MonoClass* klass = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "TouchScreenKeyboard"));
    ASSERT_NE(klass, nullptr);
    MonoMethod* open = mono_class_get_method_from_name(klass, "OpenKeyboard", 5);
    ASSERT_NE(open, nullptr);
    int numberPad = 4;
    MonoBoolean autocorrection = 0, multiline = 1, secure = 0;
    void* arguments[] = {ScriptingStringNew("12"), &numberPad, &autocorrection, &multiline, &secure};
    MonoObject* thrown = nullptr;
    MonoObject* keyboard = mono_runtime_invoke(open, nullptr, arguments, &thrown);
    ASSERT_EQ(thrown, nullptr);
    ASSERT_NE(keyboard, nullptr);
    KeyboardDelegate& delegate = KeyboardDelegate::Instance();
    EXPECT_TRUE(delegate.active());
    EXPECT_EQ(delegate.GetKeyboardType(), 4);
    EXPECT_TRUE(delegate.IsMultiline());
    EXPECT_EQ(delegate.GetPlaceholder(), "");
    Call<void (*)(MonoObject*)>("OrvelEngine.TouchScreenKeyboard::Destroy")(keyboard);
    KeyboardDelegate::DestroyInstance();
}
} // namespace
