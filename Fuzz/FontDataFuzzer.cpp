// Fuzzes what a dynamic font reads from outside: the bytes of its font file (a real Liberation Sans
// file overlaid with the fuzzed bytes at an offset the first bytes give, or the fuzzed bytes
// alone) loaded into faces and rasterised, cached and packed into its texture at sizes and
// styles of the input; and the font's stored form (a real record overlaid, or the bytes alone)
// through its read pass and a write and read back. A damaged file may give no face and no glyph,
// never a glyph outside the texture or a record whose UV rectangle leaves it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Fuzz/ClassFuzzSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/FontRasterizer.h"
#include "Runtime/Fonts/SystemFonts.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const std::vector<char>& RealFontFile()
{
    static const std::vector<char> s_Bytes = [] {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ReadFileIntoArray("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", bytes);
        return std::vector<char>(bytes.begin(), bytes.end());
    }();
    return s_Bytes;
}

const dynamic_array<uint8_t>& RealRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        Font* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        font->Reset();
        font->SetName("Title");
        font->m_FontSize = 16;
        CharacterInfo info;
        info.index = 'A';
        info.width = 9;
        font->SetCharacterRects({info});
        font->m_KerningValues[{65, 86}] = -1.0f;
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*font);
        Object::DestroySingleObject(font);
        return bytes;
    }();
    return s_Record;
}

template <class T>
T* Produce()
{
    T* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    object->Reset();
    return object;
}

void FuzzFontFile(const uint8_t* data, size_t size)
{
    std::vector<char> bytes;
    if ((data[0] & 0x80) != 0 && !RealFontFile().empty() && size >= 3)
    {
        bytes = RealFontFile();
        const size_t at = (static_cast<size_t>(data[1]) << 8 | data[2]) * 4 % bytes.size();
        for (size_t i = 3; i < size && at + i - 3 < bytes.size(); ++i)
            bytes[at + i - 3] = static_cast<char>(data[i]);
    }
    else
        bytes.assign(data + 1, data + size);

    Texture2D* texture = Produce<Texture2D>();
    Font* font = Produce<Font>();
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontData = std::move(bytes);
    font->m_FontSize = 8 + data[0] % 24;
    font->m_FontRenderingMode = data[0] % 4;
    font->m_Texture = PPtr<Texture>(texture);
    font->SetFontNames({"Fuzzed Face"});
    font->AwakeAfterLoad(kAwakeMadeFromCode);

    std::u16string text = u"Ag-W ";
    for (size_t i = 0; i < size && i < 24; ++i)
        text.push_back(static_cast<char16_t>(0x20 + data[i] % 0x60));
    TextFormatChange bigger;
    bigger.position = 3;
    bigger.size = data[0] * 4;
    bigger.flags = TextFormatChange::kSize | (data[0] & 3);
    font->CacheCharactersForText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0, data[0] & 3, {bigger});
    for (const CharacterInfo& info : font->GetCharacterRects())
    {
        FuzzCheck(info.uv.x >= 0.0f && info.uv.x + info.uv.width <= 1.0f + 1e-5f);
        FuzzCheck(info.uv.y <= 1.0f + 1e-5f && info.uv.y + info.uv.height >= -1e-5f);
    }
    FuzzCheck(texture->GetDataWidth() == static_cast<int>(font->GetTextureWidth()) || font->GetCharacterRects().empty());
    Object::DestroySingleObject(font);
    Object::DestroySingleObject(texture);
}

void CheckStoredFont(Font& font)
{
    font.RebuildCharacterTables();
    for (int code : {0, int('A'), 255, 0x3A9})
        font.GetCharacterWidth(code);
    FuzzCheck(font.m_FontSize >= 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Texture2D::RegisterClassID, &Font::RegisterClassID});
    static const bool s_Rasterizer = [] {
        InitializeFontRasterizer();
        SetSystemFontFolders({}, {}); // only the fuzzed face: no installed files
        return true;
    }();
    (void)s_Rasterizer;
    if (size < 1)
        return 0;
    if ((data[0] & 0x40) != 0)
        FuzzStoredFormRoundTrip<Font>(StoredBytesFromFuzzInput(data, size, RealRecord()), CheckStoredFont);
    else
        FuzzFontFile(data, size);
    return 0;
}
