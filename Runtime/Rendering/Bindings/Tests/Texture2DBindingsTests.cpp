// The managed Texture2D and Cubemap: their calls name internal calls of the engine module; a
// script's new texture gets its engine object (format 5 with mip maps by default), refused
// parameters raise and leave no object; LoadImage answers whether the bytes were an image (a
// damaged PNG too); pixels go in and out, through PNG bytes as well; Apply and every pixel call
// refuse a texture that scripts may no longer read.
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
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Builds managed textures by running their constructors through Mono, calls their methods by name,
// and checks the native object each wrapper resolves to. New records each wrapper in m_Made,
// Invoke calls methods on it, and both hand the script's exception back for Message or
// ExceptionText to turn into text. Tests reach the engine side through WrapperToObject and compare
// it with what the script got. TearDown destroys the objects still attached to the recorded
// wrappers, so tests leave that to it.
TEST(Texture2DBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetTexture2DInternalCalls()); }

class Texture2DScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both classes must be known before a constructor runs, since the tests create textures
        // and cubemaps.
        RegisterMissingClassIDs({{Texture2D::kClassID, &Texture2D::RegisterClassID}, {Cubemap::kClassID, &Cubemap::RegisterClassID}});
        AddInternalCallTable(GetTexture2DInternalCalls().calls, GetTexture2DInternalCalls().count);
        ScriptingImagePtr engine = LoadEngineModuleForTests();
        ASSERT_NE(engine, nullptr);
        m_Class = GetTestClass(engine, "OrvelEngine", "Texture2D");
        ASSERT_NE(m_Class, nullptr);
        m_Cubemap = GetTestClass(engine, "OrvelEngine", "Cubemap");
        ASSERT_NE(m_Cubemap, nullptr);
    }
    void TearDown() override
    {
        // m_Made also holds wrappers whose constructor raised; those resolve to no object and are
        // skipped.
        for (MonoObject* wrapper : m_Made)
            if (Object* object = WrapperToObject(wrapper))
                Object::DestroySingleObject(object);
    }
    // new Texture2D(arguments...) (or of another class) through the constructor of that many
    // parameters.
    MonoObject* New(std::vector<void*> arguments, MonoObject** exception, ScriptingClass* klass = nullptr)
    {
        if (klass == nullptr)
            klass = m_Class;
        // mono_object_new only allocates the wrapper and runs no constructor, so the constructor
        // is looked up and invoked explicitly below.
        MonoObject* wrapper = mono_object_new(mono_domain_get(), ToMonoClass(klass));
        // The lookup goes by parameter count alone: two arguments select the width and height
        // constructor, five the one that also takes format, mip maps and linear.
        MonoMethod* constructor = mono_class_get_method_from_name(ToMonoClass(klass), ".ctor", static_cast<int>(arguments.size()));
        EXPECT_NE(constructor, nullptr);
        *exception = nullptr;
        mono_runtime_invoke(constructor, wrapper, arguments.data(), exception);
        // The wrapper is recorded and returned even when the constructor raised, so callers have
        // to look at the exception before using it.
        m_Made.push_back(wrapper);
        return wrapper;
    }
    MonoObject* Invoke(MonoObject* wrapper, const char* method, std::vector<void*> arguments, MonoObject** exception)
    {
        // The class is taken from the wrapper itself, which lets the same helper serve Texture2D
        // and Cubemap.
        MonoClass* klass = mono_object_get_class(wrapper);
        MonoMethod* found = mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        *exception = nullptr;
        return mono_runtime_invoke(found, wrapper, arguments.data(), exception);
    }
    static std::string Message(MonoObject* exception)
    {
        // This runs the exception's ToString, whose text can hold more than the message, so the
        // tests search for a part of it instead of comparing the whole.
        MonoString* text = mono_object_to_string(exception, nullptr);
        char* utf8 = mono_string_to_utf8(text);
        std::string result = utf8;
        // mono_string_to_utf8 allocates the buffer for the caller, so it is copied into the result
        // first and then released.
        mono_free(utf8);
        return result;
    }
    // Tests take this count before and after a refused constructor; equal counts mean no engine
    // object was left over.
    static size_t LiveTextures()
    {
        return static_cast<size_t>(Object::FindAllDerivedObjects(Texture2D::kClassID, nullptr, false));
    }
    static std::string ExceptionText(MonoObject* exception)
    {
        // Null is accepted here, unlike in Message, so the result can be streamed into any failure
        // text or searched without checking first.
        return exception != nullptr ? std::string(mono_class_get_name(mono_object_get_class(exception))) + ": " + Message(exception)
                                    : std::string("no exception");
    }
    static MonoArray* Bytes(const dynamic_array<uint8_t>& data)
    {
        MonoArray* bytes = mono_array_new(mono_domain_get(), mono_get_byte_class(), data.size());
        // Element size 1 and index 0 give the address of the first byte. A raw copy is enough
        // because bytes hold no managed references.
        std::memcpy(mono_array_addr_with_size(bytes, 1, 0), data.data(), data.size());
        return bytes;
    }
    MonoObject* NewTexture(int width, int height)
    {
        MonoObject* exception = nullptr;
        MonoObject* wrapper = New({&width, &height}, &exception);
        EXPECT_EQ(exception, nullptr) << ExceptionText(exception);
        return wrapper;
    }

    ScriptingClass* m_Class = nullptr;
    ScriptingClass* m_Cubemap = nullptr;
    // Every wrapper New made in the running test, in order of creation.
    std::vector<MonoObject*> m_Made;
};

TEST_F(Texture2DScriptTest, ANewTextureGetsItsEngineObjectAndRefusedParametersRaise)
{
    int width = 64;
    int height = 32;
    MonoObject* exception = nullptr;
    MonoObject* wrapper = New({&width, &height}, &exception);
    ASSERT_EQ(exception, nullptr);
    // The dynamic_cast checks the real type of the object, and a wrapper without an object also
    // ends up as null here.
    auto* texture = dynamic_cast<Texture2D*>(WrapperToObject(wrapper));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 64);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_TRUE(texture->HasMipMap());
    EXPECT_EQ(texture->GetColorSpace(), 1) << "not linear: read as sRGB";

    // Counted after the first texture was made, so that one is included and only the refused one
    // could change the number.
    const size_t before = LiveTextures();
    // The height stays at a valid 32, so the width is the only reason for the refusal.
    int tooWide = 10001;
    int format = kTexFormatRGB24;
    MonoBoolean mipmap = 0;
    // Must exist before the constructor runs to catch the engine's report. The script gets the
    // general message, while the report names the actual cause.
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

    // 3 by 5 pixels of 4 bytes make 60 bytes. The size differs from the 2 by 2 texture in both
    // directions, so the checks below can only pass if loading resized it.
    uint8_t pixels[3 * 5 * 4];
    for (size_t i = 0; i < sizeof(pixels); ++i)
        pixels[i] = static_cast<uint8_t>(i * 11);
    dynamic_array<uint8_t> png;
    // The row length is 3 * 4 = 12 bytes.
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(3, 5, 12, kTexFormatRGBA32, pixels), png));
    MonoArray* bytes = mono_array_new(mono_domain_get(), mono_get_byte_class(), png.size());
    std::memcpy(mono_array_addr_with_size(bytes, 1, 0), png.data(), png.size());
    MonoObject* answer = Invoke(wrapper, "LoadImage", {bytes}, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(answer)));
    EXPECT_EQ(texture->GetDataWidth(), 3);
    EXPECT_EQ(texture->GetDataHeight(), 5);

    // Mono clears new arrays, so these are eight zero bytes, which is not the signature of a PNG.
    MonoArray* zeros = mono_array_new(mono_domain_get(), mono_get_byte_class(), 8);
    CapturedReports reports;
    answer = Invoke(wrapper, "LoadImage", {zeros}, &exception);
    // Bytes that are no image are reported through the answer, not through an exception.
    ASSERT_EQ(exception, nullptr);
    EXPECT_FALSE(*static_cast<MonoBoolean*>(mono_object_unbox(answer)));
    // The texture was 3 wide after the PNG, so a width of 8 shows that the failed load replaced
    // its contents.
    EXPECT_EQ(texture->GetDataWidth(), 8) << "the error picture";

    MonoBoolean no = 0;
    MonoBoolean yes = 1;
    // The second argument is the one that gives up script access, as the two checks below show.
    Invoke(wrapper, "Apply", {&no, &yes}, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_FALSE(texture->GetReadAllowed());
    EXPECT_FALSE(texture->IsReadable());
    // Both arguments are off this time. The call is refused because of the state the earlier Apply
    // left, so readability does not come back by asking for less.
    Invoke(wrapper, "Apply", {&no, &no}, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(Message(exception).find("is not readable, the texture memory can not be accessed from scripts"), std::string::npos)
        << Message(exception);
}
TEST_F(Texture2DScriptTest, ALinearTextureIsNotReadAsSRGB)
{
    int width = 4;
    int height = 4;
    int format = kTexFormatRGBA32;
    MonoBoolean mipmap = 0;
    MonoBoolean linear = 1;
    MonoObject* exception = nullptr;
    // The five-argument constructor sets format, mip maps and linear, so each expectation below
    // differs from what the two-argument form gives.
    MonoObject* wrapper = New({&width, &height, &format, &mipmap, &linear}, &exception);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    auto* texture = static_cast<Texture2D*>(WrapperToObject(wrapper));
    EXPECT_EQ(texture->GetColorSpace(), 0);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_FALSE(texture->HasMipMap());
}

// A PNG whose pixel data is damaged (its signature and header intact) is no image: false, and the
// texture shows the error picture rather than a part of the file.
TEST_F(Texture2DScriptTest, ADamagedPNGLoadsAsTheErrorPicture)
{
    // The starting size differs from the error picture's, so the size checks below prove a
    // replacement.
    MonoObject* wrapper = NewTexture(16, 16);
    auto* texture = static_cast<Texture2D*>(WrapperToObject(wrapper));
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    dynamic_array<uint8_t> png;
    // The row length is 16 * 4 = 64 bytes.
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(16, 16, 64, kTexFormatRGBA32, pixels.data()), png));
    // The signature (8 bytes) and the IHDR chunk (25) end at byte 33, so starting at 45 leaves
    // them whole, and the closing 12-byte IEND chunk lies within the 20 bytes spared at the end.
    // Every third byte is hit: 45, 48, 51 and so on. A PNG is longer than 20 bytes, so the
    // unsigned subtraction cannot wrap.
    for (size_t i = 45; i < png.size() - 20; i += 3)
        png[i] ^= 0x5A;
    MonoObject* exception = nullptr;
    CapturedReports reports;
    MonoObject* answer = Invoke(wrapper, "LoadImage", {Bytes(png)}, &exception);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    EXPECT_FALSE(*static_cast<MonoBoolean*>(mono_object_unbox(answer)));
    EXPECT_EQ(texture->GetDataWidth(), kErrorPictureSize);
    EXPECT_EQ(texture->GetDataHeight(), kErrorPictureSize);
    // The texture began as ARGB32, so the format changed along with the size.
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
}

// Pixels set by a script read back, survive the trip through EncodeToPNG and LoadImage, and a
// block call with an array of the wrong size is refused; once the texture is no longer readable,
// every pixel call raises.
TEST_F(Texture2DScriptTest, PixelsGoInAndOutAndUnreadableTexturesRefuseThem)
{
    MonoObject* wrapper = NewTexture(4, 2);
    MonoObject* exception = nullptr;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Red and alpha vary with x and green with y, so swapped axes or channels would show.
            // Pixel (2, 1) gets red 2/3, green 1 and alpha 1 - 2 * 0.25 = 0.5.
            ColorRGBAf color{x / 3.0f, y * 1.0f, 0.2f, 1.0f - x * 0.25f};
            Invoke(wrapper, "SetPixel", {&x, &y, &color}, &exception);
            ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
        }
    int x = 2;
    int y = 1;
    MonoObject* pixel = Invoke(wrapper, "GetPixel", {&x, &y}, &exception);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    const ColorRGBAf read = *static_cast<ColorRGBAf*>(mono_object_unbox(pixel));
    // Channels are stored in 8 bits, so a value may move by up to one step. Alpha 0.5 would be
    // 127.5 of 255 and cannot be kept exactly.
    EXPECT_NEAR(read.r, 2 / 3.0f, 1 / 255.0f);
    EXPECT_NEAR(read.g, 1.0f, 1 / 255.0f);
    EXPECT_NEAR(read.a, 0.5f, 1 / 255.0f);

    // A managed array is an object itself, so the result is cast, not unboxed.
    auto* png = reinterpret_cast<MonoArray*>(Invoke(wrapper, "EncodeToPNG", {}, &exception));
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    ASSERT_NE(png, nullptr);
    // It starts as a single pixel, so the 4 by 2 size found later must come from the file.
    MonoObject* copy = NewTexture(1, 1);
    Invoke(copy, "LoadImage", {png}, &exception);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    auto* original = static_cast<Texture2D*>(WrapperToObject(wrapper));
    auto* decoded = static_cast<Texture2D*>(WrapperToObject(copy));
    ASSERT_EQ(decoded->GetDataWidth(), 4);
    ASSERT_EQ(decoded->GetDataHeight(), 2);
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    // Both textures are read through the same call, which lets the pixels be compared even if the
    // load chose another format.
    ASSERT_TRUE(original->GetPixels32(0, before));
    ASSERT_TRUE(decoded->GetPixels32(0, after));
    EXPECT_EQ(before, after) << "rows keep their order through the file";

    // The block below covers 4 * 2 = 8 pixels, so an array of seven colours is one short.
    MonoArray* shortArray = mono_array_new(mono_domain_get(), ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Color")), 7);
    int zero = 0;
    int width = 4;
    int height = 2;
    Invoke(wrapper, "SetPixels", {&zero, &zero, &width, &height, shortArray}, &exception);
    EXPECT_NE(ExceptionText(exception).find("ArgumentException"), std::string::npos) << ExceptionText(exception);

    MonoBoolean no = 0;
    MonoBoolean yes = 1;
    Invoke(wrapper, "Apply", {&no, &yes}, &exception);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    // The same coordinates were read successfully above, so only the lost readability can be the
    // cause.
    Invoke(wrapper, "GetPixel", {&x, &y}, &exception);
    EXPECT_NE(ExceptionText(exception).find("OrvelException: Texture '' is not readable"), std::string::npos) << ExceptionText(exception);
    Invoke(wrapper, "EncodeToPNG", {}, &exception);
    EXPECT_NE(ExceptionText(exception).find("is not readable"), std::string::npos) << ExceptionText(exception);
}

TEST_F(Texture2DScriptTest, ACubemapTakesSquarePowerOfTwoFacesAndSixOfThem)
{
    const size_t before = LiveTextures();
    // 3 is no power of two; the later size of 4 is, with the other arguments unchanged.
    int size = 3;
    int format = kTexFormatRGBA32;
    MonoBoolean mipmap = 0;
    MonoObject* exception = nullptr;
    CapturedReports reports;
    // The class is named because New falls back to Texture2D without it.
    New({&size, &format, &mipmap}, &exception, m_Cubemap);
    EXPECT_NE(ExceptionText(exception).find("Failed to create texture because of invalid parameters."), std::string::npos)
        << ExceptionText(exception);
    EXPECT_EQ(LiveTextures(), before) << "no object is left behind";

    size = 4;
    MonoObject* wrapper = New({&size, &format, &mipmap}, &exception, m_Cubemap);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    // Checks that the wrapper got a real Cubemap and not just a texture.
    auto* cubemap = dynamic_cast<Cubemap*>(WrapperToObject(wrapper));
    ASSERT_NE(cubemap, nullptr);
    EXPECT_EQ(cubemap->GetImageCount(), 6);
    int face = 2;
    int x = 3;
    int y = 1;
    // Full green is exact in 8 bits, so the value read back can be compared without a rounding
    // tolerance.
    ColorRGBAf green{0, 1, 0, 1};
    Invoke(wrapper, "SetPixel", {&face, &x, &y, &green}, &exception);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    MonoObject* pixel = Invoke(wrapper, "GetPixel", {&face, &x, &y}, &exception);
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    EXPECT_FLOAT_EQ(static_cast<ColorRGBAf*>(mono_object_unbox(pixel))->g, 1.0f);
    int otherFace = 3;
    // The same x and y on the next face: a write that ignored the face index would turn up here as
    // green.
    pixel = Invoke(wrapper, "GetPixel", {&otherFace, &x, &y}, &exception);
    EXPECT_FLOAT_EQ(static_cast<ColorRGBAf*>(mono_object_unbox(pixel))->g, cubemap->GetPixel(0, 0).g) << "the other faces untouched";
    // Faces are numbered 0 to 5, so 6 is the first index past the end.
    int badFace = 6;
    Invoke(wrapper, "GetPixel", {&badFace, &x, &y}, &exception);
    EXPECT_NE(ExceptionText(exception).find("ArgumentException"), std::string::npos) << ExceptionText(exception);
}
} // namespace
