// The dynamic font texture: rasterised glyphs packed into the font's single-channel texture, the
// repack and growth when it is full, and the notice to text users after a rebuild.
#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
Font::TextureRebuiltHook s_TextureRebuiltHook = nullptr;

// The run's account (GetDynamicFontStatistics): the fonts that cached glyphs, by instance ID.
std::set<int> s_FontsThatCached;
// Shared by all fonts of the run. GetDynamicFontStatistics hands out a copy, so a caller's later
// reads don't follow it.
DynamicFontStatistics s_Statistics;

// The smallest power of two not below value (0 for 0), for block sizes of font sizes.
unsigned BlockSizeFor(unsigned value) { return value == 0 ? 0 : std::bit_ceil(std::min(value, 1u << 30)); }

// Glyph padding and spacing as far as a font may ask for them.
constexpr int kMaxGlyphBorder = 255;

// One level of the markup stack. The bottom entry holds the caller's style and size, and a size of
// 0 stands for the font's own.
struct FormatEntry
{
    int style;
    uint32_t color;
    int size;
    int material;
};

void ApplyTextFormatChange(std::vector<FormatEntry>& stack, const TextFormatChange& change)
{
    // A closing change takes off one level, whatever its other flags. The bottom entry stays even
    // when there are more closings than openings, so stack.back() remains valid for the caller.
    if ((change.flags & TextFormatChange::kClosing) != 0)
    {
        if (stack.size() > 1)
            stack.pop_back();
        return;
    }
    // Starts from a copy of the current top, so nested changes add up: italic opened inside bold
    // gives both styles, and closing it brings bold alone back.
    FormatEntry entry = stack.back();
    if ((change.flags & TextFormatChange::kBold) != 0)
        entry.style |= Font::kStyleBold;
    if ((change.flags & TextFormatChange::kItalic) != 0)
        entry.style |= Font::kStyleItalic;
    if ((change.flags & TextFormatChange::kColor) != 0)
        entry.color = change.color;
    if ((change.flags & TextFormatChange::kSize) != 0)
        entry.size = change.size;
    if ((change.flags & TextFormatChange::kMaterial) != 0)
        entry.material = change.material;
    stack.push_back(entry);
}

void InvokeRebuildCallback(Font& font)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    const ScriptingMethod* method = manager != nullptr ? manager->GetCommonClasses().font_InvokeFontTextureRebuildCallback_Internal : nullptr;
    if (method == nullptr)
        return;
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(&font);
    if (wrapper == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = wrapper;
    invocation.logContext = font.GetInstanceID();
    invocation.Invoke();
}
} // namespace

void Font::SetTextureRebuiltHook(TextureRebuiltHook hook) { s_TextureRebuiltHook = hook; }

DynamicFontStatistics GetDynamicFontStatistics() { return s_Statistics; }

// A device size of 0 or less counts as 1, so any larger layout then fails the size test in
// ResetCachedTexture.
unsigned Font::GetTextureSizeLimit()
{
    const int device = gGraphicsCaps.maxTextureSize;
    return std::min(device > 0 ? static_cast<unsigned>(device) : 1u, kMaxDynamicTextureSize);
}

// data holds one byte per pixel with no gaps between rows. With imageCopies the pixels land only
// in the image in memory, and the caller must call UpdateImageDataDontTouchMipmap afterwards;
// otherwise they go to the graphics device at once.
void Font::WriteTextureRect(Texture2D& texture, const uint8_t* data, int x, int y, int width, int height, bool imageCopies)
{
    if (width <= 0 || height <= 0)
        return;
    if (x < 0 || y < 0 || x + width > texture.GetDataWidth() || y + height > texture.GetDataHeight())
        return; // never outside the texture that exists
    if (imageCopies)
    {
        uint8_t* pixels = texture.GetRawImageData();
        if (pixels == nullptr)
            return;
        const size_t rowBytes = static_cast<size_t>(texture.GetDataWidth());
        // The image's rows are longer than the rectangle's, so they are copied one by one. In an
        // image 256 wide, row 2 of a rectangle at x 10, y 3 starts at byte (3 + 2) * 256 + 10 =
        // 1290.
        for (int row = 0; row < height; ++row)
            std::memcpy(pixels + (static_cast<size_t>(y) + row) * rowBytes + x, data + static_cast<size_t>(row) * width, width);
        return;
    }
    const int colorSpace = GetActiveColorSpace() == 1 ? texture.GetColorSpace() : 0;
    GetGfxDevice().UploadTextureSubData2D(TextureID(texture.GetTextureID()), data, width * height, 0, x, y, width, height, kTexFormatAlpha8,
                                          colorSpace);
}

// Drops every cached glyph and gives an empty texture and packer of the layout's size. False means
// that no glyph may be placed yet; the records are gone in that case too. A font that isn't
// dynamic is left as it is.
bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    // Old records point at places that the packer is about to hand out again, so they go before
    // anything that can fail.
    m_CharacterRects.clear();
    RebuildCharacterTables();

    const unsigned limit = GetTextureSizeLimit();
    if (m_TexWidth > limit || m_TexHeight > limit)
    {
        ORVEL_ERROR("Failed to generate dynamic font texture, because all the needed characters do not fit onto a single texture. Try "
                    "using less text or a smaller font size.");
        // The layout falls back to the limit, so a later call passes this test and can work with
        // less text.
        m_TexWidth = limit;
        m_TexHeight = limit;
        return false;
    }
    Texture2D* texture = GetTexture2D();
    if (texture == nullptr)
        return false;
    const bool imageCopies = gGraphicsCaps.textureImageCopies;
    if (imageCopies)
        texture->SetIsReadable(true);
    else
        texture->SetIsUnreloadable(true);

    const int width = static_cast<int>(m_TexWidth);
    const int height = static_cast<int>(m_TexHeight);
    // A texture that already has the right size and format is kept and merely cleared below. With
    // image copies it also needs its pixels in memory, since WriteTextureRect writes there.
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || texture->GetTextureFormat() != kTexFormatAlpha8 ||
        !texture->IsUploaded() || (imageCopies && texture->GetRawImageData() == nullptr))
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1))
            return false;
        texture->UpdateImageDataDontTouchMipmap();
    }

    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t stackBuffer[124 * 16];
    uint8_t* zeros = stackBuffer;
    // The stack buffer holds 124 * 16 = 1984 bytes: a 32 x 32 texture (1024) fits, a 64 x 64 one
    // (4096) takes a temporary allocation, which is freed below.
    if ((bytes + 15) / 16 > 124)
        zeros = static_cast<uint8_t*>(ORVEL_MALLOC(kMemTempAlloc, bytes));
    std::memset(zeros, 0, bytes);
    WriteTextureRect(*texture, zeros, 0, 0, width, height, imageCopies);
    if (imageCopies)
        texture->UpdateImageDataDontTouchMipmap();
    if (zeros != stackBuffer)
        ORVEL_FREE(kMemTempAlloc, zeros);

    // Eight times the font size, rounded up to a power of two: size 20 gives 160, then 256. The
    // block size never falls below the packer's present one unless the texture is narrower. The
    // clamp keeps the product within range.
    const unsigned wanted = BlockSizeFor(8u * static_cast<unsigned>(std::clamp(m_FontSize, 0, 1 << 20)));
    const unsigned blockSize = std::min(m_TexWidth, std::max(m_Packer.GetBlockSize(), wanted));
    m_Packer.Reset(m_TexWidth, m_TexHeight, blockSize);
    return true;
}

// Changes the layout's numbers only, so ResetCachedTexture must follow to check the limit and
// remake the texture. The shorter side doubles, or the height when both are equal: 256 x 256, 256
// x 512, 512 x 512.
void Font::GrowTexture(int largestSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    const unsigned wanted = BlockSizeFor(4u * static_cast<unsigned>(std::clamp(largestSize, 0, 1 << 20)));
    m_Packer.SetBlockSize(std::min(m_TexWidth, std::max(m_Packer.GetBlockSize(), wanted)));
}

// Rasterises one glyph, finds room for it, writes its pixels and records it. False means no
// texture or no room, and nothing has been recorded then; CacheCharactersForText answers by
// repacking.
bool Font::AddCharacterToTexture(int code, int size, int style)
{
    Texture2D* texture = GetTexture2D();
    if (texture == nullptr)
        return false;
    RenderedGlyph glyph = RenderGlyph(code, size, style | static_cast<int>(m_DefaultStyle));
    int w = glyph.width;
    int h = glyph.rows;
    int p = glyph.pitch;
    std::vector<uint8_t> bitmap;
    bool flipped = false;
    if (w > h)
    {
        // Stored rotated, so that a row of wide glyphs stays low.
        bitmap.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // Pixel (r, c) moves to row w - 1 - c, column h - 1 - r. For w 3 and h 2, the first source
        // pixel goes to index 2 * 2 + 1 = 5 and the last to index 0.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                bitmap[static_cast<size_t>(w - 1 - c) * h + (h - 1 - r)] = glyph.bitmap[static_cast<size_t>(r) * p + c];
        std::swap(w, h);
        p = w;
        flipped = true;
    }
    else if (p > w && !glyph.bitmap.empty())
    {
        // WriteTextureRect expects rows without gaps, so the extra bytes are cut: with w 5 and
        // pitch 8, row 2 moves from byte 16 to byte 10.
        bitmap.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int r = 0; r < h; ++r)
            std::memcpy(bitmap.data() + static_cast<size_t>(r) * w, glyph.bitmap.data() + static_cast<size_t>(r) * p, w);
        p = w;
    }
    else
    {
        bitmap = std::move(glyph.bitmap);
        p = w;
    }

    const int padding = std::clamp(static_cast<int>(m_CharacterPadding), 0, kMaxGlyphBorder);
    const int spacing = std::clamp(static_cast<int>(m_CharacterSpacing), 0, kMaxGlyphBorder);
    Rectf vert = glyph.vert;
    // The height runs negative, so the border grows it by subtraction: with padding 1, a height of
    // -12 becomes -14 and y rises by 1. The quad must grow just as the uv rectangle does, or the
    // glyph would be scaled.
    vert = Rectf(vert.x - padding, vert.y + padding, vert.width + 2 * padding, vert.height - 2 * padding);

    int tx = 0;
    int ty = 0;
    // Spacing is reserved but kept out of the uv rectangle: a glyph 10 wide with padding 1 and
    // spacing 2 reserves 14 pixels and shows 12.
    if (!m_Packer.Place(w + spacing + 2 * padding, h + spacing + 2 * padding, tx, ty))
        return false;
    if (tx + w + 2 * padding > texture->GetDataWidth() || ty + h + 2 * padding > texture->GetDataHeight())
        return false; // the layout is for another texture: the caller rebuilds
    // A glyph without pixels skips the write but still gets a record below, so it is found on the
    // next request.
    if (w > 0 && h > 0 && !bitmap.empty())
        WriteTextureRect(*texture, bitmap.data(), tx + padding, ty + padding, p, h, gGraphicsCaps.textureImageCopies);

    const auto texWidth = static_cast<float>(m_TexWidth);
    const auto texHeight = static_cast<float>(m_TexHeight);
    // Starts at the far edge with a negative height, matching the quad. In a texture 256 high, ty
    // 0, h 14 and padding 1 give y 16 / 256 = 0.0625 and height -0.0625.
    const Rectf uv(tx / texWidth, (ty + h + 2 * padding) / texHeight, (w + 2 * padding) / texWidth, -(h + 2 * padding) / texHeight);
    AddCharacterInfo(uv, vert, glyph.advance, code, flipped, size, style);
    s_FontsThatCached.insert(GetInstanceID());
    s_Statistics.fonts = static_cast<int>(s_FontsThatCached.size());
    ++s_Statistics.glyphs;
    // Width and height are kept as a pair from the texture with the largest area, not as separate
    // maxima.
    if (m_TexWidth * m_TexHeight > s_Statistics.textureWidth * s_Statistics.textureHeight)
    {
        s_Statistics.textureWidth = m_TexWidth;
        s_Statistics.textureHeight = m_TexHeight;
    }
    return true;
}

// Appends the cached characters to text. The text's own entries get -1, meaning that their format
// comes from the markup; the appended ones carry the size and style they were cached with. Adding
// m_AsciiStartOffset undoes the subtraction in AddCharacterInfo.
void Font::CollectCachedCharacters(std::vector<uint16_t>& text, std::vector<int>& sizes, std::vector<int>& styles) const
{
    sizes.assign(text.size(), -1);
    styles.assign(text.size(), -1);
    for (const CharacterInfo& record : m_CharacterRects)
    {
        text.push_back(static_cast<uint16_t>(record.index + m_AsciiStartOffset));
        sizes.push_back(record.size);
        styles.push_back(record.style);
    }
}

// Places the glyphs that the text lacks. At the first failure it repacks the text and all cached
// glyphs at the same size; after each further failure the texture doubles first. The loop ends
// when all fit or ResetCachedTexture refuses the size.
bool Font::CacheCharactersForText(const uint16_t* text, int length, int size, int style, const std::vector<TextFormatChange>& formats)
{
    if (!IsDynamic())
        return true;
    // A texture that is missing or not of the layout's size (after a rebuild that failed at the
    // size limit) is made anew before any glyph is placed.
    Texture2D* texture = GetTexture2D();
    if (texture == nullptr || texture->GetDataWidth() != static_cast<int>(m_TexWidth) ||
        texture->GetDataHeight() != static_cast<int>(m_TexHeight))
    {
        if (!ResetCachedTexture())
            return false;
    }

    std::vector<uint16_t> longText;
    std::vector<int> sizes;
    std::vector<int> styles;
    bool rebuilt = false;
    const uint16_t* current = text;
    int currentLength = std::max(length, 0);
    int largestSize = 0;
    bool added = false;
    for (;;)
    {
        bool failed = false;
        // Each pass reads the text from its start, so the format stack and the position in formats
        // start afresh too.
        std::vector<FormatEntry> stack{FormatEntry{style, 0xFFFFFFFFu, size, 0}};
        size_t k = 0;
        int i = 0;
        while (i < currentLength)
        {
            // Several changes may meet at one place, hence the loop. For "<b>x</b>", the opening
            // at 0 skips 3 and leads to x; the closing at 4 skips 4 and leaves i at 8, past the
            // end.
            while (k < formats.size() && i >= formats[k].position)
            {
                ApplyTextFormatChange(stack, formats[k]);
                i += std::max(formats[k].skip, 0);
                ++k;
            }
            if (i >= currentLength)
                break;
            int glyphSize = stack.back().size;
            int glyphStyle = stack.back().style;
            // Appended characters use their own format, so markup left open at the end of the text
            // doesn't reach them.
            if (rebuilt && sizes[static_cast<size_t>(i)] != -1)
            {
                glyphSize = sizes[static_cast<size_t>(i)];
                glyphStyle = styles[static_cast<size_t>(i)];
            }
            // Resolved here so that largestSize, which sets the block size on growth, counts the
            // real size.
            if (glyphSize == 0)
                glyphSize = m_FontSize;
            largestSize = std::max(largestSize, glyphSize);
            const int code = current[i];
            if (IsRenderableCharacter(code) && !HasCharacterInTexture(code, glyphSize, glyphStyle))
            {
                if (!AddCharacterToTexture(code, glyphSize, glyphStyle))
                {
                    failed = true;
                    break;
                }
                added = true;
            }
            ++i;
        }
        if (!failed)
            break;
        if (!rebuilt)
        {
            // Must come before ResetCachedTexture, which clears the records gathered here.
            // Characters that occur twice do no harm, as the second is found in the texture.
            longText.assign(text, text + currentLength);
            CollectCachedCharacters(longText, sizes, styles);
            current = longText.data();
            currentLength = static_cast<int>(longText.size());
            rebuilt = true;
        }
        else
        {
            GrowTexture(largestSize);
        }
        ++m_RebuildCount;
        ++s_Statistics.rebuilds;
        if (!ResetCachedTexture())
            return false;
    }

    // Glyphs written to the image in memory are uploaded once for the whole call, before anyone is
    // told of the rebuild.
    if (gGraphicsCaps.textureImageCopies && added)
    {
        if (Texture2D* filled = GetTexture2D())
            filled->UpdateImageDataDontTouchMipmap();
    }
    // A repack moves glyphs that other texts use, so their stored uv rectangles are stale even if
    // the texture kept its size.
    if (rebuilt)
    {
        if (s_TextureRebuiltHook != nullptr)
            s_TextureRebuiltHook();
        InvokeRebuildCallback(*this);
    }
    return true;
}
