/*
 * Gives font tests a small world without a real graphics device. The fixture registers the classes
 * and starts the rasteriser once per suite, then installs a recording device and fixed
 * capabilities for each test. Fonts made through it render glyphs into a Texture2D, whose uploads
 * reach the device and can be read back as plain bytes. Objects made by the fixture belong to it
 * and are destroyed in TearDown, before the device and the global settings are put back.
 */
#pragma once
// The set-up of the font tests: a device that keeps every texture's texels in memory (whole
// uploads and sub-rectangle uploads, with a count of sub-rectangles that would leave the texture),
// the font classes registered with the rasteriser started, and dynamic fonts over the installed
// Liberation and DejaVu files (scripts/deps.sh).

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/FontRasterizer.h"
#include "Runtime/Fonts/SystemFonts.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture2D.h"

inline const char* const kLiberationFolder = "/usr/share/fonts/truetype/liberation2";
inline const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
inline std::string LiberationFile(const char* name) { return std::string(kLiberationFolder) + "/" + name; }

// Stands in for the graphics device and keeps one Image per texture id. Sub-rectangle uploads are
// stored at one byte per texel, so they only suit single-channel formats.
class MemoryTextureDevice : public GfxNullDevice
{
public:
    struct Image
    {
        int width = 0;
        int height = 0;
        int format = 0;
        std::vector<uint8_t> texels;
    };

    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format, int, uint32_t, int,
                         int, int) override
    {
        // The first upload for an id creates its image, and a later one replaces size, format and
        // texels together, so nothing of an earlier, larger texture remains.
        Image& image = images[texture.m_ID];
        image.width = width;
        image.height = height;
        image.format = format;
        image.texels.assign(data, data + dataSize);
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int, int, int x, int y, int width, int height, int format,
                                int) override
    {
        Image& image = images[texture.m_ID];
        ++subUploads;
        // An upload that fails this test is counted and dropped, so it cannot write past the texel
        // array. With an image 64 wide, x = 60 and width = 8 reach 68 and are refused. An id never
        // uploaded as a whole has a 0 by 0 image, so any non-empty rectangle is refused as well.
        if (format != image.format || x < 0 || y < 0 || x + width > image.width || y + height > image.height)
        {
            ++outsideUploads;
            return;
        }
        // Source rows are packed at width bytes, while target rows are image.width apart. In an
        // image 8 wide, the first source byte of an upload at x = 2, y = 1 lands at 1 * 8 + 2 =
        // 10.
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                image.texels[static_cast<size_t>(y + row) * image.width + x + column] = data[row * width + column];
    }
    void DeleteTexture(TextureID texture) override { images.erase(texture.m_ID); }

    std::map<int, Image> images;
    int subUploads = 0;
    int outsideUploads = 0;
};

class FontTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // Classes are registered once per process, though this function runs for each suite.
        // Font's record is the sign that it has been done. The rasteriser below is started for
        // each suite, since TearDownTestSuite stops it.
        if (Object::ClassIDToClassRecord(Font::kClassID) == nullptr)
        {
            RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr, nullptr);
            RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
        InitializeFontRasterizer();
    }
    static void TearDownTestSuite() { CleanupFontRasterizer(); }

protected:
    void SetUp() override
    {
        // The capabilities are global, so they are copied here and restored in TearDown to keep
        // the fixed values from reaching other tests.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        // Objects go while the device is still set, so textures can be deleted through it. They go
        // in the order they were made, which puts a font before the texture it points to.
        for (Object* object : m_Made)
            Object::DestroySingleObject(object);
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
        // Undoes SetSystemFontFolders, which some tests use to narrow the installed fonts.
        ResetSystemFontFolders();
    }

    template <class T>
    T* Make()
    {
        // The object is recorded in m_Made and destroyed in TearDown, so a test must not destroy
        // it itself.
        T* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        object->Reset();
        m_Made.push_back(object);
        return object;
    }

    static std::vector<char> ReadBytes(const std::string& path)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        EXPECT_TRUE(ReadFileIntoArray(path, bytes)) << path;
        return std::vector<char>(bytes.begin(), bytes.end());
    }

    // A dynamic font of the bytes with its own texture, woken as after loading.
    Font* MakeDynamicFont(std::vector<char> bytes, int fontSize, std::vector<std::string> names = {"Liberation Sans"})
    {
        // The data, size, texture and names all have to be in place before AwakeAfterLoad, which
        // loads the face from them.
        Font* font = Make<Font>();
        font->m_ConvertCase = Font::kDynamicConvertCase;
        font->m_FontData = std::move(bytes);
        font->m_FontSize = fontSize;
        font->m_Texture = Make<Texture2D>();
        font->SetFontNames(names);
        font->AwakeAfterLoad(kAwakeMadeFromCode);
        return font;
    }
    Font* MakeLiberationFont(int fontSize) { return MakeDynamicFont(ReadBytes(LiberationFile("LiberationSans-Regular.ttf")), fontSize); }

    // The texels the device holds for the font's texture.
    const MemoryTextureDevice::Image& TexelsOf(const Font& font) { return device.images[font.GetTexture2D()->GetTextureID()]; }

    static bool Cache(Font& font, const std::u16string& text, int size = 0, int style = 0, const std::vector<TextFormatChange>& formats = {})
    {
        // The length is in UTF-16 code units, so a character outside the basic plane counts as
        // two.
        return font.CacheCharactersForText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), size, style,
                                           formats);
    }

    // GoogleTest builds a new fixture for every test, so the images and upload counts start empty
    // each time.
    MemoryTextureDevice device;

private:
    GraphicsCaps m_SavedCaps;
    std::vector<Object*> m_Made;
};
