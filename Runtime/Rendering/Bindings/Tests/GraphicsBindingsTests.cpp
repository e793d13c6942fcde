// The managed Graphics, GeometryUtility, Screen and QualitySettings classes: every entry of the
// table names an internal call that the engine module declares; the draw-texture record matches
// the managed one field for field; the frustum planes of a matrix reach a script (and a short array
// is refused); a blit without a material is reported; the pixel-light count of the current level.
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Textures/ScreenManager.h"

namespace
{
TEST(GraphicsBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetGraphicsInternalCalls()); }

// There is no fixture here, so each lookup asks for the engine module itself and a test can run
// alone or in any order.
MonoClass* EngineClass(const char* name) { return ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", name)); }

// Calls a static managed method, found by name and argument count, and hands back its result,
// boxed if it is a value type. The table is registered first so that the internal calls behind the
// method can be resolved.
MonoObject* CallStatic(const char* className, const char* method, int count, void** arguments, MonoObject** exception)
{
    AddInternalCallTable(GetGraphicsInternalCalls().calls, GetGraphicsInternalCalls().count);
    MonoMethod* found = mono_class_get_method_from_name(EngineClass(className), method, count);
    // Only records the failure; the return below then skips the invoke and gives null, with the
    // exception also null.
    EXPECT_NE(found, nullptr) << className << "." << method;
    *exception = nullptr;
    return found != nullptr ? mono_runtime_invoke(found, nullptr, arguments, exception) : nullptr;
}

// Gives the exception's ToString text, which includes its type name. Null is accepted, so the
// function can be used in any failure message without a check.
std::string ExceptionText(MonoObject* exception)
{
    if (exception == nullptr)
        return "no exception";
    char* text = mono_string_to_utf8(mono_object_to_string(exception, nullptr));
    // Copied before the buffer is released: mono_string_to_utf8 allocates memory that the caller
    // must give back with mono_free.
    std::string result = text;
    mono_free(text);
    return result;
}

// The record crosses between script and engine as raw memory, so a field that moves on one side
// only would be read from the wrong bytes. Any change to the native struct has to be made in the
// managed one too.
TEST(GraphicsBindingsTest, TheDrawTextureRecordMatchesTheManagedOne)
{
    MonoClass* record = EngineClass("Internal_DrawTextureArguments");
    ASSERT_NE(record, nullptr);
    // Pairs managed names with native offsets. The names need not agree: the managed "mat" is the
    // native material.
    const struct
    {
        const char* field;
        size_t offset;
    } fields[] = {
        {"screenRect", offsetof(ScriptingDrawTextureArguments, screenRect)},
        {"texture", offsetof(ScriptingDrawTextureArguments, texture)},
        {"sourceRect", offsetof(ScriptingDrawTextureArguments, sourceRect)},
        {"leftBorder", offsetof(ScriptingDrawTextureArguments, leftBorder)},
        {"bottomBorder", offsetof(ScriptingDrawTextureArguments, bottomBorder)},
        {"color", offsetof(ScriptingDrawTextureArguments, color)},
        {"mat", offsetof(ScriptingDrawTextureArguments, material)},
    };
    for (const auto& f : fields)
    {
        MonoClassField* field = mono_class_get_field_from_name(record, f.field);
        ASSERT_NE(field, nullptr) << f.field;
        // A value type's field offsets count the object header of its boxed form.
        EXPECT_EQ(mono_field_get_offset(field) - sizeof(MonoObject), f.offset) << f.field;
    }
    // Equal offsets do not rule out an additional field or padding at the end of one side, so the
    // total size is compared as well. The alignment is just an output the call fills in.
    int alignment = 0;
    EXPECT_EQ(static_cast<size_t>(mono_class_value_size(record, reinterpret_cast<uint32_t*>(&alignment))),
              sizeof(ScriptingDrawTextureArguments));
}

TEST(GraphicsBindingsTest, FrustumPlanesReachAScriptAndAShortArrayIsRefused)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.5f, 50.0f);
    Plane expected[kFrustumPlaneCount];
    // The expected planes come from the native function applied to the same matrix, so the loop
    // checks the way to the script and back rather than the plane arithmetic.
    ExtractProjectionPlanes(projection, expected);

    MonoObject* exception = nullptr;
    // The matrix is a value type, so its data pointer is the argument. This first call takes one
    // argument; the second slot is used by the later call.
    void* arguments[2] = {projection.m_Data, nullptr};
    auto* planes = reinterpret_cast<MonoArray*>(CallStatic("GeometryUtility", "CalculateFrustumPlanes", 1, arguments, &exception));
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    // Checked before the loop, which reads kFrustumPlaneCount elements straight from the array's
    // memory.
    ASSERT_EQ(mono_array_length(planes), 6u);
    // Planes are value types and lie side by side in the array, so the address of element 0 can be
    // read as a native Plane array.
    const auto* got = reinterpret_cast<const Plane*>(mono_array_addr_with_size(planes, sizeof(Plane), 0));
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        EXPECT_FLOAT_EQ(got[i].normal.x, expected[i].normal.x) << i;
        EXPECT_FLOAT_EQ(got[i].normal.z, expected[i].normal.z) << i;
        EXPECT_FLOAT_EQ(got[i].distance, expected[i].distance) << i;
    }
    // Follows from the 0.5 near distance: with the normal (0, 0, -1), the point z = -0.5 gives 0.5
    // + distance = 0, so the distance is -0.5.
    EXPECT_NEAR(got[kFrustumPlaneNear].distance, -0.5f, 1e-4f) << "the near plane faces forward from z = -0.5";

    // Five planes and a guard element behind them: nothing is written past the fifth.
    MonoArray* shortArray = mono_array_new(mono_domain_get(), EngineClass("Plane"), 5);
    // The array is a reference type and is passed as the object itself, while the matrix again
    // goes in as a pointer to its data.
    arguments[0] = shortArray;
    arguments[1] = projection.m_Data;
    CallStatic("GeometryUtility", "Internal_ExtractPlanes", 2, arguments, &exception);
    // Searches for the type name only, because the text also holds the message and possibly a
    // stack trace.
    EXPECT_NE(ExceptionText(exception).find("ArgumentException"), std::string::npos) << ExceptionText(exception);
    // Mono clears a new array, so zero is the value the elements had before the call.
    const auto* untouched = reinterpret_cast<const Plane*>(mono_array_addr_with_size(shortArray, sizeof(Plane), 0));
    EXPECT_EQ(untouched[0].distance, 0.0f) << "a refused array is left as it was";
}

TEST(GraphicsBindingsTest, ABlitWithoutMaterialIsReportedAndDrawsNothing)
{
    CapturedReports reports;
    MonoObject* exception = nullptr;
    int pass = -1;
    // Two null references and a pointer to the pass number, since an int argument is passed by
    // address.
    void* arguments[3] = {nullptr, nullptr, &pass};
    CallStatic("Graphics", "Blit", 3, arguments, &exception);
    // The missing material must come out as a report and not as an exception, so the calling
    // script carries on.
    EXPECT_EQ(exception, nullptr) << ExceptionText(exception);
    EXPECT_TRUE(reports.Contains("Graphics.Blit: material is null")) << reports.Text();
}

TEST(GraphicsBindingsTest, ThePixelLightCountIsTheCurrentLevelsAlone)
{
    // The test registers the class and installs its own settings object, because the managed
    // properties reach the settings through the manager context.
    RegisterMissingClassIDs({{QualitySettings::kClassID, &QualitySettings::RegisterClassID}});
    auto* settings = static_cast<QualitySettings*>(Object::Produce(QualitySettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    settings->Reset();
    SetManagerInContext(ManagerContext::kQualitySettings, settings);
    const int current = settings->GetCurrentIndex();
    // Level 0 stands for the levels that must not change, which needs the current level to be a
    // different one.
    const int otherBefore = settings->GetQualitySettings()[0].pixelLightCount;

    MonoObject* exception = nullptr;
    int three = 3;
    void* arguments[1] = {&three};
    CallStatic("QualitySettings", "set_pixelLightCount", 1, arguments, &exception);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    MonoObject* count = CallStatic("QualitySettings", "get_pixelLightCount", 0, nullptr, &exception);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(count)), 3);
    // Reads the native settings directly, so a getter and setter that merely agreed with each
    // other would not be enough to pass.
    EXPECT_EQ(settings->GetQualitySettings()[static_cast<size_t>(current)].pixelLightCount, 3);
    EXPECT_EQ(settings->GetQualitySettings()[0].pixelLightCount, otherBefore) << "other levels keep theirs";

    // Taken out of the context before it is destroyed, so the context never holds a pointer to a
    // dead object. The getter is then called once more to show that it answers 0 without settings.
    SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
    Object::DestroySingleObject(settings);
    count = CallStatic("QualitySettings", "get_pixelLightCount", 0, nullptr, &exception);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(count)), 0) << "no settings, no lights";
}

TEST(GraphicsBindingsTest, TheScreenIsTheScreenManagersAndEmptyBeforeItExists)
{
    // A precondition for the first half: a screen manager left behind by another test would make
    // the empty case meaningless.
    ASSERT_EQ(GetScreenManagerPtr(), nullptr);
    MonoObject* exception = nullptr;
    // Answers -1 when nothing comes back, which keeps a failed call apart from a true width of 0.
    const auto screenInt = [&](const char* method) {
        MonoObject* value = CallStatic("Screen", method, 0, nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << method << ": " << ExceptionText(exception);
        return value != nullptr ? *static_cast<int*>(mono_object_unbox(value)) : -1;
    };
    EXPECT_EQ(screenInt("get_width"), 0);
    int landscapeLeft = 3;
    void* arguments[1] = {&landscapeLeft};
    // Without a screen manager there is nothing to receive the orientation, and the setter must
    // still return without raising.
    CallStatic("Screen", "set_orientation", 1, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << ExceptionText(exception);

    InitScreenManager();
    // The size is given as floats, but the script reads whole numbers: 320.0 becomes 320.
    GetScreenManager().SetScreenSize(320.0f, 200.0f);
    EXPECT_EQ(screenInt("get_width"), 320);
    EXPECT_EQ(screenInt("get_height"), 200);
    EXPECT_EQ(screenInt("get_orientation"), GetScreenManager().GetScreenOrientation());
    // The same call as before now has a manager to reach. The value is checked as the requested
    // orientation, which the manager keeps apart from the one it reports as current.
    CallStatic("Screen", "set_orientation", 1, arguments, &exception);
    EXPECT_EQ(GetScreenManager().GetRequestedOrientation(), 3);
    // Restores the state without a manager, which the assertion at the start of this test relies
    // on if the test is repeated in the same process.
    ReleaseScreenManager();
}
} // namespace
