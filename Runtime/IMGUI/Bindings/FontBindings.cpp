/*
 * Implements the script calls for fonts, text generators and the measuring side of GUI styles, and
 * lists them in one table. Font calls resolve the wrapper to its native Font and copy data between
 * native records and managed arrays. A managed TextGenerator owns a native one through its first
 * field: Populate fills it, and the count and copy calls then read the result, giving 0 while it
 * is not populated. The GUIStyle calls take a raw style pointer; those that measure content or
 * place the cursor go to a drawing hook when one is installed and the style has a font, and
 * otherwise work here with a temporary generator or the monospace metrics.
 */
#include "Runtime/IMGUI/Bindings/FontBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/TextGenerator.h"
#include "Runtime/IMGUI/Text/UITextGenerator.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Style/GUIMonospaceMetrics.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The managed CharacterInfo (52 bytes).
struct ManagedCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    // One byte rather than a bool, so that reading it back from managed memory accepts any
    // non-zero value as true.
    uint8_t flipped;
};
// The fields take 4 + 16 + 16 + 4 + 4 + 4 + 1 = 49 bytes, padded to 52 for 4-byte alignment. Array
// elements are copied whole at this stride, so field order and sizes must match the managed
// struct.
static_assert(sizeof(ManagedCharacterInfo) == 52);

Font& FontOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Font>(self); }

// Searches the assembly image that the class of from belongs to, so from must not be null and the
// wanted class must live in the same assembly.
MonoClass* EngineClass(MonoObject* from, const char* name)
{
    return mono_class_from_name(mono_class_get_image(mono_object_get_class(from)), "OrvelEngine", name);
}

void Font_Internal_CreateFont(MonoObject* wrapper, MonoString* name)
{
    CheckNullPtrOrRaise(wrapper);
    const std::string text = name != nullptr ? ScriptingStringToStdString(name) : std::string();
    // The font is reset, awakened and named before the wrapper is bound, so the wrapper leads to
    // it once those steps are done.
    auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    font->Reset();
    font->AwakeAfterLoad(kAwakeMadeFromCode);
    font->SetName(text.c_str());
    BindManagedWrapper(wrapper, font);
}

MonoObject* Font_get_material(MonoObject* self)
{
    // The reference is resolved to a Material on reading; the setter stores just the instance ID.
    return ToMonoObject(GetOrCreateManagedWrapperDirect(static_cast<Material*>(FontOrRaise(self).m_DefaultMaterial)));
}
// The reference is stored as it is (no look-up).
void Font_set_material(MonoObject* self, MonoObject* material)
{
    Font& font = FontOrRaise(self);
    font.m_DefaultMaterial = PPtr<Material>(ScriptingObjectToInstanceID(material));
}

// c is one UTF-16 unit, so a character outside the basic plane cannot be asked about as a whole.
MonoBoolean Font_HasCharacter(MonoObject* self, uint16_t c) { return FontOrRaise(self).HasCharacter(c, 0, 0) ? 1 : 0; }

MonoArray* Font_get_fontNames(MonoObject* self)
{
    const Font& font = FontOrRaise(self);
    const std::vector<std::string>& names = font.GetFontNames();
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), names.size());
    // The elements are references, so they must be stored with mono_array_setref, which tells the
    // garbage collector about the write; a plain memory copy would not.
    for (size_t i = 0; i < names.size(); ++i)
        mono_array_setref(array, i, ScriptingStringFromUTF8Length(names[i].data(), names[i].size()));
    return array;
}
void Font_set_fontNames(MonoObject* self, MonoArray* names)
{
    Font& font = FontOrRaise(self);
    std::vector<std::string> list;
    // A null array counts as empty and clears the list.
    const size_t count = names != nullptr ? mono_array_length(names) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        MonoString* name = mono_array_get(names, MonoString*, i);
        // A null element becomes an empty string, so the later names keep their positions.
        list.push_back(name != nullptr ? ScriptingStringToStdString(name) : std::string());
    }
    font.SetFontNames(list);
}

MonoArray* Font_get_characterInfo(MonoObject* self)
{
    const Font& font = FontOrRaise(self);
    const std::vector<CharacterInfo>& records = font.GetCharacterRects();
    // CharacterInfo is a value type on the managed side, so the records lie inline in the array
    // and can be filled by copying bytes.
    MonoArray* array = mono_array_new(mono_domain_get(), EngineClass(self, "CharacterInfo"), records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        const CharacterInfo& r = records[i];
        // Initialised by position, so the order here must follow the struct's fields.
        ManagedCharacterInfo out {r.index, r.uv, r.vert, r.width, r.size, r.style, static_cast<uint8_t>(r.flipped ? 1 : 0)};
        std::memcpy(mono_array_addr_with_size(array, sizeof(ManagedCharacterInfo), i), &out, sizeof(out));
    }
    return array;
}
void Font_set_characterInfo(MonoObject* self, MonoArray* infos)
{
    Font& font = FontOrRaise(self);
    // Unlike set_fontNames, a null array raises here instead of clearing. An empty array does
    // replace the records with none.
    CheckNullPtrOrRaise(infos);
    std::vector<CharacterInfo> records(mono_array_length(infos));
    for (size_t i = 0; i < records.size(); ++i)
    {
        ManagedCharacterInfo in;
        std::memcpy(&in, mono_array_addr_with_size(infos, sizeof(ManagedCharacterInfo), i), sizeof(in));
        CharacterInfo& r = records[i];
        r.index = in.index;
        r.uv = in.uv;
        r.vert = in.vert;
        r.width = in.width;
        r.size = in.size;
        r.style = in.style;
        r.flipped = in.flipped != 0;
    }
    font.SetCharacterRects(records);
}

void Font_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int size, int style)
{
    Font& font = FontOrRaise(self);
    CheckNullPtrOrRaise(characters);
    // Points straight into the managed string's UTF-16 buffer without a copy, so the pointer must
    // not be kept after the call. The length passed with it counts 16-bit units, not characters: a
    // surrogate pair counts as 2.
    const auto* units = reinterpret_cast<const uint16_t*>(mono_string_chars(characters));
    font.CacheCharactersForText(units, mono_string_length(characters), size, style);
}

MonoBoolean Font_GetCharacterInfo(MonoObject* self, uint16_t c, ManagedCharacterInfo* info, int size, int style)
{
    Font& font = FontOrRaise(self);
    // Returns before info is touched, so after a 0 the caller's struct still holds whatever it
    // held before.
    if (!font.HasCharacterInTexture(c, size, style))
        return 0;
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterRenderInfo(c, size, style, vert, uv, flipped);
    info->index = c;
    // Size and style repeat the request, so the result describes the variant that was asked for.
    info->size = size;
    info->style = style;
    info->vert = vert;
    info->uv = uv;
    info->flipped = flipped ? 1 : 0;
    info->width = font.GetCharacterWidth(c, size, style);
    return 1;
}

// There is no separate flag: a font is dynamic exactly when its convert case has this one value.
MonoBoolean Font_get_dynamic(MonoObject* self) { return FontOrRaise(self).m_ConvertCase == Font::kDynamicConvertCase ? 1 : 0; }

// --- TextGenerator ---

TextGenerator*& GeneratorSlot(MonoObject* self)
{
    // The native pointer sits right after the object header, so the managed class must keep it as
    // its first field.
    return *reinterpret_cast<TextGenerator**>(reinterpret_cast<char*>(self) + sizeof(MonoObject));
}

void TextGenerator_Init(MonoObject* self)
{
    CheckNullPtrOrRaise(self);
    TextGenerator*& slot = GeneratorSlot(self);
    // Calling Init again replaces the generator and loses its layout. On a first call the slot is
    // null and the delete does nothing.
    delete slot;
    slot = new TextGenerator();
}
void TextGenerator_Dispose(MonoObject* self)
{
    if (self == nullptr)
        return;
    TextGenerator*& slot = GeneratorSlot(self);
    delete slot;
    // Cleared so that a second Dispose deletes null, which is harmless, and
    // GetScriptTextGeneratorNative gives null afterwards.
    slot = nullptr;
}

uint8_t ColorChannel(float value)
{
    // Clamped to [0, 1]; NaN reads as 0.
    const float clamped = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.5, cut to 255, so the result fits a byte.
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// The UI form of the layout: flag is the rich-text switch, the last vector the box's pivot.
MonoBoolean TextGenerator_INTERNAL_CALL_Populate_Internal(MonoObject* self, MonoString* text, MonoObject* fontWrapper, const ColorRGBAf* color,
                                                          int fontSize, int value, MonoBoolean flag, int mode, int anchor,
                                                          const Vector2f* extents, const Vector2f* offset)
{
    TextGenerator& generator = *GetRef<TextGenerator>(self);
    UITextSettings settings;
    // This conversion does not raise for a missing font, so PopulateUIText can receive a null one.
    settings.font = ScriptingObjectToObject<Font>(fontWrapper);
    settings.color = ColorRGBA32(ColorChannel(color->r), ColorChannel(color->g), ColorChannel(color->b), ColorChannel(color->a));
    settings.fontSize = fontSize;
    settings.fontStyle = value;
    settings.richText = flag != 0;
    settings.fitMode = mode;
    settings.anchor = anchor;
    settings.extents = *extents;
    settings.pivot = *offset;
    // The text is copied out of the managed string by its length in 16-bit units, so zeros inside
    // it are kept. A null text is laid out as an empty one.
    std::u16string utf16;
    if (text != nullptr)
        utf16.assign(reinterpret_cast<const char16_t*>(mono_string_chars(text)), static_cast<size_t>(mono_string_length(text)));
    return PopulateUIText(generator, utf16, settings) ? 1 : 0;
}

Rectf TextGenerator_get_rectExtents(MonoObject* self)
{
    const TextGenerator& generator = *GetRef<TextGenerator>(self);
    return Rectf(0.0f, 0.0f, generator.extentsWidth, generator.extentsHeight);
}
int TextGenerator_get_vertexCount(MonoObject* self)
{
    const TextGenerator& g = *GetRef<TextGenerator>(self);
    // Without the populated check, a generator whose layout is not valid could report an old
    // count. The character and line counts follow the same rule.
    return g.populated ? g.vertexCount : 0;
}
int TextGenerator_get_characterCount(MonoObject* self)
{
    const TextGenerator& g = *GetRef<TextGenerator>(self);
    return g.populated ? static_cast<int>(g.characters.size()) : 0;
}
int TextGenerator_get_lineCount(MonoObject* self)
{
    const TextGenerator& g = *GetRef<TextGenerator>(self);
    return g.populated ? static_cast<int>(g.lines.size()) : 0;
}

// Copies as many records as fit and returns that number: 25 records into an array of 10 copy 10,
// and in a longer array the remaining elements stay as they were. The bytes are copied as they
// are, so Record must have the layout of the managed element, and count must not exceed
// records.size(). A null array raises.
template <class Record>
int CopyOut(MonoArray* array, const std::vector<Record>& records, int count)
{
    CheckNullPtrOrRaise(array);
    const int n = std::min(static_cast<int>(mono_array_length(array)), count);
    if (n > 0)
        std::memcpy(mono_array_addr_with_size(array, sizeof(Record), 0), records.data(), sizeof(Record) * static_cast<size_t>(n));
    return n;
}
int TextGenerator_GetVerts(MonoObject* self, MonoArray* array)
{
    const TextGenerator& g = *GetRef<TextGenerator>(self);
    // The vertex count is kept apart from the vector, so the smaller of the two is used and the
    // copy cannot read past the vector's end.
    return CopyOut(array, g.vertices, g.populated ? std::min(g.vertexCount, static_cast<int>(g.vertices.size())) : 0);
}
int TextGenerator_GetCharacters(MonoObject* self, MonoArray* array)
{
    const TextGenerator& g = *GetRef<TextGenerator>(self);
    return CopyOut(array, g.characters, g.populated ? static_cast<int>(g.characters.size()) : 0);
}
int TextGenerator_GetLines(MonoObject* self, MonoArray* array)
{
    const TextGenerator& g = *GetRef<TextGenerator>(self);
    return CopyOut(array, g.lines, g.populated ? static_cast<int>(g.lines.size()) : 0);
}

// --- GUIStyle's font-related calls ---

Font* FontOfStyle(const GUIStyle& style)
{
    // The reference is resolved as a Font by way of its instance ID. ID 0 means no font, and a
    // non-zero ID may still resolve to null, so callers test the result.
    const int id = style.GetCurrentFont().GetInstanceID();
    return id != 0 ? static_cast<Font*>(PPtr<Font>(id)) : nullptr;
}

// Just null is caught: any other pointer is taken to be a live GUIStyle, so the managed side must
// pass the address of a record that still exists.
GUIStyle& StyleRecordOrRaise(void* pointer)
{
    if (pointer == nullptr)
        RaiseNullException("GetRef");
    return *static_cast<GUIStyle*>(pointer);
}

float StyleLineHeight(const GUIStyle& style)
{
    const Font* font = FontOfStyle(style);
    // Both branches use the style's own font size, so a style without a font still gets a usable
    // line height.
    return font != nullptr ? font->GetLineSpacing(style.m_FontSize) : GetGUIMonospaceMetrics().LineHeightAt(style.m_FontSize);
}

float GUIStyle_Internal_GetLineHeight(void* target) { return StyleLineHeight(StyleRecordOrRaise(target)); }

void GUIStyle_SetDefaultFont(MonoObject* font)
{
    // The ID is stored only if the object resolves to a Font. Null, or a wrapper that no longer
    // leads to one, stores 0 and so leaves no default font.
    GUIStyle::SetDefaultFont(PPtr<GUIStyleFontClass>(ScriptingObjectToObject<Font>(font) != nullptr ? ScriptingObjectToInstanceID(font) : 0));
}

float GUIStyle_Internal_GetCursorFlashOffset() { return GUIManager::GetCursorFlashOffset(); }

// The content's text laid out with the style's font (unwrapped, or wrapped at wrapWidth when the
// style wraps words) at the given offset; false when there is no font.
bool LayOut(const GUIStyle& style, const GUIContent& content, float wrapWidth, const Vector2f& offset, TextGenerator& generator)
{
    Font* font = FontOfStyle(style);
    if (font == nullptr)
        return false;
    // Populate takes UTF-8 while the content holds UTF-16, so the text is re-encoded in one, two
    // or three bytes by value. For example, 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
    std::string utf8;
    for (char16_t c : content.text)
    {
        if (c < 0x80)
            utf8.push_back(static_cast<char>(c));
        else if (c < 0x800)
            utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            utf8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    // Wrapping needs both the style's switch and a positive width, so a caller passes 0 to get
    // unwrapped text whatever the style says.
    const bool wrap = style.m_WordWrap && wrapWidth > 0.0f;
    // The colour is a fixed white because the callers read extents, lines and character positions,
    // not the vertices.
    return generator.Populate(utf8, font, ColorRGBA32(255, 255, 255, 255), style.m_FontSize, style.m_FontStyle, wrap, wrap ? 0 : 1,
                              style.m_Alignment, Vector2f(wrapWidth, 0.0f), offset);
}

// The text's extents in the style: laid out unwrapped (or wrapped at width) with the style's font,
// then padded. A style without a font measures with the monospace metrics.
Vector2f MeasureContent(const GUIStyle& style, const GUIContent& content, float wrapWidth)
{
    Font* font = FontOfStyle(style);
    // Starts at (0, 0). With a font, empty text or a failed layout keeps width 0 and takes the
    // height of one line, so an empty field does not collapse to its padding.
    Vector2f size;
    TextGenerator generator;
    if (font == nullptr)
        GetGUIMonospaceMetrics().Measure(content.text, style.m_FontSize, style.m_WordWrap ? wrapWidth : 0.0f, size.x, size.y);
    else if (!content.text.empty() && LayOut(style, content, wrapWidth, Vector2f(), generator))
        size = Vector2f(generator.extentsWidth, generator.extentsHeight);
    else
        size.y = StyleLineHeight(style);
    // The padding is added in every case. For example, text of 100 by 20 with padding 4 left, 6
    // right, 2 top and 2 bottom measures 110 by 24.
    size.x += static_cast<float>(style.m_Padding.left + style.m_Padding.right);
    size.y += static_cast<float>(style.m_Padding.top + style.m_Padding.bottom);
    return size;
}

void GUIStyle_Internal_CalcSize(void* target, MonoObject* content, Vector2f* result)
{
    const GUIStyle& style = StyleRecordOrRaise(target);
    // The hook needs a font, so a style without one goes on to the monospace path below. The
    // hook's answer is returned as it is: the fixed sizes further down are not applied to it.
    if (GetGUIDrawingHooks().calcSize != nullptr && FontOfStyle(style) != nullptr)
    {
        *result = GetGUIDrawingHooks().calcSize(&style, GUIContentFromManagedTemp(content));
        return;
    }
    // Width 0 asks for the unwrapped size, even for a style that wraps words.
    Vector2f size = MeasureContent(style, GUIContentFromManagedTemp(content), 0.0f);
    // A fixed size replaces the measured one after padding was added, so it stands for the whole
    // outer size. 0 means not fixed.
    if (style.m_FixedWidth != 0.0f)
        size.x = style.m_FixedWidth;
    if (style.m_FixedHeight != 0.0f)
        size.y = style.m_FixedHeight;
    *result = size;
}
float GUIStyle_Internal_CalcHeight(void* target, MonoObject* content, float width)
{
    const GUIStyle& style = StyleRecordOrRaise(target);
    if (GetGUIDrawingHooks().calcHeight != nullptr && FontOfStyle(style) != nullptr)
        return GetGUIDrawingHooks().calcHeight(&style, GUIContentFromManagedTemp(content), width);
    // A fixed height is the outer height and makes measuring needless, whatever the width.
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    // The given width is the outer one, so the text wraps at what the padding leaves: 100 with
    // padding 5 and 5 wraps at 90.
    const float inner = width - static_cast<float>(style.m_Padding.left + style.m_Padding.right);
    // The floor is 1 and not 0 because LayOut takes 0 as no wrapping. A width of 8 with padding 10
    // leaves -2, and without the floor the text would be measured unwrapped.
    return MeasureContent(style, GUIContentFromManagedTemp(content), std::max(inner, 1.0f)).y;
}
void GUIStyle_Internal_CalcMinMaxWidth(void* target, MonoObject* content, float* minWidth, float* maxWidth)
{
    const GUIStyle& style = StyleRecordOrRaise(target);
    const GUIContent& text = GUIContentFromManagedTemp(content);
    if (GetGUIDrawingHooks().calcMinMaxWidth != nullptr && FontOfStyle(style) != nullptr)
    {
        // The two limits are passed by reference for the hook to fill in.
        GetGUIDrawingHooks().calcMinMaxWidth(&style, text, *minWidth, *maxWidth);
        return;
    }
    // Separate limits are worked out here just for a wrapping style with neither a font nor a
    // fixed width.
    if (style.m_FixedWidth == 0.0f && FontOfStyle(style) == nullptr && style.m_WordWrap)
    {
        // A wrapping text may shrink to its widest word.
        const float padding = static_cast<float>(style.m_Padding.left + style.m_Padding.right);
        // Measures the bare text, so the horizontal padding is added to both limits afterwards.
        GetGUIMonospaceMetrics().MeasureMinMax(text.text, style.m_FontSize, *minWidth, *maxWidth);
        *minWidth += padding;
        *maxWidth += padding;
        return;
    }
    // Otherwise both limits are equal: the fixed width as it is, or the unwrapped width with
    // padding.
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : MeasureContent(style, text, 0.0f).x;
    *minWidth = width;
    *maxWidth = width;
}

// The text inside the position's padding, as the style lays it out there; false when it cannot be
// laid out (no font).
bool LayOutInside(const GUIStyle& style, const Rectf& position, const GUIContent& content, TextGenerator& generator)
{
    // The content offset moves the text without changing the room it has. With position.x 10, left
    // padding 4 and offset 2, the text starts at 16.
    const Vector2f origin(position.x + static_cast<float>(style.m_Padding.left) + style.m_ContentOffset.x,
                          position.y + static_cast<float>(style.m_Padding.top) + style.m_ContentOffset.y);
    const float inner = position.width - static_cast<float>(style.m_Padding.left + style.m_Padding.right);
    // A box narrower than its padding gives 0 instead of a negative width, and LayOut does not
    // wrap at 0.
    return LayOut(style, content, std::max(inner, 0.0f), origin, generator);
}

// Where the cursor stands before character index (after the last one for an index past the end);
// (0, 0) when the text cannot be laid out.
void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* target, const Rectf* position, MonoObject* content, int index,
                                                            Vector2f* result)
{
    const GUIStyle& style = StyleRecordOrRaise(target);
    if (GetGUIDrawingHooks().cursorPixelPosition != nullptr && FontOfStyle(style) != nullptr)
    {
        *result = GetGUIDrawingHooks().cursorPixelPosition(&style, *position, GUIContentFromManagedTemp(content), index);
        return;
    }
    TextGenerator generator;
    *result = Vector2f();
    // A layout without characters also stops here with (0, 0), since the clamp below needs at
    // least one character.
    if (!LayOutInside(style, *position, GUIContentFromManagedTemp(content), generator) || generator.characters.empty())
        return;
    const int count = static_cast<int>(generator.characters.size());
    // A negative index is clamped to the first character and one past the end to the last, whose
    // width is then added. With 5 characters, index 9 uses character 4 and gives its right edge.
    const TextCharacterInfo& at = generator.characters[static_cast<size_t>(std::clamp(index, 0, count - 1))];
    *result = index >= count ? Vector2f(at.cursorPos.x + at.charWidth, at.cursorPos.y) : at.cursorPos;
}

// The index of the character whose cursor place is nearest the point on the point's line (the
// text's length past the last one); 0 when the text cannot be laid out.
int GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(void* target, const Rectf* position, MonoObject* content, const Vector2f* point)
{
    const GUIStyle& style = StyleRecordOrRaise(target);
    if (GetGUIDrawingHooks().cursorStringIndex != nullptr && FontOfStyle(style) != nullptr)
        return GetGUIDrawingHooks().cursorStringIndex(&style, *position, GUIContentFromManagedTemp(content), *point);
    TextGenerator generator;
    // An empty layout returns here, because the loop below reads character count - 1.
    if (!LayOutInside(style, *position, GUIContentFromManagedTemp(content), generator) || generator.characters.empty())
        return 0;
    // An average over the lines: a text 60 high with 3 lines gives 20. Without lines it is 0, and
    // each band below shrinks to a single height.
    const float lineHeight = generator.lines.empty() ? 0.0f : generator.extentsHeight / static_cast<float>(generator.lines.size());
    const int count = static_cast<int>(generator.characters.size());
    int best = 0;
    float bestDistance = 0.0f;
    // Runs one step past the last character, because n characters have n + 1 cursor places. The
    // extra step uses the last character's right edge.
    for (int i = 0; i <= count; ++i)
    {
        const TextCharacterInfo& c = generator.characters[static_cast<size_t>(std::min(i, count - 1))];
        const float x = i == count ? c.cursorPos.x + c.charWidth : c.cursorPos.x;
        // Zero while the point is level with the character's line, otherwise the gap to the line's
        // top or bottom edge.
        const float dy = point->y < c.cursorPos.y ? c.cursorPos.y - point->y : std::max(0.0f, point->y - (c.cursorPos.y + lineHeight));
        const float distance = dy * 10000.0f + std::fabs(point->x - x);
        // The first place sets the starting best. The strict comparison keeps the lower index when
        // two places are equally near.
        if (i == 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The class and method tokens make both the script name and the function: FONT_CALL(Font,
// get_dynamic) pairs "OrvelEngine.Font::get_dynamic" with Font_get_dynamic. The names must
// therefore match the managed methods exactly.
#define FONT_CALL(klass, name) {"OrvelEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)}
const ScriptingInternalCall kFontInternalCalls[] = {
    FONT_CALL(Font, Internal_CreateFont),
    FONT_CALL(Font, get_material),
    FONT_CALL(Font, set_material),
    FONT_CALL(Font, HasCharacter),
    FONT_CALL(Font, get_fontNames),
    FONT_CALL(Font, set_fontNames),
    FONT_CALL(Font, get_characterInfo),
    FONT_CALL(Font, set_characterInfo),
    FONT_CALL(Font, RequestCharactersInTexture),
    FONT_CALL(Font, GetCharacterInfo),
    FONT_CALL(Font, get_dynamic),
    FONT_CALL(TextGenerator, Init),
    FONT_CALL(TextGenerator, Dispose),
    FONT_CALL(TextGenerator, INTERNAL_CALL_Populate_Internal),
    FONT_CALL(TextGenerator, get_rectExtents),
    FONT_CALL(TextGenerator, get_vertexCount),
    FONT_CALL(TextGenerator, GetVerts),
    FONT_CALL(TextGenerator, get_characterCount),
    FONT_CALL(TextGenerator, GetCharacters),
    FONT_CALL(TextGenerator, get_lineCount),
    FONT_CALL(TextGenerator, GetLines),
    FONT_CALL(GUIStyle, Internal_GetLineHeight),
    FONT_CALL(GUIStyle, SetDefaultFont),
    FONT_CALL(GUIStyle, Internal_GetCursorFlashOffset),
    FONT_CALL(GUIStyle, Internal_CalcSize),
    FONT_CALL(GUIStyle, Internal_CalcHeight),
    FONT_CALL(GUIStyle, Internal_CalcMinMaxWidth),
    FONT_CALL(GUIStyle, INTERNAL_CALL_Internal_GetCursorPixelPosition),
    FONT_CALL(GUIStyle, INTERNAL_CALL_Internal_GetCursorStringIndex),
};
#undef FONT_CALL
} // namespace

ScriptingInternalCallTable GetFontInternalCalls()
{
    // The count is taken from the array itself, so a new entry needs no other change here.
    return {kFontInternalCalls, static_cast<int>(sizeof(kFontInternalCalls) / sizeof(kFontInternalCalls[0]))};
}

// Lends the generator without passing ownership: a later Init or Dispose on the managed object
// deletes it, so the pointer must not be kept across those calls. Null comes back for a null
// object or a disposed generator.
TextGenerator* GetScriptTextGeneratorNative(ScriptingObjectPtr generator)
{
    return generator != nullptr ? GeneratorSlot(ToMonoObject(generator)) : nullptr;
}
