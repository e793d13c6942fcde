// The managed Texture and RenderTexture: their calls name internal calls of the engine module; a
// script's render texture is marked as made from a script and takes its size, depth (bits mapped
// to formats) and sRGB mode from its constructor; the texture base's sampling settings go through.
#include "Runtime/Rendering/Bindings/TextureBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/Tests/GfxTestDevice.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"
#include "Runtime/Rendering/Bindings/Texture2DBindings.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
TEST(TextureBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetTextureInternalCalls()); }

TEST(TextureBindingsTest, DepthBitsSelectNoneSixteenBitOrDepthWithStencil)
{
    // The cases sit on both sides of each limit: 0 and below give no depth buffer, 1 to 16 give
    // format 1, and 17 upwards gives format 2.
    const struct
    {
        int bits;
        int format;
    } cases[] = {{-8, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {24, 2}, {32, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(DepthBitsToDepthFormat(c.bits), c.format) << c.bits;
}

// Runs real managed constructors and properties against the native bindings. SetUp has to finish
// before New is used, because constructors need the class ids, the internal calls and the loaded
// engine module. Wrappers made through New are remembered, so that TearDown can destroy the native
// objects behind them.
class TextureScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The creation calls produce their native object by class id, so both ids must be
        // registered before a constructor runs.
        RegisterMissingClassIDs({{Texture2D::kClassID, &Texture2D::RegisterClassID}, {RenderTexture::kClassID, &RenderTexture::RegisterClassID}});
        AddInternalCallTable(GetTextureInternalCalls().calls, GetTextureInternalCalls().count);
        // The Texture2D table is needed as well, since one test reaches the base class calls
        // through a Texture2D.
        AddInternalCallTable(GetTexture2DInternalCalls().calls, GetTexture2DInternalCalls().count);
        m_Engine = LoadEngineModuleForTests();
        ASSERT_NE(m_Engine, nullptr);
    }
    void TearDown() override
    {
        // A wrapper without a native object, such as one whose constructor raised before binding,
        // is skipped by the null test.
        for (MonoObject* wrapper : m_Made)
            if (Object* object = WrapperToObject(wrapper))
                Object::DestroySingleObject(object);
    }
    // Allocates the managed object first and then runs its constructor as a separate step, since
    // mono_object_new runs none. The entries of arguments point at the values of value-type
    // parameters and must stay alive during the call. A managed exception comes back through
    // exception, which the caller has to check.
    MonoObject* New(const char* className, std::vector<void*> arguments, MonoObject** exception)
    {
        MonoClass* klass = ToMonoClass(GetTestClass(m_Engine, "OrvelEngine", className));
        MonoObject* wrapper = mono_object_new(mono_domain_get(), klass);
        // The lookup goes by name and parameter count alone, so the number of arguments picks the
        // constructor: two for Texture2D's size, three or five for RenderTexture.
        MonoMethod* constructor = mono_class_get_method_from_name(klass, ".ctor", static_cast<int>(arguments.size()));
        EXPECT_NE(constructor, nullptr);
        *exception = nullptr;
        mono_runtime_invoke(constructor, wrapper, arguments.data(), exception);
        m_Made.push_back(wrapper);
        return wrapper;
    }
    // A property's getter or setter, or a method, of the wrapper's class or a base class.
    static MonoObject* Invoke(MonoObject* wrapper, const char* method, std::vector<void*> arguments, MonoObject** exception)
    {
        MonoMethod* found = nullptr;
        // Mono's lookup covers only the class it is given, so the loop climbs the parents until a
        // match turns up. That is how get_height, called on a Texture2D, can be found in its base
        // class.
        for (MonoClass* klass = mono_object_get_class(wrapper); klass != nullptr && found == nullptr; klass = mono_class_get_parent(klass))
            found = mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        *exception = nullptr;
        return mono_runtime_invoke(found, wrapper, arguments.data(), exception);
    }
    // mono_runtime_invoke returns value types boxed, so the integer has to be read through the
    // unboxed address.
    static int Int(MonoObject* boxed) { return *static_cast<int*>(mono_object_unbox(boxed)); }

    ScriptingImagePtr m_Engine = nullptr;
    std::vector<MonoObject*> m_Made;
};

// The three-argument constructor asks for sRGB read-write exactly when the active colour space is
// linear. The texture's own gate (linear rendering) is held open, so that the request shows.
TEST_F(TextureScriptTest, ANewRenderTextureAsksForSRGBOnlyInALinearColourSpace)
{
    AddInternalCallTable(GetGraphicsInternalCalls().calls, GetGraphicsInternalCalls().count);
    const RenderTextureCalls previousCalls = GetRenderTextureCalls();
    RenderTextureCalls calls = previousCalls;
    calls.isLinearColorSpace = [] { return true; };
    SetRenderTextureCalls(&calls);
    const ColorSpaceSources* previousSources = GetColorSpaceSources();
    // Keeps the values and not just the pointer, so the earlier sources can be put back even if
    // setting new ones overwrites what the pointer refers to.
    const ColorSpaceSources saved = previousSources != nullptr ? *previousSources : ColorSpaceSources();
    // Space 1 is linear and must request sRGB; space 0 is gamma and must not. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    const struct
    {
        bool (*settings)(int32_t&);
        bool sRGB;
    } cases[] = {{[](int32_t& space) { space = 1; return true; }, true}, {[](int32_t& space) { space = 0; return true; }, false}};
    for (const auto& c : cases)
    {
        ColorSpaceSources sources;
        sources.getPlayerSettingsColorSpace = c.settings;
        sources.deviceHasSRGBReadWrite = [] { return true; };
        SetColorSpaceSources(&sources);
        int width = 256, height = 256, depth = 24;
        MonoObject* exception = nullptr;
        MonoObject* wrapper = New("RenderTexture", {&width, &height, &depth}, &exception);
        ASSERT_EQ(exception, nullptr);
        // The cast gives null both for a missing native object and for one of another class, so
        // the next check catches either.
        auto* texture = dynamic_cast<RenderTexture*>(WrapperToObject(wrapper));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetSRGBReadWrite(), c.sRGB) << (c.sRGB ? "linear" : "gamma");
        EXPECT_EQ(texture->GetColorFormat(), IsGfxDevice() ? GetGfxDevice().GetDefaultRenderTextureFormat() : kRTFormatARGB32) << "format 7, the device's default";
    }
    // Sources and calls outlive this test and would change later ones, so both are put back. Null
    // is passed when no sources were set at the start.
    SetColorSpaceSources(previousSources != nullptr ? &saved : nullptr);
    SetRenderTextureCalls(&previousCalls);
}

TEST_F(TextureScriptTest, AScriptsRenderTextureTakesItsConstructorsSettings)
{
    int width = 64;
    int height = 32;
    int depth = 24;
    int format = kRTFormatARGB32;
    int readWrite = 2; // sRGB, refused outside linear colour space
    MonoObject* exception = nullptr;
    MonoObject* wrapper = New("RenderTexture", {&width, &height, &depth, &format, &readWrite}, &exception);
    ASSERT_EQ(exception, nullptr);
    auto* texture = dynamic_cast<RenderTexture*>(WrapperToObject(wrapper));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->GetCreatedFromScript());
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 32);
    // 24 bits lie above the 16-bit limit and are stored as format 2, which get_depth below turns
    // back into 24.
    EXPECT_EQ(texture->GetDepthFormat(), 2);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatARGB32);
    EXPECT_FALSE(texture->GetSRGBReadWrite()) << "gamma colour space stores false";
    // The constructor only records settings; the surfaces do not exist yet, although width and
    // depth can already be read.
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(Int(Invoke(wrapper, "get_width", {}, &exception)), 64);
    EXPECT_EQ(Int(Invoke(wrapper, "get_depth", {}, &exception)), 24);

    // Sends 16, 0 and -1 through the managed setter, expecting formats 1, 0 and 0. The expected
    // value comes from the mapping function itself, so this checks the route to the native
    // texture, while the table test above checks the mapping.
    for (int bits : {16, 0, -1})
    {
        Invoke(wrapper, "set_depth", {&bits}, &exception);
        ASSERT_EQ(exception, nullptr);
        EXPECT_EQ(texture->GetDepthFormat(), DepthBitsToDepthFormat(bits)) << bits;
    }
}

TEST_F(TextureScriptTest, TheBaseClassReadsSizeAndSamplingOfAnyTexture)
{
    // Width and height differ, so a mix-up of the two would show in the height check.
    int width = 8;
    int height = 2;
    MonoObject* exception = nullptr;
    MonoObject* wrapper = New("Texture2D", {&width, &height}, &exception);
    ASSERT_EQ(exception, nullptr);
    auto* texture = static_cast<Texture2D*>(WrapperToObject(wrapper));
    EXPECT_EQ(Int(Invoke(wrapper, "get_height", {}, &exception)), 2);
    int point = 0;
    Invoke(wrapper, "set_filterMode", {&point}, &exception);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    float bias = -0.5f;
    Invoke(wrapper, "set_mipMapBias", {&bias}, &exception);
    // The bias is checked twice, on the native object and through the managed getter, so a fault
    // in either direction is told apart. -0.5 has an exact float form.
    EXPECT_FLOAT_EQ(texture->GetMipMapBias(), -0.5f);
    EXPECT_FLOAT_EQ(*static_cast<float*>(mono_object_unbox(Invoke(wrapper, "get_mipMapBias", {}, &exception))), -0.5f);
}

TEST_F(TextureScriptTest, SettingNoActiveRenderTextureSelectsTheBackBuffer)
{
    GfxTestDevice device;
    ScopedGfxDevice scope(device);
    MonoClass* klass = ToMonoClass(GetTestClass(m_Engine, "OrvelEngine", "RenderTexture"));
    MonoMethod* setActive = mono_class_get_method_from_name(klass, "set_active", 1);
    MonoMethod* getActive = mono_class_get_method_from_name(klass, "get_active", 0);
    ASSERT_NE(setActive, nullptr);
    // Reference-type arguments are passed as the object pointer itself, not as the address of a
    // value, so a null entry means a null render texture.
    void* arguments[1] = {nullptr};
    MonoObject* exception = nullptr;
    // The property is static, so the instance argument is null here and for the getter below.
    mono_runtime_invoke(setActive, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(mono_runtime_invoke(getActive, nullptr, nullptr, &exception), nullptr);
}
} // namespace
