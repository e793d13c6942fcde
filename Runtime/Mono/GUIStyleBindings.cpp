#include "Runtime/Mono/GUIStyleBindings.h"

#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Serialization/ScriptReferenceFields.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

namespace
{
enum IntSelector
{
    kFontSize = 0,
    kFontStyle,
    kAlignment,
    kWordWrap,
    kRichText,
    kClipping,
    kImagePosition,
    kStretchWidth,
    kStretchHeight,
};

// The style of a managed style, or null (no record, or not a style).
GUIStyle* StyleOf(MonoObject* self) { return GetScriptGUIStyleNative(self); }

const GUIStyle& StyleOrDefault(MonoObject* self)
{
    static const GUIStyle s_Default;
    const GUIStyle* style = StyleOf(self);
    return style != nullptr ? *style : s_Default;
}

bool IsStateIndex(int state) { return state >= 0 && state < GUIStyle::kStateCount; }
bool IsOffsetIndex(int which) { return which >= 0 && which < GUIStyle::kOffsetCount; }

// The wrapper of the object an instance ID names, when it is of the engine module's class
// className (or derives from it); null otherwise, and when the module has no such class.
MonoObject* WrapperOfClass(int instanceID, const char* className)
{
    ScriptingClass* klass = GetLoadedEngineModuleClass("OrvelEngine", className);
    if (klass == nullptr || instanceID == 0)
        return nullptr;
    return ToMonoObject(InstanceIDToScriptingObject(instanceID, klass, false));
}
} // namespace

// The constructors and the finalizer replace the record: the new one goes in first, and the one
// it replaces (none for a new object) is released only once nothing points at it.
namespace
{
void ReplaceStyle(MonoObject* self, GUIStyle* style) { ReplaceScriptGUIStyleNative(self, style); }
} // namespace

void GUIStyle_Init(MonoObject* self)
{
    if (self != nullptr)
        ReplaceStyle(self, NewScriptGUIStyleNative(nullptr));
}

void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    if (self != nullptr)
        ReplaceStyle(self, NewScriptGUIStyleNative(GetScriptGUIStyleNative(other)));
}

void GUIStyle_Cleanup(MonoObject* self)
{
    if (self != nullptr)
        ReplaceStyle(self, nullptr);
}

MonoString* GUIStyle_Internal_GetName(MonoObject* self)
{
    const std::string& name = StyleOrDefault(self).m_Name;
    return ScriptingStringFromUTF8Length(name.data(), name.size());
}

void GUIStyle_Internal_SetName(MonoObject* self, MonoString* value)
{
    if (GUIStyle* style = StyleOf(self))
        style->m_Name = ScriptManagedStringToUTF8(value);
}

int GUIStyle_Internal_GetInt(MonoObject* self, int which)
{
    const GUIStyle& style = StyleOrDefault(self);
    switch (which)
    {
    case kFontSize: return style.m_FontSize;
    case kFontStyle: return style.m_FontStyle;
    case kAlignment: return style.m_Alignment;
    case kWordWrap: return style.m_WordWrap ? 1 : 0;
    case kRichText: return style.m_RichText ? 1 : 0;
    case kClipping: return style.m_TextClipping;
    case kImagePosition: return style.m_ImagePosition;
    case kStretchWidth: return style.m_StretchWidth ? 1 : 0;
    case kStretchHeight: return style.m_StretchHeight ? 1 : 0;
    default: return 0;
    }
}

void GUIStyle_Internal_SetInt(MonoObject* self, int which, int value)
{
    GUIStyle* style = StyleOf(self);
    if (style == nullptr)
        return;
    switch (which)
    {
    case kFontSize: style->m_FontSize = value; break;
    case kFontStyle: style->m_FontStyle = value; break;
    case kAlignment: style->m_Alignment = value; break;
    case kWordWrap: style->m_WordWrap = value != 0; break;
    case kRichText: style->m_RichText = value != 0; break;
    case kClipping: style->m_TextClipping = value; break;
    case kImagePosition: style->m_ImagePosition = value; break;
    case kStretchWidth: style->m_StretchWidth = value != 0; break;
    case kStretchHeight: style->m_StretchHeight = value != 0; break;
    default: break;
    }
}

float GUIStyle_Internal_GetFloat(MonoObject* self, int which)
{
    const GUIStyle& style = StyleOrDefault(self);
    return which == 0 ? style.m_FixedWidth : which == 1 ? style.m_FixedHeight : 0.0f;
}

void GUIStyle_Internal_SetFloat(MonoObject* self, int which, float value)
{
    GUIStyle* style = StyleOf(self);
    if (style == nullptr)
        return;
    if (which == 0)
        style->m_FixedWidth = value;
    else if (which == 1)
        style->m_FixedHeight = value;
}

void GUIStyle_Internal_GetContentOffset(MonoObject* self, Vector2f* value)
{
    if (value != nullptr)
        *value = StyleOrDefault(self).m_ContentOffset;
}

void GUIStyle_Internal_SetContentOffset(MonoObject* self, const Vector2f* value)
{
    GUIStyle* style = StyleOf(self);
    if (style != nullptr && value != nullptr)
        style->m_ContentOffset = *value;
}

void GUIStyle_Internal_GetRectOffset(MonoObject* self, int which, MonoObject* target)
{
    if (target != nullptr && IsOffsetIndex(which))
        CopyRectOffsetToManaged(StyleOrDefault(self).GetOffset(which), target, nullptr);
}

void GUIStyle_Internal_SetRectOffset(MonoObject* self, int which, MonoObject* value)
{
    GUIStyle* style = StyleOf(self);
    if (style != nullptr && IsOffsetIndex(which))
        CopyRectOffsetFromManaged(value, style->GetOffset(which));
}

MonoObject* GUIStyle_Internal_GetFont(MonoObject* self)
{
    return WrapperOfClass(StyleOrDefault(self).m_Font.GetInstanceID(), "Font");
}

void GUIStyle_Internal_SetFont(MonoObject* self, MonoObject* value)
{
    if (GUIStyle* style = StyleOf(self))
        style->m_Font = PPtr<GUIStyleFontClass>(ScriptingObjectGetInstanceID(value));
}

void GUIStyle_Internal_GetTextColor(MonoObject* self, int state, ColorRGBAf* value)
{
    if (value != nullptr)
        *value = IsStateIndex(state) ? StyleOrDefault(self).GetState(state).m_TextColor : GUIStyleState().m_TextColor;
}

void GUIStyle_Internal_SetTextColor(MonoObject* self, int state, const ColorRGBAf* value)
{
    GUIStyle* style = StyleOf(self);
    if (style != nullptr && value != nullptr && IsStateIndex(state))
        style->GetState(state).m_TextColor = *value;
}

MonoObject* GUIStyle_Internal_GetBackground(MonoObject* self, int state)
{
    if (!IsStateIndex(state))
        return nullptr;
    return WrapperOfClass(StyleOrDefault(self).GetState(state).m_Background.GetInstanceID(), "Texture");
}

void GUIStyle_Internal_SetBackground(MonoObject* self, int state, MonoObject* value)
{
    GUIStyle* style = StyleOf(self);
    if (style != nullptr && IsStateIndex(state))
        style->GetState(state).m_Background = PPtr<GUIStyleTextureClass>(ScriptingObjectGetInstanceID(value));
}

int FindBuiltinGUIFontInstanceID(const char* name)
{
    Object* font = GetBuiltinResource(GUIStyleFontClass::kClassID, name);
    return font != nullptr ? font->GetInstanceID() : 0;
}
