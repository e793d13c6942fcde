/*
 * Lets managed GUI, layout, utility and clip calls reach the native GUI state. The small calls
 * read or write a value of that state, converting strings and flags at the border. A control call
 * turns its managed content into a native GUIContent, records it for the draw list in the repaint
 * event and then runs the native control, while window calls go on to the window functions. The
 * converted content is one object shared with the drawing bindings, so a result holds only until
 * the next conversion.
 */
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"

#include <cstring>
#include <string>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/IMGUI/Bindings/GUIWindows.h"
#include "Runtime/IMGUI/State/GUIDrawList.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/InputManager.h"

namespace
{
GUIState& State() { return GetGUIState(); }

std::u16string ToUTF16(MonoString* text)
{
    if (text == nullptr)
        return std::u16string();
    // The characters belong to the managed string, so they are copied at once; the explicit
    // length, in UTF-16 units, also keeps zero characters inside the text.
    const mono_unichar2* chars = mono_string_chars(text);
    return std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(mono_string_length(text)));
}

// A stored tooltip as a new managed string; an empty one reads as null.
MonoString* TooltipString(const std::unique_ptr<std::u16string>& tooltip)
{
    if (tooltip == nullptr || tooltip->empty())
        return nullptr;
    return (ScriptingStringFromUTF16(reinterpret_cast<const uint16_t*>(tooltip->c_str())));
}

GUIWindowState& Windows() { return State().Windows(); }

// --- GUI: the state's values ---

void GUI_INTERNAL_get_color(ColorRGBAf* value) { *value = State().m_Color; }
void GUI_INTERNAL_set_color(const ColorRGBAf* value) { State().m_Color = *value; }
void GUI_INTERNAL_get_backgroundColor(ColorRGBAf* value) { *value = State().m_BackgroundColor; }
void GUI_INTERNAL_set_backgroundColor(const ColorRGBAf* value) { State().m_BackgroundColor = *value; }
void GUI_INTERNAL_get_contentColor(ColorRGBAf* value) { *value = State().m_ContentColor; }
void GUI_INTERNAL_set_contentColor(const ColorRGBAf* value) { State().m_ContentColor = *value; }
// Flags are reduced to exactly 0 or 1 both when read and when written, so no other non-zero value
// reaches the managed side.
MonoBoolean GUI_get_changed() { return State().m_Changed != 0 ? 1 : 0; }
void GUI_set_changed(MonoBoolean value) { State().m_Changed = value != 0 ? 1 : 0; }
MonoBoolean GUI_get_enabled() { return State().m_Enabled != 0 ? 1 : 0; }
void GUI_set_enabled(MonoBoolean value) { State().m_Enabled = value != 0 ? 1 : 0; }
int GUI_get_depth() { return State().m_Depth; }
void GUI_set_depth(int depth) { State().m_Depth = depth; }

// The mouse tooltip when one is stored (an empty one reads as null, with no fall-back), else the
// keyboard tooltip.
MonoString* GUI_Internal_GetTooltip()
{
    GUIState& state = State();
    if (state.m_MouseTooltip != nullptr)
        return TooltipString(state.m_MouseTooltip);
    return TooltipString(state.m_KeyboardTooltip);
}
// Unlike GUI_Internal_GetTooltip, this one does not fall back to the keyboard tooltip.
MonoString* GUI_Internal_GetMouseTooltip() { return TooltipString(State().m_MouseTooltip); }
void GUI_Internal_SetTooltip(MonoString* text) { State().SetTooltip(ToUTF16(text)); }

void GUI_SetNextControlName(MonoString* name) { State().SetNextControlName(name != nullptr ? ScriptingStringToStdString(name) : std::string()); }
MonoString* GUI_GetNameOfFocusedControl()
{
    const std::string name = State().GetNameOfFocusedControl();
    return (ScriptingStringFromUTF8Length(name.data(), name.size()));
}
void GUI_FocusControl(MonoString* name) { State().FocusKeyboardControl(name != nullptr ? ScriptingStringToStdString(name) : std::string()); }

// --- GUI: controls and windows ---

// In the repaint event the control goes to the draw list, its rectangle on the screen.
void RecordControlDraw(GUIDrawRecord::Kind kind, const Rectf& position, const GUIContent& content, int controlID)
{
    GUIState& state = State();
    // The event is tested as it stands before the control runs, since each caller records first
    // and calls the control after.
    if (state.m_CurrentEvent == nullptr || state.m_CurrentEvent->type != kGUIEventRepaint)
        return;
    GUIDrawRecord record;
    record.kind = kind;
    const Vector2f corner = state.m_CanvasGUIState.Unclip(Vector2f(position.x, position.y));
    record.rect = Rectf(corner.x, corner.y, position.width, position.height);
    for (char16_t c : content.text)
        record.text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    record.controlID = controlID;
    GetGUIDrawList().Add(std::move(record));
}

void GUI_INTERNAL_CALL_DoLabel(const Rectf* position, MonoObject* content, void* style)
{
    // A reference to the shared temporary content, good only until the next conversion; the record
    // takes its own copy of the text before GUILabel runs.
    const GUIContent& label = GUIContentFromManagedTemp(content);
    RecordControlDraw(GUIDrawRecord::kLabel, *position, label, 0);
    GUILabel(State(), *position, label, style);
}
MonoBoolean GUI_INTERNAL_CALL_DoButton(const Rectf* position, MonoObject* content, void* style)
{
    const GUIContent& label = GUIContentFromManagedTemp(content);
    // Recorded under control ID 0, as no ID is among this call's arguments; a toggle receives one
    // and records it.
    RecordControlDraw(GUIDrawRecord::kButton, *position, label, 0);
    return GUIButton(State(), *position, label, style) ? 1 : 0;
}
MonoBoolean GUI_INTERNAL_CALL_DoToggle(const Rectf* position, int id, MonoBoolean value, MonoObject* content, void* style)
{
    const GUIContent& label = GUIContentFromManagedTemp(content);
    RecordControlDraw(GUIDrawRecord::kToggle, *position, label, id);
    return GUIToggle(State(), *position, value != 0, label, style, id) ? 1 : 0;
}

MonoBoolean GUI_get_usePageScrollbars() { return 1; }
// Does nothing, but is listed in the table so that the managed call has a function to bind to.
void GUI_InternalRepaintEditorWindow() {}

void GUI_INTERNAL_CALL_DoWindow(int id, const Rectf* clientRect, MonoObject* func, MonoObject* title, void* style, MonoObject* skin,
                                MonoBoolean forceRect, Rectf* result)
{
    // The title is copied before anything else borrows the shared temporary content.
    const GUIContent content = GUIContentFromManagedTemp(title);
    *result = GUIDoWindow(id, *clientRect, func, content, style, skin, forceRect != 0, false);
}
void GUI_INTERNAL_CALL_DoModalWindow(int id, const Rectf* clientRect, MonoObject* func, MonoObject* title, void* style, MonoObject* skin,
                                     Rectf* result)
{
    // Copied for the same reason as in DoWindow. The two true values are where the calls differ: a
    // modal window has forceRect on whatever the caller wants, and the last argument is false for
    // a plain window.
    const GUIContent content = GUIContentFromManagedTemp(title);
    *result = GUIDoWindow(id, *clientRect, func, content, style, skin, true, true);
}
void GUI_INTERNAL_CALL_DragWindow(const Rectf* position) { GUIDragWindow(*position); }
void GUI_BringWindowToFront(int id) { Windows().BringToFront(id); }
void GUI_BringWindowToBack(int id) { Windows().BringToBack(id); }
void GUI_FocusWindow(int id) { Windows().Focus(id); }
void GUI_UnfocusWindow() { Windows().Focus(GUIWindowState::kNoWindow); }
void GUI_Internal_BeginWindows() { GUIBeginWindows(State(), false, true); }
void GUI_Internal_EndWindows() { GUIEndWindows(State(), true); }

// --- GUILayoutUtility ---

void GUILayoutUtility_Internal_GetWindowRect(int id, Rectf* result) { *result = Windows().GetWindowRect(id); }
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int id, const Rectf* rect) { Windows().MoveWindow(id, *rect); }

// --- GUIUtility ---

int GUIUtility_GetControlID(int hint, int focus) { return State().GetControlID(hint, focus, nullptr); }
// The same request as GetControlID above, but with the control's rectangle, which that one passes
// as null.
int GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int hint, int focus, const Rectf* rect) { return State().GetControlID(hint, focus, rect); }
// Hands out the current number and then moves the counter on: with 5 stored, this caller gets 5
// and the next one 6.
int GUIUtility_GetPermanentControlID() { return State().m_EternalGUIState->nextPermanentControlID++; }
int GUIUtility_Internal_GetHotControl() { return State().m_EternalGUIState->hotControl; }
void GUIUtility_Internal_SetHotControl(int id) { State().m_EternalGUIState->hotControl = id; }
void GUIUtility_UpdateUndoName() {}
// The keyboard control is a field of the state itself, while the hot control is reached through
// m_EternalGUIState.
int GUIUtility_get_keyboardControl() { return State().m_KeyboardControl; }
void GUIUtility_set_keyboardControl(int id) { State().m_KeyboardControl = id; }
void GUIUtility_SetDidGUIWindowsEatLastEvent(MonoBoolean value) { GUIManager::SetDidGUIWindowsEatLastEvent(value != 0); }
MonoString* GUIUtility_get_systemCopyBuffer()
{
    const std::string& text = GetSystemCopyBuffer();
    return (ScriptingStringFromUTF8Length(text.data(), text.size()));
}
// A null string is stored as an empty text and not ignored.
void GUIUtility_set_systemCopyBuffer(MonoString* text) { SetSystemCopyBuffer(text != nullptr ? ScriptingStringToStdString(text) : std::string()); }
void GUIUtility_Internal_ExitGUI() {}
int GUIUtility_Internal_GetGUIDepth() { return State().m_OnGUIDepth; }
MonoBoolean GUIUtility_get_mouseUsed() { return State().m_MouseUsed != 0 ? 1 : 0; }
void GUIUtility_set_mouseUsed(MonoBoolean value) { State().m_MouseUsed = value != 0 ? 1 : 0; }
MonoBoolean GUIUtility_get_hasModalWindow()
{
    // Reads m_WindowState directly and not through Windows(), so a state that has no window record
    // answers 0.
    const GUIState& state = State();
    return state.m_WindowState != nullptr && state.m_WindowState->m_ModalWindow != nullptr ? 1 : 0;
}
MonoBoolean GUIUtility_get_textFieldInput()
{
    // With no input manager the flag reads as 0, and the setter below drops the value.
    InputManager* input = GetInputManager();
    return input != nullptr && input->m_TextFieldInput ? 1 : 0;
}
void GUIUtility_set_textFieldInput(MonoBoolean value)
{
    if (InputManager* input = GetInputManager())
        input->m_TextFieldInput = value != 0;
}

// --- GUIClip ---

void GUIClip_INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset, MonoBoolean resetOffset)
{
    GUIState& state = State();
    // The clip changes in m_CanvasGUIState, which also converts the corners of draw records, so a
    // push affects where later records land until it is popped. The current event goes along with
    // the change, as it does for a pop and for a new matrix.
    state.m_CanvasGUIState.Push(state.m_CurrentEvent, *screenRect, *scrollOffset, *renderOffset, resetOffset != 0);
}
void GUIClip_Pop()
{
    GUIState& state = State();
    state.m_CanvasGUIState.Pop(state.m_CurrentEvent);
}
// The point is both input and output: it is read, converted and overwritten in place.
void GUIClip_INTERNAL_CALL_Unclip_Vector2(Vector2f* point) { *point = State().m_CanvasGUIState.Unclip(*point); }
void GUIClip_INTERNAL_CALL_Clip_Vector2(Vector2f* point) { *point = State().m_CanvasGUIState.Clip(*point); }
void GUIClip_GetMatrix(Matrix4x4f* result) { *result = State().m_CanvasGUIState.GetMatrix(); }
void GUIClip_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix)
{
    GUIState& state = State();
    state.m_CanvasGUIState.SetMatrix(state.m_CurrentEvent, *matrix);
}

// --- GUISettings ---

float GUISettings_Internal_GetCursorFlashSpeed() { return 2.0f; }

// STATE_CALL(GUIClip, Pop) pairs "OrvelEngine.GUIClip::Pop" with the address of GUIClip_Pop. The
// cast drops the signature, so a change to a function's parameters must be matched by hand in the
// managed declaration.
#define STATE_CALL(klass, name) {"OrvelEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)}
const ScriptingInternalCall kGUIStateInternalCalls[] = {
    STATE_CALL(GUI, INTERNAL_get_color),
    STATE_CALL(GUI, INTERNAL_set_color),
    STATE_CALL(GUI, INTERNAL_get_backgroundColor),
    STATE_CALL(GUI, INTERNAL_set_backgroundColor),
    STATE_CALL(GUI, INTERNAL_get_contentColor),
    STATE_CALL(GUI, INTERNAL_set_contentColor),
    STATE_CALL(GUI, get_changed),
    STATE_CALL(GUI, set_changed),
    STATE_CALL(GUI, get_enabled),
    STATE_CALL(GUI, set_enabled),
    STATE_CALL(GUI, Internal_GetTooltip),
    STATE_CALL(GUI, Internal_SetTooltip),
    STATE_CALL(GUI, Internal_GetMouseTooltip),
    STATE_CALL(GUI, get_depth),
    STATE_CALL(GUI, set_depth),
    STATE_CALL(GUI, INTERNAL_CALL_DoLabel),
    STATE_CALL(GUI, INTERNAL_CALL_DoButton),
    STATE_CALL(GUI, SetNextControlName),
    STATE_CALL(GUI, GetNameOfFocusedControl),
    STATE_CALL(GUI, FocusControl),
    STATE_CALL(GUI, INTERNAL_CALL_DoToggle),
    STATE_CALL(GUI, get_usePageScrollbars),
    STATE_CALL(GUI, InternalRepaintEditorWindow),
    STATE_CALL(GUI, INTERNAL_CALL_DoModalWindow),
    STATE_CALL(GUI, INTERNAL_CALL_DoWindow),
    STATE_CALL(GUI, INTERNAL_CALL_DragWindow),
    STATE_CALL(GUI, BringWindowToFront),
    STATE_CALL(GUI, BringWindowToBack),
    STATE_CALL(GUI, FocusWindow),
    STATE_CALL(GUI, UnfocusWindow),
    STATE_CALL(GUI, Internal_BeginWindows),
    STATE_CALL(GUI, Internal_EndWindows),
    STATE_CALL(GUILayoutUtility, Internal_GetWindowRect),
    STATE_CALL(GUILayoutUtility, INTERNAL_CALL_Internal_MoveWindow),
    STATE_CALL(GUIUtility, GetControlID),
    STATE_CALL(GUIUtility, INTERNAL_CALL_Internal_GetNextControlID2),
    STATE_CALL(GUIUtility, GetPermanentControlID),
    STATE_CALL(GUIUtility, Internal_GetHotControl),
    STATE_CALL(GUIUtility, Internal_SetHotControl),
    STATE_CALL(GUIUtility, UpdateUndoName),
    STATE_CALL(GUIUtility, get_keyboardControl),
    STATE_CALL(GUIUtility, set_keyboardControl),
    STATE_CALL(GUIUtility, SetDidGUIWindowsEatLastEvent),
    STATE_CALL(GUIUtility, get_systemCopyBuffer),
    STATE_CALL(GUIUtility, set_systemCopyBuffer),
    STATE_CALL(GUIUtility, Internal_ExitGUI),
    STATE_CALL(GUIUtility, Internal_GetGUIDepth),
    STATE_CALL(GUIUtility, get_mouseUsed),
    STATE_CALL(GUIUtility, set_mouseUsed),
    STATE_CALL(GUIUtility, get_hasModalWindow),
    STATE_CALL(GUIUtility, get_textFieldInput),
    STATE_CALL(GUIUtility, set_textFieldInput),
    STATE_CALL(GUIClip, INTERNAL_CALL_Push),
    STATE_CALL(GUIClip, Pop),
    STATE_CALL(GUIClip, INTERNAL_CALL_Unclip_Vector2),
    STATE_CALL(GUIClip, INTERNAL_CALL_Clip_Vector2),
    STATE_CALL(GUIClip, GetMatrix),
    STATE_CALL(GUIClip, INTERNAL_CALL_SetMatrix),
    STATE_CALL(GUISettings, Internal_GetCursorFlashSpeed),
};
#undef STATE_CALL
} // namespace

ScriptingInternalCallTable GetGUIStateInternalCalls()
{
    // The pointer leads into a constant array of static lifetime, so it stays good after the
    // return and must not be freed.
    return {kGUIStateInternalCalls, static_cast<int>(sizeof(kGUIStateInternalCalls) / sizeof(kGUIStateInternalCalls[0]))};
}

// Fills one static object and returns a reference to it: two results held at once are the same
// object, and both show the later content. There is no lock, so calls must not run on two threads
// at once.
GUIContent& GUIContentFromManagedTemp(ScriptingObjectPtr managed)
{
    static GUIContent s_Temp;
    // Cleared first, so that the null path returns an empty content and nothing stays from the
    // last call.
    s_Temp = GUIContent();
    if (managed == nullptr)
    {
        ORVEL_ERROR("GUIContent is null. Use GUIContent.none.");
        return s_Temp;
    }
    MonoObject* content = ToMonoObject(managed);
    // Every control converts its content, several times a pass: the fields' offsets are looked up
    // once per class (GUIContent is sealed, so once per load of the engine module; a later load's
    // class has the same layout).
    static MonoClass* s_Class = nullptr;
    // In all three offsets, -1 stands for a field that was not found.
    static int s_TextOffset = -1;
    static int s_TooltipOffset = -1;
    static int s_ImageOffset = -1;
    MonoClass* klass = mono_object_get_class(content);
    if (klass != s_Class)
    {
        // Mono counts a field's offset from the start of the object, header included, which is why
        // it can be added straight to the object pointer below.
        const auto offsetOf = [klass](const char* name) {
            MonoClassField* field = mono_class_get_field_from_name(klass, name);
            return field != nullptr ? static_cast<int>(mono_field_get_offset(field)) : -1;
        };
        s_TextOffset = offsetOf("m_Text");
        s_TooltipOffset = offsetOf("m_Tooltip");
        s_ImageOffset = offsetOf("m_Image");
        // Remembered even when a field was missing, so its -1 stays and the lookup by name is not
        // repeated for this class.
        s_Class = klass;
    }
    // Reads the reference stored at the offset; a missing field, with its -1, reads as null and so
    // gives empty text instead of a read outside the object.
    const auto value = [content](int offset) {
        MonoObject* result = nullptr;
        if (offset >= 0)
            std::memcpy(&result, reinterpret_cast<const char*>(content) + offset, sizeof(result));
        return result;
    };
    s_Temp.text = ToUTF16(reinterpret_cast<MonoString*>(value(s_TextOffset)));
    s_Temp.tooltip = ToUTF16(reinterpret_cast<MonoString*>(value(s_TooltipOffset)));
    // The image is held by instance ID, so the static content keeps no reference to a managed
    // object between calls.
    s_Temp.imageInstanceID = ScriptingObjectToInstanceID(value(s_ImageOffset));
    return s_Temp;
}
