// The managed Display's calls: every entry names an internal call of the engine module, and the
// public members reach a virtual display of the real Mesa surface (its size, its buffers, a
// rendering-resolution request taken at the next present); a zero handle is the main screen; the
// handle of a screen disconnected since names no display and writes nothing. The list the engine
// reports replaces the managed one; an empty one is refused and changes nothing.
#include "Classes/DisplayBindings/DisplayBindings.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Classes/Orvel/DisplayManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
TEST(DisplayBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetDisplayInternalCalls()); }

// Each test runs against a new display manager of two displays over an 80 by 60 main screen. The
// list observer does nothing, so the managed list changes when a test calls RecreateDisplayList
// itself; the second test counts on finding the placeholder list.
class DisplayScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The calls are added before the engine module is loaded, so that they can be resolved by
        // the time a test invokes a managed member that needs one.
        AddInternalCallTable(GetDisplayInternalCalls().calls, GetDisplayInternalCalls().count);
        m_Class = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Display"));
        ASSERT_NE(m_Class, nullptr);
        // The observer and the screen size are set before Initialize: a list reported while the
        // displays are made goes to the empty observer, and both displays come out at 80 by 60.
        SetDisplayListObserver([](const std::vector<OrvelScreen*>&) {});
        SetMainScreenSize(UISize {80.0f, 60.0f});
        DisplayManager::Initialize(2);
    }
    void TearDown() override
    {
        // The manager goes first, while the empty observer is still in place to take whatever its
        // destruction reports.
        DisplayManager::Destroy();
        SetDisplayListObserver(nullptr);
    }
    // A managed Display for the native handle (its internal constructor).
    MonoObject* ManagedDisplay(void* handle)
    {
        // mono_object_new allocates without running a constructor, so the constructor is looked up
        // by its parameter count and invoked on the raw object.
        MonoObject* display = mono_object_new(mono_domain_get(), m_Class);
        MonoMethod* constructor = mono_class_get_method_from_name(m_Class, ".ctor", 1);
        EXPECT_NE(constructor, nullptr);
        // Mono takes a value-type argument by address, so the IntPtr parameter gets the address of
        // handle and not the handle itself.
        void* arguments[] = {&handle};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(constructor, display, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return display;
    }
    // Invokes a method found by name and argument count; a null display calls a static one.
    // Value-type arguments are given by address, and values has room for four at most. A missing
    // method or a managed exception fails the test.
    MonoObject* Call(MonoObject* display, const char* method, std::initializer_list<void*> arguments = {})
    {
        MonoMethod* found = mono_class_get_method_from_name(m_Class, method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        void* values[4] = {};
        int i = 0;
        for (void* argument : arguments)
            values[i++] = argument;
        // With an exception slot given, a managed throw comes back here as an object to be checked
        // instead of going unhandled.
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(found, display, values, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    // The getter's int comes back boxed. A failed call gives -1, which stays apart from the 0 that
    // a display without a screen answers.
    int Int(MonoObject* display, const char* getter)
    {
        MonoObject* boxed = Call(display, getter);
        return boxed != nullptr ? *static_cast<int*>(mono_object_unbox(boxed)) : -1;
    }
    // Mirrors the managed struct's two 32-bit words, as the unboxed result is read through this
    // type.
    struct RenderBuffer
    {
        int32_t renderTextureInstanceID;
        uint32_t bufferHandle;
    };
    RenderBuffer Buffer(MonoObject* display, const char* getter)
    {
        MonoObject* boxed = Call(display, getter);
        return boxed != nullptr ? *static_cast<RenderBuffer*>(mono_object_unbox(boxed)) : RenderBuffer {-1, 0};
    }

    MonoClass* m_Class = nullptr;
};

TEST_F(DisplayScriptTest, AScriptReadsAVirtualDisplayAndAsksForAnotherResolution)
{
    // Index 1 is a display beside the main one, so the main screen's surface stays unmade until
    // the placeholder part below.
    DisplayManager& manager = DisplayManager::Instance();
    DisplayConnection* other = manager.displayAt(1);
    ASSERT_NE(other, nullptr);
    MonoObject* display = ManagedDisplay(other->screen);

    // The first question makes the display's view and surface.
    EXPECT_EQ(Int(display, "get_systemWidth"), 80);
    EXPECT_EQ(Int(display, "get_systemHeight"), 60);
    EXPECT_EQ(Int(display, "get_renderingWidth"), 80);
    ASSERT_NE(other->surface.systemFB, 0u);
    const RenderBuffer color = Buffer(display, "get_colorBuffer");
    const RenderBuffer depth = Buffer(display, "get_depthBuffer");
    EXPECT_EQ(color.bufferHandle, other->surface.engineColorBuffer);
    EXPECT_EQ(depth.bufferHandle, other->surface.engineDepthBuffer);
    EXPECT_NE(color.bufferHandle, 0u);
    EXPECT_EQ(color.renderTextureInstanceID, 0) << "only the handle word is written";

    int width = 40, height = 30;
    // The same width and height variables are passed by address here, to Activate and to the stale
    // display further down.
    Call(display, "SetRenderingResolution", {&width, &height});
    EXPECT_TRUE(other->needRecreateSurface);
    EXPECT_EQ(other->surface.targetW, 80u) << "taken at the next present, not before";
    // Presenting takes up the pending request, and the target goes from 80 by 60 to 40 by 30.
    manager.presentAllButMain();
    EXPECT_EQ(other->surface.targetW, 40u);
    EXPECT_EQ(other->surface.targetH, 30u);
    int rate = 60;
    Call(display, "Activate", {&width, &height, &rate});

    // The zero handle the managed list holds before the first list arrives: the main screen.
    DisplayConnection* main = manager.mainDisplay();
    ASSERT_EQ(main->surface.systemFB, 0u) << "nothing asked of the main screen yet";
    MonoObject* placeholder = ManagedDisplay(nullptr);
    EXPECT_EQ(Int(placeholder, "get_systemWidth"), 80);
    EXPECT_NE(main->surface.systemFB, 0u) << "the question made the main screen's surface";
    EXPECT_EQ(Buffer(placeholder, "get_colorBuffer").bufferHandle, main->surface.engineColorBuffer);

    // A screen disconnected since: its handle names no display, nothing is written or read.
    OrvelScreen* gone = manager.screenDidConnect(UISize {32.0f, 32.0f});
    MonoObject* stale = ManagedDisplay(gone);
    // From here on the pointer is a mere value: the managed object still holds it, but no live
    // connection matches it.
    manager.screenDidDisconnect(gone);
    // A 0, not the helper's -1, shows that the getter ran and that its out value was left
    // untouched.
    EXPECT_EQ(Int(stale, "get_systemWidth"), 0);
    EXPECT_EQ(Buffer(stale, "get_colorBuffer").bufferHandle, 0u);
    // Passes when nothing is thrown; the count after it shows that the third screen came and went,
    // leaving the first two.
    Call(stale, "SetRenderingResolution", {&width, &height});
    EXPECT_EQ(manager.displayCount(), 2);
}
// The handle a managed Display holds.
void* DisplayHandleOf(MonoObject* display)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(display), "m_Ptr");
    // Starts at -1 so that a missing field cannot pass for the zero handle, which is a valid
    // answer here.
    void* handle = reinterpret_cast<void*>(-1);
    if (field != nullptr)
        mono_field_get_value(display, field, &handle);
    return handle;
}

TEST_F(DisplayScriptTest, TheEngineListReplacesDisplaysAndMainButAnEmptyListChangesNothing)
{
    MonoClassField* displaysField = mono_class_get_field_from_name(m_Class, "displays");
    ASSERT_NE(displaysField, nullptr);
    // Mono reads a static field through the class's vtable in a given domain, not through an
    // object.
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), m_Class);
    // Reads the field anew at each call, so a replaced array is noticed.
    auto displays = [&] {
        MonoArray* array = nullptr;
        mono_field_static_get_value(vtable, displaysField, &array);
        return array;
    };
    // A failed ASSERT inside the lambda leaves the lambda alone; the test itself goes on.
    auto recreate = [&](MonoArray* handles) {
        MonoMethod* method = mono_class_get_method_from_name(m_Class, "RecreateDisplayList", 1);
        ASSERT_NE(method, nullptr);
        // An array is a reference type, so it is passed as it is, without taking its address; null
        // is a legal value for it.
        void* arguments[] = {handles};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << "the list is refused, not failed on";
    };

    // Before any report: one placeholder display with a zero handle, which is main.
    MonoObject* placeholder = Call(nullptr, "get_main");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(DisplayHandleOf(placeholder), nullptr);
    ASSERT_EQ(mono_array_length(displays()), 1u);

    // The two handles are made-up numbers. They are compared and never used for a display call, so
    // no screen needs to stand behind them.
    MonoArray* two = mono_array_new(mono_domain_get(), mono_get_intptr_class(), 2);
    mono_array_set(two, void*, 0, reinterpret_cast<void*>(0x1000));
    mono_array_set(two, void*, 1, reinterpret_cast<void*>(0x2000));
    recreate(two);
    // Kept to compare by identity below: a refused list has to leave this very array in place, not
    // an equal copy.
    MonoArray* reported = displays();
    ASSERT_EQ(mono_array_length(reported), 2u);
    EXPECT_EQ(DisplayHandleOf(mono_array_get(reported, MonoObject*, 1)), reinterpret_cast<void*>(0x2000));
    MonoObject* main = Call(nullptr, "get_main");
    EXPECT_EQ(main, mono_array_get(reported, MonoObject*, 0));
    EXPECT_EQ(DisplayHandleOf(main), reinterpret_cast<void*>(0x1000));
    EXPECT_EQ(DisplayHandleOf(placeholder), nullptr) << "an older display keeps its handle";

    // Both forms of an empty list are tried, an array of length 0 and a null reference.
    for (MonoArray* refused : {mono_array_new(mono_domain_get(), mono_get_intptr_class(), 0), static_cast<MonoArray*>(nullptr)})
    {
        // Made anew for each form, before the call, so that each refusal has to bring its own
        // message.
        CapturedReports reports;
        recreate(refused);
        EXPECT_EQ(displays(), reported);
        EXPECT_EQ(Call(nullptr, "get_main"), main);
        EXPECT_TRUE(reports.Contains("the display list is empty")) << reports.Text();
    }
}
} // namespace
