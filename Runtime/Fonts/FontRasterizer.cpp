/*
 * Turns a character of a dynamic font into an 8-bit coverage bitmap with its metrics. The start
 * hook makes one FreeType library that opens every face held in the fonts' caches;
 * LoadFacesFromFontData fills a cache from a font's own bytes, and RenderGlyph picks a face,
 * scales and renders the glyph, brings it to 256 grey levels and copies it out. Bitmaps that are
 * not 8-bit grey pass through one shared conversion bitmap, so its content lasts only until the
 * next conversion. MeasureFontFace stands apart and makes and destroys a library of its own.
 */
#include "Runtime/Fonts/FontRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/SystemFonts.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

namespace
{
FT_Library s_Library = nullptr;
FT_Memory s_LibraryMemory = nullptr;
// Set after the first attempt even when it failed, so a failed start is not repeated until the
// cleanup has run.
bool s_LibraryCreated = false;
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapMade = false;

constexpr int kFreeTypeAlignment = 16;

void* FontRasterizerAllocate(FT_Memory, long size)
{
    // FreeType reads a null block as out of memory and returns an error, so the allocator must
    // return null here instead of ending the process.
    return MallocWithLabel(static_cast<size_t>(size), kFreeTypeAlignment, kMemFont, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void FontRasterizerFree(FT_Memory, void* block) { FreeWithLabel(block, kMemFont); }

void* FontRasterizerReallocate(FT_Memory, long, long newSize, void* block)
{
    return ReallocWithLabel(block, static_cast<size_t>(newSize), kFreeTypeAlignment, kMemFont, kAllocateOptionReturnNullIfOutOfMemory);
}

FT_MemoryRec_ MakeEngineMemoryRecord()
{
    FT_MemoryRec_ record;
    record.user = nullptr;
    record.alloc = &FontRasterizerAllocate;
    record.free = &FontRasterizerFree;
    record.realloc = &FontRasterizerReallocate;
    return record;
}
} // namespace

int StyleBitsFromFaceStyleFlags(long styleFlags)
{
    int style = 0;
    // The two bit sets are swapped: a bold face reports 2 and becomes 1, an italic one reports 1
    // and becomes 2, while 0 and 3 keep their value.
    if ((styleFlags & FT_STYLE_FLAG_BOLD) != 0)
        style |= Font::kStyleBold;
    if ((styleFlags & FT_STYLE_FLAG_ITALIC) != 0)
        style |= Font::kStyleItalic;
    return style;
}

int InitFreeTypeWithAllocator(const FT_MemoryRec_& memory, FT_LibraryRec_** outLibrary, FT_MemoryRec_** outMemoryCopy)
{
    *outLibrary = nullptr;
    *outMemoryCopy = nullptr;
    // FreeType keeps the pointer to the record and allocates through it later, and the callers
    // here pass a temporary, so the record needs a heap block of its own.
    auto* copy = static_cast<FT_MemoryRec_*>(
        MallocWithLabel(sizeof(FT_MemoryRec_), kFreeTypeAlignment, kMemFont, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (copy == nullptr)
    {
        ORVEL_ERROR("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    *copy = memory;
    FT_Library library = nullptr;
    const FT_Error error = FT_New_Library(copy, &library);
    if (error != 0)
    {
        FreeWithLabel(copy, kMemFont);
        return error;
    }
    // A library from FT_New_Library has no modules; without this call there would be no font
    // drivers or renderers and no face could be opened.
    FT_Add_Default_Modules(library);
    *outLibrary = library;
    *outMemoryCopy = copy;
    return 0;
}

void DoneFreeTypeWithAllocator(FT_LibraryRec_* library, FT_MemoryRec_* memoryCopy)
{
    if (library == nullptr)
        return;
    FT_Done_Library(library);
    // Last, because FT_Done_Library still frees its blocks through this record.
    FreeWithLabel(memoryCopy, kMemFont);
}

void InitializeFontRasterizer()
{
    AllocateSystemFontGlobals();
    if (s_LibraryCreated)
        return;
    if (InitFreeTypeWithAllocator(MakeEngineMemoryRecord(), &s_Library, &s_LibraryMemory) != 0)
    {
        ORVEL_ERROR("Could not initialize FreeType");
        s_Library = nullptr;
    }
    s_LibraryCreated = true;
}

void CleanupFontRasterizer()
{
    // The bitmap's buffer came from the library's memory, so it has to be released while the
    // library still exists.
    if (s_ConversionBitmapMade && s_Library != nullptr)
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
    s_ConversionBitmapMade = false;
    if (s_LibraryCreated)
        DoneFreeTypeWithAllocator(s_Library, s_LibraryMemory);
    s_Library = nullptr;
    s_LibraryMemory = nullptr;
    s_LibraryCreated = false;
    FreeSystemFontMap();
    FreeSystemFontGlobals();
}

FT_LibraryRec_* GetFontRasterizerLibrary() { return s_Library; }

int32_t GetLoadFlagsForRenderingMode(int mode)
{
    switch (mode)
    {
    case 0: return FT_LOAD_NO_HINTING;
    case 1: return FT_LOAD_DEFAULT;
    case 2: return FT_LOAD_TARGET_MONO;
    case 3: return FT_LOAD_NO_HINTING;
    default: ORVEL_ERROR("Unknown font rendering mode."); return FT_LOAD_NO_HINTING;
    }
}

// --- The font's faces and glyphs -----------------------------------------------------------------

void Font::LoadFacesFromFontData()
{
    if (m_FontData.empty() || s_Library == nullptr)
        return;
    const auto* bytes = reinterpret_cast<const FT_Byte*>(m_FontData.data());
    const auto size = static_cast<FT_Long>(m_FontData.size());
    FT_Face face = nullptr;
    // FreeType reads from these bytes for as long as the face is open and makes no copy, so
    // m_FontData must not change or move before the face is released.
    if (FT_New_Memory_Face(s_Library, bytes, size, 0, &face) != 0)
    {
        ORVEL_ERROR("Failed to load font from memory");
        return;
    }
    const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
    // The embedded family goes to the front because FindFaceForCharacter tries names in order; the
    // font's own bytes then win over installed files.
    if (m_FontNames.empty() || m_FontNames.front() != family)
        m_FontNames.insert(m_FontNames.begin(), family);
    const int style = StyleBitsFromFaceStyleFlags(face->style_flags);
    FT_Face& slot = m_FaceCache[{family, style}];
    if (slot != nullptr && slot != face)
        FT_Done_Face(slot);
    slot = face;
    // A bold or italic file is also entered as the plain style, so a plain request finds it in the
    // cache. It is opened a second time because each cache entry is released separately; one face
    // in two entries would be released twice.
    if (style != 0)
    {
        FT_Face plain = nullptr;
        if (FT_New_Memory_Face(s_Library, bytes, size, 0, &plain) == 0)
        {
            FT_Face& plainSlot = m_FaceCache[{family, 0}];
            if (plainSlot != nullptr)
                FT_Done_Face(plainSlot);
            plainSlot = plain;
        }
    }
}

void Font::FreeFaces()
{
    for (auto& entry : m_FaceCache)
    {
        // FT_Done_Library also destroys the faces still open, so once the library is gone the
        // entries are only dropped.
        if (entry.second != nullptr && s_Library != nullptr)
            FT_Done_Face(entry.second);
    }
    m_FaceCache.clear();
}

Font::RenderedGlyph Font::RenderGlyph(int code, int size, int style)
{
    RenderedGlyph glyph;
    if (s_Library == nullptr)
        return glyph;
    // Resolved before the clamp, so a font whose own size is 0 still renders at 1. With a texture
    // limit of 4096 the largest size is 1024.
    if (size == 0)
        size = m_FontSize;
    // A size from outside (the text markup) is bounded, so no text can ask for a huge bitmap.
    size = std::clamp(size, 1, static_cast<int>(GetTextureSizeLimit() / 4));

    FT_Face face = FindFaceForCharacter(m_FaceCache, m_FontNames, m_FallbackFonts, style, code);
    if (face == nullptr)
    {
        Font* builtin = GetBuiltinResource<Font>(kDefaultFontResourceName);
        // The second search uses this font's names but the built-in font's cache, so a face opened
        // here belongs to the built-in font. When this font is the built-in one, the search would
        // only repeat itself.
        if (builtin != nullptr && builtin != this)
            face = FindFaceForCharacter(builtin->m_FaceCache, m_FontNames, builtin->m_FallbackFonts, style, code);
    }
    if (face == nullptr)
        return glyph;

    FT_Matrix transform;
    // Values are 16.16 fixed point. A bold request on a face that is not bold widens the glyph by
    // 0x14000 / 0x10000 = 1.25.
    transform.xx = (style & kStyleBold) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 0x14000 : 0x10000;
    // An italic request on an upright face shears by 0x4000 / 0x10000 = 0.25: a point 8 pixels
    // above the baseline moves 2 to the right.
    transform.xy = (style & kStyleItalic) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0x4000 : 0;
    transform.yx = 0;
    transform.yy = 0x10000;
    // The transform stays on the face, which other requests share, so it is set every time, the
    // identity included; otherwise plain text could inherit an earlier slant.
    FT_Set_Transform(face, &transform, nullptr);
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: size 16 is passed as 1024 and
    // gives 16 pixels per em.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0), 72, 72) != 0)
        return glyph;

    const FT_UInt glyphIndex = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    if (glyphIndex == 0)
        return glyph;
    const FT_Int32 loadFlags = GetLoadFlagsForRenderingMode(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    // An embedded bitmap needs no rendering. For outlines the render mode comes from the load
    // flags: rendering mode 2 gives a 1-bit bitmap, the others 8-bit grey.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>(FT_LOAD_TARGET_MODE(loadFlags))) != 0)
        return glyph;

    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConversionBitmapMade)
        {
            FT_Bitmap_Init(&s_ConversionBitmap);
            s_ConversionBitmapMade = true;
        }
        if (FT_Bitmap_Convert(s_Library, bitmap, &s_ConversionBitmap, 4) != 0)
            return glyph;
        const int levels = s_ConversionBitmap.num_grays;
        // The conversion keeps the raw levels, so they are stretched to 0..255: a 1-bit bitmap has
        // 2 levels, the scale is 255 and 1 becomes 255; with 4 levels the scale is 85 and 2
        // becomes 170.
        if (levels != 256 && levels > 1)
        {
            const size_t count = static_cast<size_t>(s_ConversionBitmap.rows) * static_cast<size_t>(std::abs(s_ConversionBitmap.pitch));
            // A damaged strike may hold values above its own grey levels: they count as full.
            const double scale = 1.0 / (levels - 1) * 255.0;
            for (size_t i = 0; i < count; ++i)
                s_ConversionBitmap.buffer[i] =
                    static_cast<uint8_t>(scale * std::min<int>(s_ConversionBitmap.buffer[i], levels - 1));
        }
        bitmap = &s_ConversionBitmap;
    }

    glyph.width = static_cast<int>(bitmap->width);
    glyph.rows = static_cast<int>(bitmap->rows);
    glyph.pitch = std::abs(bitmap->pitch);
    // The top edge is measured from the ascent and the height is negative: with bitmap_top 12,
    // m_Ascent 15 and 10 rows, y is -3 and the lower edge is at -13.
    glyph.vert = Rectf(static_cast<float>(slot->bitmap_left), static_cast<float>(slot->bitmap_top) - m_Ascent,
                       static_cast<float>(glyph.width), -static_cast<float>(glyph.rows));
    // The advance is in 1/64 pixel and rounds to the nearest whole one, halves up: 608 / 64 = 9.5
    // gives 10.
    glyph.advance = static_cast<float>(std::floor(static_cast<double>(slot->advance.x) / 64.0 + 0.5));
    // A space has no pixels but does have an advance, so it returns with an empty bitmap and a
    // usable advance.
    if (glyph.width != 0 && glyph.rows != 0 && bitmap->buffer != nullptr)
    {
        const uint8_t* source = bitmap->buffer;
        glyph.bitmap.resize(static_cast<size_t>(glyph.pitch) * static_cast<size_t>(glyph.rows));
        // Rows top-down whatever the sign of FreeType's pitch.
        for (int row = 0; row < glyph.rows; ++row)
        {
            const uint8_t* line = bitmap->pitch >= 0 ? source + static_cast<size_t>(row) * glyph.pitch
                                                     : source + static_cast<size_t>(glyph.rows - 1 - row) * glyph.pitch;
            std::memcpy(glyph.bitmap.data() + static_cast<size_t>(row) * glyph.pitch, line, static_cast<size_t>(glyph.pitch));
        }
    }
    return glyph;
}

bool MeasureFontFace(const void* bytes, size_t size, int pixelSize, float& lineSpacing, float& ascent)
{
    FT_Library library = nullptr;
    FT_Memory memory = nullptr;
    if (InitFreeTypeWithAllocator(MakeEngineMemoryRecord(), &library, &memory) != 0)
        return false;
    FT_Face face = nullptr;
    bool measured = false;
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(size), 0, &face) == 0)
    {
        if (face->units_per_EM > 0)
        {
            // Font units to pixels: at 2048 units per em and pixel size 16, a height of 2560
            // becomes 20. A face without an em size leaves both outputs untouched and returns
            // false.
            const float scale = static_cast<float>(pixelSize) / static_cast<float>(face->units_per_EM);
            lineSpacing = static_cast<float>(face->height) * scale;
            ascent = static_cast<float>(face->ascender) * scale;
            measured = true;
        }
        FT_Done_Face(face);
    }
    DoneFreeTypeWithAllocator(library, memory);
    return measured;
}
