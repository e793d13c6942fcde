// The managed Texture2D: its calls name internal calls of the engine module; a script's new
// texture gets its engine object (format 5 with mip maps by default), refused parameters raise and
// leave no object; LoadImage answers whether the bytes were an image; Apply refuses a texture that
// scripts may no longer read.
#include "Runtime/Rendering/Bindings/Texture2DBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
TEST(Texture2DBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetTexture2DInternalCalls()); }

class Texture2DScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Object::ClassIDToClassRecord(Texture2D::kClassID) == nullptr)
        {
            Texture2D::RegisterClassID();
            Object::InitializeAllClasses();
        }
        AddInternalCallTable(GetTexture2DInternalCalls().calls, GetTexture2DInternalCalls().count);
        ScriptingImagePtr engine = LoadEngineModuleForTests();
        ASSERT_NE(engine, nullptr);
        m_Class = GetTestClass(engine, "OrvelEngine", "Texture2D");
        ASSERT_NE(m_Class, nullptr);
    }
    void TearDown() override
    {
        for (MonoObject* wrapper : m_Made)
            if (Object* object = WrapperToObject(wrapper))
                Object::DestroySingleObject(object);
    }
    // new Texture2D(arguments...) through the constructor of that many parameters.
    MonoObject* New(std::vector<void*> arguments, MonoObject** exception)
    {
        MonoObject* wrapper = mono_object_new(mono_domain_get(), ToMonoClass(m_Class));
        MonoMethod* constructor = mono_class_get_method_from_name(ToMonoClass(m_Class), ".ctor", static_cast<int>(arguments.size()));
        EXPECT_NE(constructor, nullptr);
        *exception = nullptr;
        mono_runtime_invoke(constructor, wrapper, arguments.data(), exception);
        m_Made.push_back(wrapper);
        return wrapper;
    }
    MonoObject* Invoke(MonoObject* wrapper, const char* method, std::vector<void*> arguments, MonoObject** exception)
    {
        MonoMethod* found = mono_class_get_method_from_name(ToMonoClass(m_Class), method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        *exception = nullptr;
        return mono_runtime_invoke(found, wrapper, arguments.data(), exception);
    }
    static std::string Message(MonoObject* exception)
    {
        MonoString* text = mono_object_to_string(exception, nullptr);
        char* utf8 = mono_string_to_utf8(text);
        std::string result = utf8;
        mono_free(utf8);
        return result;
    }
    static size_t LiveTextures()
    {
        return static_cast<size_t>(Object::FindAllDerivedObjects(Texture2D::kClassID, nullptr, false));
    }

    ScriptingClass* m_Class = nullptr;
    std::vector<MonoObject*> m_Made;
};

TEST_F(Texture2DScriptTest, ANewTextureGetsItsEngineObjectAndRefusedParametersRaise)
{
    int width = 64;
    int height = 32;
    MonoObject* exception = nullptr;
    MonoObject* wrapper = New({&width, &height}, &exception);
    ASSERT_EQ(exception, nullptr);
    auto* texture = dynamic_cast<Texture2D*>(WrapperToObject(wrapper));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 64);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_TRUE(texture->HasMipMap());
    EXPECT_EQ(texture->GetColorSpace(), 1) << "not linear: read as sRGB";

    const size_t before = LiveTextures();
    int tooWide = 10001;
    int format = kTexFormatRGB24;
    MonoBoolean mipmap = 0;
    CapturedReports reports;
    New({&tooWide, &height, &format, &mipmap}, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(Message(exception).find("Failed to create texture because of invalid parameters."), std::string::npos) << Message(exception);
    EXPECT_TRUE(reports.Contains("Texture has out of range width / height")) << reports.Text();
    EXPECT_EQ(LiveTextures(), before) << "no object is left behind";
}

TEST_F(Texture2DScriptTest, LoadImageAnswersWhetherTheBytesWereAnImageAndApplyGuardsReadability)
{
    int width = 2;
    int height = 2;
    MonoObject* exception = nullptr;
    MonoObject* wrapper = New({&width, &height}, &exception);
    ASSERT_EQ(exception, nullptr);
    auto* texture = static_cast<Texture2D*>(WrapperToObject(wrapper));

    uint8_t pixels[3 * 5 * 4];
    for (size_t i = 0; i < sizeof(pixels); ++i)
        pixels[i] = static_cast<uint8_t>(i * 11);
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(3, 5, 12, kTexFormatRGBA32, pixels), png));
    MonoArray* bytes = mono_array_new(mono_domain_get(), mono_get_byte_class(), png.size());
    std::memcpy(mono_array_addr_with_size(bytes, 1, 0), png.data(), png.size());
    MonoObject* answer = Invoke(wrapper, "LoadImage", {bytes}, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(answer)));
    EXPECT_EQ(texture->GetDataWidth(), 3);
    EXPECT_EQ(texture->GetDataHeight(), 5);

    MonoArray* zeros = mono_array_new(mono_domain_get(), mono_get_byte_class(), 8);
    CapturedReports reports;
    answer = Invoke(wrapper, "LoadImage", {zeros}, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_FALSE(*static_cast<MonoBoolean*>(mono_object_unbox(answer)));
    EXPECT_EQ(texture->GetDataWidth(), 8) << "the error picture";

    MonoBoolean no = 0;
    MonoBoolean yes = 1;
    Invoke(wrapper, "Apply", {&no, &yes}, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_FALSE(texture->GetReadAllowed());
    EXPECT_FALSE(texture->IsReadable());
    Invoke(wrapper, "Apply", {&no, &no}, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(Message(exception).find("is not readable, the texture memory can not be accessed from scripts"), std::string::npos)
        << Message(exception);
}
} // namespace
