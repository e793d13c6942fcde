#pragma once
// The immediate-mode GUI's style record: how a control looks in each of its eight states, its
// edge offsets, its font and text layout. Scripts hold styles through the managed GUIStyle, whose
// first field points at one of these; script fields of that class are stored as this record's
// fields (GUIStyle::Transfer), and the reference remap pass visits its nine references (the eight
// state backgrounds, then the font) in that order.
//
// The texture and font classes live above this library, so the references name them by class
// id and stored type name only (GUIStyleTextureClass, GUIStyleFontClass): a reference to an
// object of another class dereferences to null.

#include <cstdint>
#include <string>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/PPtr.h"

// The class a state's background refers to ("PPtr<Texture2D>").
struct GUIStyleTextureClass
{
    static constexpr int kClassID = kTexture2DClassID;
    static constexpr const char* kClassName = "Texture2D";
};

// The class a style's font refers to ("PPtr<Font>").
struct GUIStyleFontClass
{
    static constexpr int kClassID = kFontClassID;
    static constexpr const char* kClassName = "Font";
};

// The four edge offsets of a rectangle, in pixels.
struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    constexpr RectOffset() = default;
    constexpr RectOffset(int32_t inLeft, int32_t inRight, int32_t inTop, int32_t inBottom)
        : left(inLeft), right(inRight), top(inTop), bottom(inBottom)
    {
    }
    constexpr bool operator==(const RectOffset& other) const
    {
        return left == other.left && right == other.right && top == other.top && bottom == other.bottom;
    }

    static const char* GetTypeString() { return "RectOffset"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

// One state of a control (normal, hovered, pressed, focused, and the same when switched on).
struct GUIStyleState
{
    PPtr<GUIStyleTextureClass> m_Background;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    bool operator==(const GUIStyleState& other) const
    {
        return m_Background == other.m_Background && m_TextColor == other.m_TextColor;
    }

    static const char* GetTypeString() { return "GUIStyleState"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class GUIStyle
{
public:
    // The states in their stored order; also the index the managed states use.
    enum StateIndex
    {
        kNormal = 0,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused,
        kStateCount
    };
    // The offsets in their stored order.
    enum OffsetIndex
    {
        kBorder = 0,
        kMargin,
        kPadding,
        kOverflow,
        kOffsetCount
    };

    GUIStyle() = default;
    GUIStyle(const GUIStyle&) = default;
    GUIStyle& operator=(const GUIStyle&) = default;
    bool operator==(const GUIStyle& other) const = default;

    // A state by StateIndex and an offset by OffsetIndex; the caller checks the index.
    GUIStyleState& GetState(int index) { return this->*kStateMembers[index]; }
    const GUIStyleState& GetState(int index) const { return this->*kStateMembers[index]; }
    RectOffset& GetOffset(int index) { return this->*kOffsetMembers[index]; }
    const RectOffset& GetOffset(int index) const { return this->*kOffsetMembers[index]; }

    // The font a style draws with: its own, or the default font when it has none.
    PPtr<GUIStyleFontClass> GetCurrentFont() const;

    // Makes font the default of every style without a font of its own. Null makes it the engine's
    // built-in "Arial.ttf", found through the hook below (no font when none is registered or the
    // resource does not exist).
    static void SetDefaultFont(PPtr<GUIStyleFontClass> font);
    static PPtr<GUIStyleFontClass> GetDefaultFont();
    // The instance ID of a built-in font resource by name (0 for none). Set by a layer that can
    // reach the built-in resources; null clears it.
    using BuiltinFontFinder = int (*)(const char* name);
    static void SetBuiltinFontFinder(BuiltinFontFinder finder);

    static const char* GetTypeString() { return "GUIStyle"; }
    // The stored fields, in their order; aligned after m_Name, m_RichText and m_StretchHeight.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::string m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    PPtr<GUIStyleFontClass> m_Font;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset;
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
    // Where the content is clipped from (set while drawing; not stored).
    Vector2f m_ClipOffset;

private:
    static GUIStyleState GUIStyle::* const kStateMembers[kStateCount];
    static RectOffset GUIStyle::* const kOffsetMembers[kOffsetCount];
};

// The name of the engine's built-in font resource.
inline constexpr const char* kDefaultGUIFontName = "Arial.ttf";

// The transfers are instantiated in GUIStyle.cpp for the four passes (read, write, type tree,
// reference remap); other transfer types are not provided.
