/*
 * Streams a GUI style's fields through a transfer object and resolves the font the style draws
 * with. One Transfer body serves reading, writing, type-tree building and reference remapping, so
 * its order of calls fixes the stored layout for all four. Font lookup goes from the style's own
 * reference to a process-wide default, kept as an instance ID. A built-in font is looked up when
 * SetDefaultFont receives null, so the finder has to be registered before that call.
 */
#include "Runtime/IMGUI/Style/GUIStyle.h"

#include <atomic>

#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// The default font is set on the main thread (GUI start-up, scripts) and read wherever a style is
// laid out; an instance ID in an atomic needs no lock.
std::atomic<int> s_DefaultFontInstanceID{0};
std::atomic<GUIStyle::BuiltinFontFinder> s_BuiltinFontFinder{nullptr};
} // namespace

// Entries must stand in StateIndex order, because GetState indexes this table directly. A missing
// entry would be a null member pointer, which is undefined to dereference.
GUIStyleState GUIStyle::* const GUIStyle::kStateMembers[kStateCount] = {
    &GUIStyle::m_Normal,   &GUIStyle::m_Hover,   &GUIStyle::m_Active,   &GUIStyle::m_Focused,
    &GUIStyle::m_OnNormal, &GUIStyle::m_OnHover, &GUIStyle::m_OnActive, &GUIStyle::m_OnFocused,
};
RectOffset GUIStyle::* const GUIStyle::kOffsetMembers[kOffsetCount] = {
    &GUIStyle::m_Border,
    &GUIStyle::m_Margin,
    &GUIStyle::m_Padding,
    &GUIStyle::m_Overflow,
};

template <class TransferFunction>
void GUIStyleState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Background, "m_Background");
    transfer.Transfer(m_TextColor, "m_TextColor");
}

// Reordering, renaming or retyping a field changes the stored form and the type tree. The
// reference remap pass also meets the backgrounds and the font in this order.
template <class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Normal, "m_Normal");
    transfer.Transfer(m_Hover, "m_Hover");
    transfer.Transfer(m_Active, "m_Active");
    transfer.Transfer(m_Focused, "m_Focused");
    transfer.Transfer(m_OnNormal, "m_OnNormal");
    transfer.Transfer(m_OnHover, "m_OnHover");
    transfer.Transfer(m_OnActive, "m_OnActive");
    transfer.Transfer(m_OnFocused, "m_OnFocused");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    // The two bools before this take two bytes, so two bytes of padding follow and m_TextClipping
    // starts on a four-byte boundary.
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

// The template bodies are visible in this source file alone, so code elsewhere links against just
// the transfer types instantiated here.
#define ORVEL_INSTANTIATE_GUI_STYLE_TRANSFER(T)              \
    template void GUIStyleState::Transfer<T>(T & transfer); \
    template void GUIStyle::Transfer<T>(T & transfer);
ORVEL_INSTANTIATE_GUI_STYLE_TRANSFER(BinaryReadTransfer)
ORVEL_INSTANTIATE_GUI_STYLE_TRANSFER(BinaryWriteTransfer)
ORVEL_INSTANTIATE_GUI_STYLE_TRANSFER(TypeTreeBuildTransfer)
ORVEL_INSTANTIATE_GUI_STYLE_TRANSFER(PPtrRemapTransfer)
#undef ORVEL_INSTANTIATE_GUI_STYLE_TRANSFER

PPtr<GUIStyleFontClass> GUIStyle::GetCurrentFont() const
{
    return m_Font.IsZero() ? GetDefaultFont() : m_Font;
}

void GUIStyle::SetDefaultFont(PPtr<GUIStyleFontClass> font)
{
    int instanceID = font.GetInstanceID();
    if (instanceID == 0)
    {
        // Loading the pointer once lets the null test and the call use the same value even if
        // another thread changes the finder in between.
        const BuiltinFontFinder finder = s_BuiltinFontFinder.load();
        instanceID = finder != nullptr ? finder(kDefaultGUIFontName) : 0;
    }
    s_DefaultFontInstanceID.store(instanceID);
}

PPtr<GUIStyleFontClass> GUIStyle::GetDefaultFont() { return PPtr<GUIStyleFontClass>(s_DefaultFontInstanceID.load()); }

void GUIStyle::SetBuiltinFontFinder(BuiltinFontFinder finder) { s_BuiltinFontFinder.store(finder); }
