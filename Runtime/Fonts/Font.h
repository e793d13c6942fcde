#pragma once
// Font (class id 128, base NamedObject): the asset every text is measured and drawn with. Asked
// character by character, it answers a quad in its own units (the vertex rectangle), the part of
// its texture to sample (the UV rectangle), whether that part is stored rotated (flipped) and the
// pen advance.
//
// Two kinds, told apart by m_ConvertCase:
//   - a static font carries a prepared texture and glyph records (m_CharacterRects): queries are
//     table look-ups;
//   - a dynamic font (m_ConvertCase -2) carries the bytes of a font file (m_FontData) and family
//     names; its glyphs are rasterised on demand through FreeType (FontRasterizer.h) and packed into
//     the single-channel texture m_Texture refers to (CacheCharactersForText, GlyphPacker.h). Faces
//     come from its own bytes, its fallback fonts, the installed font files and the built-in
//     "Arial.ttf" (SystemFonts.h).
//
// Glyph tables (run time only): 256 ASCII slots (index <= 255, size 0, style 0), and a table sorted
// by (index as unsigned, size, style) for every other record.
//
// Stored form (type-tree version 4, after the NamedObject part): "m_AsciiStartOffset",
// "m_Kerning", "m_LineSpacing", "m_CharacterSpacing", "m_CharacterPadding", "m_ConvertCase",
// "m_DefaultMaterial", "m_CharacterRects" (a dynamic font writes none and skips those it reads),
// "m_Texture", "m_KerningValues", "m_PixelScale" (aligned), "m_FontData" (aligned), "m_FontSize"
// (stored as a float, truncated towards zero on reading), "m_Ascent", "m_DefaultStyle",
// "m_FontNames", "m_FallbackFonts" (aligned), "m_FontRenderingMode".
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Rectf.h"
#include "Runtime/Fonts/GlyphPacker.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/NamedObject.h"

class Material;
class Texture;
class Texture2D;
struct FT_FaceRec_;

// The built-in dynamic font every text falls back to (a built-in resource of class Font).
inline constexpr const char* kDefaultFontResourceName = "Arial.ttf";

// One glyph record. Only index, uv, vert, width and flipped are stored.
struct CharacterInfo
{
    int32_t index = -1;
    Rectf uv;
    Rectf vert;
    float width = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One markup change of a text (made by the GUI's rich-text parser).
struct TextFormatChange
{
    enum Flags : uint32_t
    {
        kBold = 1,
        kItalic = 2,
        kColor = 4,
        kSize = 8,
        kMaterial = 16,
        kClosing = 0x8000,
    };
    int position = 0;
    int skip = 0;
    uint32_t color = 0;
    int size = 0;
    int material = 0;
    uint32_t flags = 0;
};

// The faces a font has opened, by (family name, style bits 1 bold / 2 italic). An entry may be
// null: a face that failed to open is not tried again.
using FontFaceCache = std::map<std::pair<std::string, int>, FT_FaceRec_*>;

class Font : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Font, NamedObject)

    static constexpr int kDynamicConvertCase = -2;
    static constexpr int kStyleBold = 1;
    static constexpr int kStyleItalic = 2;
    // The largest texture side a dynamic font grows to (below the device's own limit).
    static constexpr unsigned kMaxDynamicTextureSize = 4096;

    Font(MemoryLabel label, ObjectCreationMode mode);
    ~Font() override;

    DECLARE_OBJECT_SERIALIZE()

    // Kerning 1, line spacing 0.1, ASCII start offset 0, no case conversion.
    void Reset() override;
    // The legacy pixel scale, the glyph tables; for a dynamic font its names ("Arial" when it has
    // none, reported), its faces and an empty texture.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // --- Character queries ---
    int CharacterToIndex(int code) const;
    // Vertex and UV rectangles and the flipped flag of a glyph (zeros and false when missing).
    void GetCharacterRenderInfo(int code, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetCharacterWidth(int code, int size = 0, int style = 0) const;
    bool HasCharacterInTexture(int code, int size, int style) const;
    bool HasCharacter(int code, int size = 0, int style = 0) const;
    static bool IsRenderableCharacter(int code) { return code > 31; }
    float GetLineSpacing(int size = 0) const;
    bool IsDynamic() const { return m_ConvertCase == kDynamicConvertCase; }

    void SetFontNames(const std::vector<std::string>& names);
    const std::vector<std::string>& GetFontNames() const { return m_FontNames; }
    void SetCharacterRects(const std::vector<CharacterInfo>& records);
    const std::vector<CharacterInfo>& GetCharacterRects() const { return m_CharacterRects; }
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, float width, int code, bool flipped, int size, int style);
    void RebuildCharacterTables();

    // --- The dynamic texture ---
    // Makes sure every character of the text is in the tables at the size and style that applies
    // to it (markup changes included). False only when the texture cannot be (re)built.
    bool CacheCharactersForText(const uint16_t* text, int length, int size, int style,
                                const std::vector<TextFormatChange>& formats = {});
    bool ResetCachedTexture();
    bool AddCharacterToTexture(int code, int size, int style);
    void GrowTexture(int largestSize);
    unsigned GetTextureWidth() const { return m_TexWidth; }
    unsigned GetTextureHeight() const { return m_TexHeight; }
    const GlyphPacker& GetPacker() const { return m_Packer; }
    // How many times the texture was rebuilt (repacked or grown) inside CacheCharactersForText.
    int GetRebuildCount() const { return m_RebuildCount; }
    Texture2D* GetTexture2D() const;

    // Called after every rebuild of a dynamic font's texture, before the scripts' callback: the
    // GUI's text-mesh cache flush (null: none).
    using TextureRebuiltHook = void (*)();
    static void SetTextureRebuiltHook(TextureRebuiltHook hook);

    // --- The rasteriser (FontRasterizer.cpp) ---
    void LoadFacesFromFontData();
    // One glyph of a dynamic font as an 8-bit coverage bitmap (empty for none) with its row pitch,
    // its vertex rectangle and its rounded advance. Size 0 is m_FontSize; the size FreeType sees is
    // clamped to [1, texture limit / 4].
    struct RenderedGlyph
    {
        std::vector<uint8_t> bitmap;
        int width = 0;
        int rows = 0;
        int pitch = 0;
        Rectf vert;
        float advance = 0.0f;
    };
    RenderedGlyph RenderGlyph(int code, int size, int style);
    FontFaceCache& GetFaceCache() { return m_FaceCache; }
    // The largest texture side of dynamic fonts: min(device limit, 4096).
    static unsigned GetTextureSizeLimit();

    // --- Stored fields (read and written by the asset's users and the bindings) ---
    int32_t m_AsciiStartOffset = 0;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 0.1f;
    int32_t m_CharacterSpacing = 1;
    int32_t m_CharacterPadding = 0;
    int32_t m_ConvertCase = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    std::map<std::pair<uint16_t, uint16_t>, float> m_KerningValues;
    float m_PixelScale = 0.1f;
    std::vector<char> m_FontData;
    int32_t m_FontSize = 0;
    float m_Ascent = 0.0f;
    uint32_t m_DefaultStyle = 0;
    std::vector<PPtr<Font>> m_FallbackFonts;
    int32_t m_FontRenderingMode = 0;

    static void InitializeClass();
    static void CleanupClass();

private:
    // Applies size normalisation and, on a static font, drops overrides (reported).
    void NormalizeRequest(int& size, int& style) const;
    const CharacterInfo* FindCharacter(int index, int size, int style) const;
    void AddToCharacterTables(const CharacterInfo& info);
    void CollectCachedCharacters(std::vector<uint16_t>& text, std::vector<int>& sizes, std::vector<int>& styles) const;
    // Writes a bitmap into the texture at (x, y) by the device's sub-rectangle upload or into
    // the texture's image, whichever the device asks for.
    void WriteTextureRect(Texture2D& texture, const uint8_t* data, int x, int y, int width, int height, bool imageCopies);
    void FreeFaces();

    std::vector<std::string> m_FontNames;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<CharacterInfo> m_AsciiTable;
    std::vector<CharacterInfo> m_SizedTable;
    FontFaceCache m_FaceCache;
    GlyphPacker m_Packer;
    unsigned m_TexWidth = 256;
    unsigned m_TexHeight = 256;
    int m_RebuildCount = 0;
};

// Makes the built-in "Arial.ttf" the default font of GUI styles without one (the player's start-up
// service, once the built-in resources are loaded).
void SetBuiltinDefaultGUIFont();

// What the dynamic fonts did since the start of the process (the player's summary): how many cached
// glyphs, the glyphs rasterised and packed, the largest texture they filled and the texture
// rebuilds of their CacheCharactersForText calls.
struct DynamicFontStatistics
{
    int fonts = 0;
    int glyphs = 0;
    unsigned textureWidth = 0;
    unsigned textureHeight = 0;
    int rebuilds = 0;
};
DynamicFontStatistics GetDynamicFontStatistics();
