// Caching 5,000 glyphs (250 characters at 20 sizes, 8 to 27 pixels) of Liberation Sans into a
// dynamic font's texture, against rasterising the same glyphs with FreeType alone into a plain
// buffer (the bound: no records, no packing, no texture); and the packing alone, the glyph packer
// (blocks of 256 in a 2048 x 2048 texture, as the font grows to) against stb_rect_pack
// (skyline, best fit) on the same rectangles, the glyphs' rotated bitmaps plus one texel of
// spacing. "glyphs" is items per second; the counter "fill" is the rectangles' area over the
// texture area up to the highest row used (higher is better), "placed" how many fitted.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/GlyphPacker.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr const char* kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// With the 250 characters below, 20 sizes from 8 up to 27 give 250 * 20 = 5,000 glyphs for each
// pass.
constexpr int kSizes = 20;
constexpr int kFirstSize = 8;

// The bytes are read once and then kept for the whole run. FreeType's memory faces read straight
// from this buffer instead of copying it, so it must stay alive and unmoved until each face made
// from it is closed.
const std::vector<char>& FontBytes()
{
    static const std::vector<char> s_Bytes = [] {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ReadFileIntoArray(kFontFile, bytes);
        return std::vector<char>(bytes.begin(), bytes.end());
    }();
    return s_Bytes;
}

// 250 printable characters: ASCII, then Latin-1 and Latin Extended-A.
const std::u16string& Characters()
{
    // Built on first use. 0x21 to 0x7E gives 94 characters, 0xA1 to 0xAC gives 12, and the
    // remaining 144 run from 0xAE to 0x13D, where the size reaches 250 and the loop ends.
    static const std::u16string s_Text = [] {
        std::u16string text;
        for (char16_t c = 0x21; text.size() < 250; ++c)
        {
            // Jumps over DEL, the C1 control codes and the no-break space, none of which has a
            // visible glyph.
            if (c == 0x7F)
                c = 0xA1;
            // The soft hyphen is skipped without being counted, so the text still reaches 250
            // characters.
            if (c == 0xAD)
                continue;
            text.push_back(c);
        }
        return text;
    }();
    return s_Text;
}

struct GlyphRect
{
    // Both sides already include the texel of spacing, and width is never greater than height.
    int width;
    int height;
};

// The packed rectangle of every glyph (rotated so that width <= height, one texel of spacing).
const std::vector<GlyphRect>& GlyphRects()
{
    // Computed once, so both packers get identical rectangles in identical order: by size,
    // smallest first, then by character. The callers fetch the list before their timed loops,
    // which keeps the rasterising out of the measurement.
    static const std::vector<GlyphRect> s_Rects = [] {
        std::vector<GlyphRect> rects;
        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(FontBytes().data()), static_cast<FT_Long>(FontBytes().size()), 0, &face);
        for (int size = kFirstSize; size < kFirstSize + kSizes; ++size)
        {
            // The height is in 1/64 point and a width of 0 means the same as the height. At 72 dpi
            // a point is a pixel, so size 8 passes 512 and yields 8 pixels per em.
            FT_Set_Char_Size(face, 0, size * 64, 72, 72);
            for (char16_t c : Characters())
            {
                FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
                const int w = static_cast<int>(face->glyph->bitmap.width);
                const int h = static_cast<int>(face->glyph->bitmap.rows);
                // A 9 x 5 bitmap and a 5 x 9 one both become {6, 10}; an empty bitmap becomes {1,
                // 1}. The glyph slot is reused by the next load, so its dimensions are taken here.
                rects.push_back({std::min(w, h) + 1, std::max(w, h) + 1});
            }
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return rects;
    }();
    return s_Rects;
}

double Area(const std::vector<GlyphRect>& rects)
{
    double area = 0;
    for (const GlyphRect& r : rects)
        area += static_cast<double>(r.width) * r.height;
    return area;
}

void BM_DynamicFont_Cache5000Glyphs(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    // The device lives on this function's stack, so it has to be unset as the global device before
    // the function returns.
    GfxNullDevice device;
    SetGfxDevice(&device);
    gGraphicsCaps.maxTextureSize = 4096;
    auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    font->Reset();
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontData = FontBytes();
    font->m_FontSize = 16;
    font->m_Texture = PPtr<Texture>(texture);
    font->SetFontNames({"Liberation Sans"});
    // Called once the font's data, size, texture and names are set, so that waking sees the
    // complete font.
    font->AwakeAfterLoad(kAwakeMadeFromCode);
    const std::u16string& text = Characters();
    for (auto _ : state)
    {
        // Every iteration starts from a reset cache; otherwise the later ones would find the
        // glyphs already there and time only lookups.
        font->ResetCachedTexture();
        for (int size = kFirstSize; size < kFirstSize + kSizes; ++size)
            font->CacheCharactersForText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), size, 0);
        benchmark::DoNotOptimize(font->GetCharacterRects().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()) * kSizes);
    // This and the texture size are read after the loop, so they describe the state left by the
    // last iteration.
    state.counters["records"] = static_cast<double>(font->GetCharacterRects().size());
    state.counters["texture_w"] = font->GetTextureWidth();
    state.counters["texture_h"] = font->GetTextureHeight();
    // The font goes first because it still refers to the texture.
    Object::DestroySingleObject(font);
    Object::DestroySingleObject(texture);
    SetGfxDevice(nullptr);
}

void BM_FreeTypePeer_Rasterize5000Glyphs(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(FontBytes().data()), static_cast<FT_Long>(FontBytes().size()), 0, &face);
    // One megabyte allocated outside the timing and reused by every iteration.
    std::vector<uint8_t> buffer(1 << 20);
    const std::u16string& text = Characters();
    for (auto _ : state)
    {
        size_t at = 0;
        for (int size = kFirstSize; size < kFirstSize + kSizes; ++size)
        {
            FT_Set_Char_Size(face, 0, size * 64, 72, 72);
            for (char16_t c : text)
            {
                FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                // Pitch is the byte length of a row and is negative for bitmaps stored bottom-up,
                // hence the absolute value.
                const size_t bytes = static_cast<size_t>(bitmap.rows) * static_cast<size_t>(std::abs(bitmap.pitch));
                // Wraps to the start when the next glyph would run past the end, overwriting older
                // glyphs: at offset 1,048,500 a 100-byte bitmap would end at 1,048,600, beyond
                // 1,048,576. Nothing reads the pixels back, so losing them does no harm.
                if (at + bytes > buffer.size())
                    at = 0;
                // Glyphs without pixels may have a null bitmap buffer, so nothing is copied for
                // them.
                if (bytes != 0)
                    std::copy(bitmap.buffer, bitmap.buffer + bytes, buffer.begin() + static_cast<ptrdiff_t>(at));
                at += bytes;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()) * kSizes);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

constexpr int kPackSide = 2048;

void BM_GlyphPacker_Pack5000Rects(benchmark::State& state)
{
    const std::vector<GlyphRect>& rects = GlyphRects();
    GlyphPacker packer;
    int placed = 0;
    int top = 0;
    for (auto _ : state)
    {
        packer.Reset(kPackSide, kPackSide, 256);
        placed = 0;
        top = 0;
        for (const GlyphRect& r : rects)
        {
            int x = 0;
            int y = 0;
            // Packing stops at the first rectangle that does not fit, so "placed" is the length of
            // the run that succeeded.
            if (!packer.Place(r.width, r.height, x, y))
                break;
            ++placed;
            top = std::max(top, y + r.height);
        }
        benchmark::DoNotOptimize(placed);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rects.size()));
    state.counters["placed"] = placed;
    // The lower bound of 1 avoids a division by zero when nothing was placed. As an example, an
    // area of 1,000,000 with top at 600 gives 1,000,000 / (2048 * 600), about 0.81.
    state.counters["fill"] = Area(rects) / (static_cast<double>(kPackSide) * std::max(top, 1));
}

void BM_StbRectPackPeer_Pack5000Rects(benchmark::State& state)
{
    const std::vector<GlyphRect>& rects = GlyphRects();
    // One node per texel of target width, the count at which stb_rect_pack can work without
    // running out of nodes or rounding widths up.
    std::vector<stbrp_node> nodes(kPackSide);
    std::vector<stbrp_rect> packed(rects.size());
    int placed = 0;
    int top = 0;
    for (auto _ : state)
    {
        // Refilled every time because packing writes positions and flags into this same array.
        for (size_t i = 0; i < rects.size(); ++i)
            packed[i] = stbrp_rect{static_cast<int>(i), rects[i].width, rects[i].height, 0, 0, 0};
        stbrp_context context;
        // The context keeps pointers into the node array, so the array must outlive it and must
        // not be resized while packing.
        stbrp_init_target(&context, kPackSide, kPackSide, nodes.data(), static_cast<int>(nodes.size()));
        stbrp_pack_rects(&context, packed.data(), static_cast<int>(packed.size()));
        placed = 0;
        top = 0;
        for (const stbrp_rect& r : packed)
        {
            placed += r.was_packed ? 1 : 0;
            // A rectangle that was not packed has no usable position and would distort the highest
            // row.
            if (r.was_packed)
                top = std::max(top, r.y + r.h);
        }
        benchmark::DoNotOptimize(placed);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rects.size()));
    state.counters["placed"] = placed;
    state.counters["fill"] = Area(rects) / (static_cast<double>(kPackSide) * std::max(top, 1));
}
} // namespace

BENCHMARK(BM_DynamicFont_Cache5000Glyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypePeer_Rasterize5000Glyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphPacker_Pack5000Rects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbRectPackPeer_Pack5000Rects)->Unit(benchmark::kMillisecond);
