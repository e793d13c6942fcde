/*
 * Stores a font's glyph records and answers questions about them: quad, uv rectangle, width and
 * presence. Records live in m_CharacterRects, and two lookup tables hold copies of them: a direct
 * table for indexes 0 to 255 at the font's own size and plain style, and a sorted one for the
 * rest. A query turns the character code into an index, folds the font's own size to 0 and then
 * searches one table. Loading fills the records and AwakeAfterLoad builds the tables, while a
 * dynamic font starts empty and gains records through AddCharacterInfo as glyphs are rasterised.
 */
#include "Runtime/Fonts/Font.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Fonts/FontRasterizer.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kAsciiTableSize = 256;

// Orders by index, then size, then style. Insertion and search in the sized table must both use
// it. Indexes compare as unsigned, so negative ones come after all others.
bool SizedOrder(const CharacterInfo& a, const CharacterInfo& b)
{
    const auto ai = static_cast<uint32_t>(a.index);
    const auto bi = static_cast<uint32_t>(b.index);
    if (ai != bi)
        return ai < bi;
    if (a.size != b.size)
        return a.size < b.size;
    return a.style < b.style;
}

// The cast also rules out negative indexes: -1 becomes 4294967295. A true result therefore makes
// the index fit for m_AsciiTable.
bool IsAsciiRecord(int index, int size, int style) { return static_cast<uint32_t>(index) <= 255u && size == 0 && style == 0; }

// The GUI styles' default font among the built-in resources: a font of that name, or none.
int FindBuiltinFontInstanceID(const char* name)
{
    Font* font = GetBuiltinResource<Font>(name);
    return font != nullptr ? font->GetInstanceID() : 0;
}
} // namespace

void SetBuiltinDefaultGUIFont() { GUIStyle::SetDefaultFont(PPtr<GUIStyleFontClass>()); }

// Size and style are not part of the stored form, so a record that is read keeps the values it was
// constructed with.
template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    auto storedIndex = static_cast<uint32_t>(index);
    transfer.Transfer(storedIndex, "index");
    // The index travels as an unsigned number, so reading has to copy it back; a stored 4294967295
    // becomes -1, which RebuildCharacterTables replaces.
    if constexpr (TransferFunction::IsReading())
        index = static_cast<int32_t>(storedIndex);
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
}

Font::Font(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // FindCharacter reads this table without a bounds check, so it has its full length from the
    // start.
    m_AsciiTable.resize(kAsciiTableSize);
    m_Packer.Reset(m_TexWidth, m_TexHeight, 1);
}

Font::~Font() { FreeFaces(); }

void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

// --- Stored form ---------------------------------------------------------------------------------

template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    if constexpr (TransferFunction::IsReading())
    {
        // A dynamic font's glyphs are always made anew at run time.
        std::vector<CharacterInfo> stored;
        // Read even for a dynamic font, which drops the result, because the fields that follow
        // depend on the stream's position.
        transfer.Transfer(stored, "m_CharacterRects");
        if (IsDynamic())
            m_CharacterRects.clear();
        else
            m_CharacterRects = std::move(stored);
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        // A dynamic font writes an empty list, so glyphs cached in this run don't reach the stored
        // form.
        std::vector<CharacterInfo> none;
        transfer.Transfer(IsDynamic() ? none : m_CharacterRects, "m_CharacterRects");
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    }
    transfer.Transfer(m_Texture, "m_Texture", kMetaHideInEditor);
    transfer.Transfer(m_KerningValues, "m_KerningValues", kMetaHideInEditor);
    transfer.Transfer(m_PixelScale, "m_PixelScale", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", kMetaHideInEditor);
    transfer.Align();
    // The size is a whole number in memory but a float in the stored form; 12.7 reads as 12.
    auto storedSize = static_cast<float>(m_FontSize);
    transfer.Transfer(storedSize, "m_FontSize", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
    {
        // Truncated towards zero; a size no font could have (negative, not a number, beyond any
        // texture) reads as 0, the font's own size.
        m_FontSize = storedSize >= 0.0f && storedSize <= 65536.0f ? static_cast<int32_t>(storedSize) : 0;
    }
    transfer.Transfer(m_Ascent, "m_Ascent", kMetaHideInEditor);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kMetaHideInEditor);
    transfer.Transfer(m_FontNames, "m_FontNames", kMetaHideInEditor);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
}

IMPLEMENT_OBJECT_SERIALIZE(Font)

template void Font::Transfer(BinaryWriteTransfer&);
template void Font::Transfer(BinaryReadTransfer&);
template void Font::Transfer(PPtrRemapTransfer&);
template void Font::Transfer(TypeTreeBuildTransfer&);

// --- Glyph tables --------------------------------------------------------------------------------

void Font::AddToCharacterTables(const CharacterInfo& info)
{
    // The two tables treat duplicates differently: here a later record replaces the earlier one,
    // while in the sized table the first one stays.
    if (IsAsciiRecord(info.index, info.size, info.style))
    {
        m_AsciiTable[static_cast<size_t>(info.index)] = info;
        return;
    }
    // Finds the first record not ordered before info. If info isn't ordered before that one
    // either, the two are equal; otherwise this is the place that keeps the table sorted.
    const auto at = std::lower_bound(m_SizedTable.begin(), m_SizedTable.end(), info, SizedOrder);
    if (at != m_SizedTable.end() && !SizedOrder(info, *at))
        return; // the present record stays
    m_SizedTable.insert(at, info);
}

// Must run after any change to m_CharacterRects that bypasses AddCharacterInfo, since the tables
// hold copies.
void Font::RebuildCharacterTables()
{
    m_AsciiTable.assign(kAsciiTableSize, CharacterInfo());
    // Index -1 marks an empty slot. HasCharacterInTexture relies on it to tell an unused slot from
    // a cached glyph without advance.
    for (CharacterInfo& slot : m_AsciiTable)
        slot.index = -1;
    m_SizedTable.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& record = m_CharacterRects[i];
        // A record without an index takes its position in the list, so the sixth one gets 5. The
        // number is written back to the list, so a later rebuild gives the same result.
        if (record.index == -1)
            record.index = static_cast<int32_t>(i);
        AddToCharacterTables(record);
    }
}

void Font::SetCharacterRects(const std::vector<CharacterInfo>& records)
{
    m_CharacterRects = records;
    RebuildCharacterTables();
}

void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, float width, int code, bool flipped, int size, int style)
{
    CharacterInfo info;
    info.index = code - m_AsciiStartOffset;
    info.uv = uv;
    info.vert = vert;
    info.width = width;
    // Must agree with NormalizeRequest: in a font of size 16, a glyph of size 16 is kept under 0
    // and one of size 24 under 24. Otherwise lookups would miss it and the glyph would be packed
    // again.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    info.flipped = flipped;
    // The list is what a repack collects its characters from; the tables serve lookups.
    m_CharacterRects.push_back(info);
    AddToCharacterTables(info);
}

// Expects a normalised size. For a direct slot the result is never null, even if the slot is
// empty, so callers that need to know must look at the record. The pointer leads into the tables
// and may dangle after the next added record or rebuild.
const CharacterInfo* Font::FindCharacter(int index, int size, int style) const
{
    if (IsAsciiRecord(index, size, style))
        return &m_AsciiTable[static_cast<size_t>(index)];
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    const auto at = std::lower_bound(m_SizedTable.begin(), m_SizedTable.end(), key, SizedOrder);
    if (at == m_SizedTable.end() || SizedOrder(key, *at))
        return nullptr;
    return &*at;
}

// --- Character queries ---------------------------------------------------------------------------

int Font::CharacterToIndex(int code) const
{
    // Mode 2 lowers and mode 1 raises the letters A to Z, judged by the low byte; bit 0x20 is the
    // difference between the cases.
    if (m_ConvertCase == 2 || m_ConvertCase == 1)
    {
        const int low = code & 0xFF;
        if (m_ConvertCase == 2 && low >= 'A' && low <= 'Z')
            code |= 0x20;
        else if (m_ConvertCase == 1 && low >= 'a' && low <= 'z')
            code &= ~0x20;
        // In both modes every code, letter or not, is cut to its low byte and read as signed: 0xE9
        // becomes -23.
        code = static_cast<int8_t>(static_cast<uint8_t>(code & 0xFF));
    }
    return code - m_AsciiStartOffset;
}

void Font::NormalizeRequest(int& size, int& style) const
{
    // Comes before the test below, so asking a font that isn't dynamic for its own size is no
    // error.
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ORVEL_ERROR("Font size and style overrides are only supported for dynamic fonts.");
        // After the report the request goes on with the font's own size and plain style, so the
        // caller still gets a glyph if there is one.
        size = 0;
        style = 0;
    }
}

// A character without a record gives empty rectangles and no error; use HasCharacterInTexture to
// tell the cases apart.
void Font::GetCharacterRenderInfo(int code, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    const int index = CharacterToIndex(code);
    NormalizeRequest(size, style);
    const CharacterInfo* info = FindCharacter(index, size, style);
    vert = info != nullptr ? info->vert : Rectf();
    uv = info != nullptr ? info->uv : Rectf();
    flipped = info != nullptr && info->flipped;
}

float Font::GetCharacterWidth(int code, int size, int style) const
{
    NormalizeRequest(size, style);
    const CharacterInfo* info = FindCharacter(CharacterToIndex(code), size, style);
    return info != nullptr ? m_Kerning * info->width : 0.0f;
}

bool Font::HasCharacterInTexture(int code, int size, int style) const
{
    NormalizeRequest(size, style);
    const int index = CharacterToIndex(code);
    const CharacterInfo* info = FindCharacter(index, size, style);
    if (info == nullptr)
        return false;
    // The sized table holds added records only, so being found there is enough. A direct slot
    // exists for every index and needs the closer look below.
    if (!IsAsciiRecord(index, size, style))
        return true;
    // A dynamic font's slot that holds a record counts even when the glyph has no advance (a
    // character no face has): it is not rasterised and packed again on every request.
    return info->width != 0.0f || (IsDynamic() && info->index != -1);
}

bool Font::HasCharacter(int code, int size, int style) const
{
    // A dynamic font can rasterise on demand, so the answer doesn't depend on what is cached now.
    if (IsDynamic())
        return IsRenderableCharacter(code);
    return HasCharacterInTexture(code, size, style);
}

float Font::GetLineSpacing(int size) const
{
    // Size 0 means the font's own size, and a font size of 0 can't be divided by. Otherwise
    // spacing scales in proportion: 18 at font size 16 becomes 36 at size 32.
    if (size == 0 || m_FontSize == 0)
        return m_LineSpacing;
    return m_LineSpacing * static_cast<float>(size) / static_cast<float>(m_FontSize);
}

void Font::SetFontNames(const std::vector<std::string>& names)
{
    if (!IsDynamic())
    {
        ORVEL_ERROR("Font.names can only be set for dynamic fonts.");
        return;
    }
    // An unchanged list returns early, as the reset below would throw away every cached glyph.
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    ResetCachedTexture();
}

// --- Loading -------------------------------------------------------------------------------------

void Font::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A negative scale marks metrics still to be converted. With -8 and a texture 256 wide, scale
    // is 8 / 256 = 0.03125: quads become 32 x 32 and a width of 0.5 becomes 16. The scale stored
    // afterwards is positive, so a second load step doesn't convert again.
    if (m_PixelScale < 0.0f)
    {
        Texture* texture = m_Texture.Get();
        if (texture == nullptr)
        {
            // Without a texture of its own, the font takes the width from its material's main
            // texture; if that is missing too, the scale is 1.
            if (Material* material = m_DefaultMaterial.Get())
                texture = material->GetTexture(FastPropertyName("_MainTex").index);
        }
        const float scale = texture != nullptr && texture->GetDataWidth() > 0 ? -m_PixelScale / static_cast<float>(texture->GetDataWidth()) : 1.0f;
        m_PixelScale = scale;
        for (CharacterInfo& record : m_CharacterRects)
        {
            record.vert = Rectf(0.0f, 0.0f, 1.0f / scale, -1.0f / scale);
            record.width = record.width / scale;
        }
        m_LineSpacing = m_LineSpacing / scale;
    }
    // Follows the conversion, because the tables copy the records and would otherwise keep the old
    // metrics.
    RebuildCharacterTables();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ORVEL_ERROR("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        // The object may be awakened more than once, so old faces go before new ones are loaded.
        // The reset then drops glyphs drawn with the old faces; new ones are made when text asks
        // for them.
        FreeFaces();
        LoadFacesFromFontData();
        ResetCachedTexture();
    }
}

Texture2D* Font::GetTexture2D() const
{
    Texture* texture = m_Texture.Get();
    // The class is checked before the cast, so a texture of another kind counts as none, just like
    // a missing one.
    return texture != nullptr && IsDerivedFrom(texture->GetClassID(), Texture2D::kClassID) ? static_cast<Texture2D*>(texture) : nullptr;
}

// --- Class registration --------------------------------------------------------------------------

void Font::InitializeClass()
{
    InitializeFontRasterizer();
    GUIStyle::SetBuiltinFontFinder(&FindBuiltinFontInstanceID);
}

void Font::CleanupClass() { CleanupFontRasterizer(); }

void Font::RegisterClass()
{
    // The base class must be known before it is named as parent below; the test keeps it from
    // being registered twice.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Font), &ProduceObjectOfClass<Font>, false);
}

void Font::RegisterClassID() { RegisterClassCallbacks(kClassID, &Font::RegisterClass, &Font::InitializeClass, nullptr, &Font::CleanupClass); }
