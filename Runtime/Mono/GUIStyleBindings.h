#pragma once
// The internal calls of the managed GUIStyle and GUIStyleState (Managed/Engine/GUIStyle.cs): the
// native style a managed style holds in its first field (m_Ptr), made by its constructors and
// freed by its finalizer, and the properties that read and write it. A style whose native record
// is gone (finalized) or was never made reads as the default style and ignores writes. The
// grouped calls take a selector whose numbers GUIStyle.cs uses as well.

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

struct ColorRGBAf;
struct Vector2f;

void GUIStyle_Init(MonoObject* self);
void GUIStyle_InitCopy(MonoObject* self, MonoObject* other);
void GUIStyle_Cleanup(MonoObject* self);
MonoString* GUIStyle_Internal_GetName(MonoObject* self);
void GUIStyle_Internal_SetName(MonoObject* self, MonoString* value);
// which: 0 font size, 1 font style, 2 alignment, 3 word wrap, 4 rich text, 5 clipping, 6 image
// position, 7 stretch width, 8 stretch height (the booleans as 0 or 1).
int GUIStyle_Internal_GetInt(MonoObject* self, int which);
void GUIStyle_Internal_SetInt(MonoObject* self, int which, int value);
// which: 0 fixed width, 1 fixed height.
float GUIStyle_Internal_GetFloat(MonoObject* self, int which);
void GUIStyle_Internal_SetFloat(MonoObject* self, int which, float value);
void GUIStyle_Internal_GetContentOffset(MonoObject* self, Vector2f* value);
void GUIStyle_Internal_SetContentOffset(MonoObject* self, const Vector2f* value);
// which: 0 border, 1 margin, 2 padding, 3 overflow; the managed RectOffset receives or gives the
// four values (a null one sets zeros).
void GUIStyle_Internal_GetRectOffset(MonoObject* self, int which, MonoObject* target);
void GUIStyle_Internal_SetRectOffset(MonoObject* self, int which, MonoObject* value);
MonoObject* GUIStyle_Internal_GetFont(MonoObject* self);
void GUIStyle_Internal_SetFont(MonoObject* self, MonoObject* value);
// state: 0 normal, 1 hover, 2 active, 3 focused, 4 on normal, 5 on hover, 6 on active, 7 on focused.
void GUIStyle_Internal_GetTextColor(MonoObject* self, int state, ColorRGBAf* value);
void GUIStyle_Internal_SetTextColor(MonoObject* self, int state, const ColorRGBAf* value);
MonoObject* GUIStyle_Internal_GetBackground(MonoObject* self, int state);
void GUIStyle_Internal_SetBackground(MonoObject* self, int state, MonoObject* value);

// The built-in font resource as GUIStyle::SetDefaultFont looks it up (registered with the
// script-field serialization, the first layer that reaches both the style and the resources).
int FindBuiltinGUIFontInstanceID(const char* name);

// --- The handles of the style's parts and the calls by the style's own names ---
// A managed RectOffset or GUIStyleState holds the address of its native record in its first field
// (m_Ptr): one it owns (made by Init, freed by Cleanup) or one inside a style (GetRectOffsetPtr,
// GetStyleStatePtr), which Cleanup leaves alone. A handle without a record raises
// NullReferenceException "GetRef".
struct RectOffset;
struct GUIStyleState;
ScriptingInternalCallTable GetGUIStyleHandleInternalCalls();
// The record a managed RectOffset holds (null for none or a null object).
RectOffset* GetScriptRectOffsetNative(ScriptingObjectPtr offset);
// How many RectOffset and GUIStyleState records managed objects own right now (tests).
int CountScriptOwnedStyleParts();
