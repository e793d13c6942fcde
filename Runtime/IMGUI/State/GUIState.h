#pragma once
// GUIState: the immediate-mode GUI's state during a GUI pass, as scripts reach it through GUI,
// GUIUtility and GUIClip: colours, the enabled and changed flags, the depth, tooltips, the named
// controls, the keyboard and hot controls, the control-id counter, the clip stack with the GUI
// matrix, the windows and the current event. The fields stand in the order the bindings name them.
//
// The event-type filters hide input from a disabled GUI and from controls that do not own the
// input (the hot control, the keyboard control); a pass that lets every event through sets
// m_PassThrough.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/IMGUI/Events/InputEvent.h"

// The event types a filter reads as others.
inline constexpr int kGUIEventRepaint = 7;
inline constexpr int kGUIEventLayout = 8;
inline constexpr int kGUIEventUsed = 12;
inline constexpr int kGUIEventKeyDown = 4;
inline constexpr int kGUIEventKeyUp = 5;
inline constexpr int kGUIEventScrollWheel = 6;

// One control named by the next-control-name operation: its control id and window id.
struct GUINamedControl
{
    std::string name;
    int controlID = 0;
    int windowID = -1;
};

// The clip stack: a base entry for the whole screen, then one entry per pushed clip rectangle.
// Points are clipped through the GUI matrix's inverse and the top entry's offset.
class GUIClipState
{
public:
    struct Entry
    {
        Rectf screenRect;   // in the parent entry's space
        Vector2f scrollOffset;
        Vector2f renderOffset;
        bool resetOffset = false;
        Vector2f absoluteOffset; // where the entry's origin lies on the screen
        Rectf visibleRect;       // the part of the screen it shows
    };

    GUIClipState();

    // The pass's base entry (the whole screen); EndPass leaves the stack empty.
    void BeginPass(const Rectf& screen);
    void EndPass();
    // "GUIClip pushing empty stack not allowed." when there is no base entry.
    void Push(const InputEvent* event, const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    // "Invalid GUIClip stack popping" when the stack holds fewer than two entries.
    void Pop(const InputEvent* event);
    int GetCount() const { return static_cast<int>(m_Stack.size()); }
    // Screen space to the top entry's space and back.
    Vector2f Clip(const Vector2f& point) const;
    Vector2f Unclip(const Vector2f& point) const;
    // The screen part the top entry shows (screen space).
    Rectf GetVisibleRect() const;

    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }
    // A matrix without inverse is refused ("Ignoring invalid matrix assinged to GUI.matrix ...",
    // the message as scripts know it) and the previous one stays; false then.
    bool SetMatrix(const InputEvent* event, const Matrix4x4f& matrix);

private:
    std::vector<Entry> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
};

// The windows shown in this and earlier passes, by id, front to back; the modal window of the
// pass (at most one) and the focused window.
struct GUIWindow
{
    int id = 0;
    Rectf rect;
    std::string title;
    bool modal = false;
    bool usedThisPass = false;
};

class GUIWindowState
{
public:
    // Registers or updates window id for this pass and gives its rectangle: the client rectangle
    // the first time and with forceRect, else where it stands. A second modal window in one pass
    // is refused ("You cannot show two modal windows at once") and gets the client rectangle.
    Rectf DoWindow(int id, const Rectf& clientRect, const std::string& title, bool forceRect, bool isModal);
    GUIWindow* Find(int id);
    bool HasModalWindow() const { return m_ModalWindowID != kNoWindow; }
    bool IsModal(int id) const { return m_ModalWindowID == id; }
    void BringToFront(int id);
    void BringToBack(int id);
    // -1 unfocuses; an unknown id changes nothing.
    void Focus(int id);
    int GetFocusedWindow() const { return m_FocusedWindowID; }
    // The steps around the window pass: the pass's marks are cleared at the start; windows not
    // shown in a pass are dropped at its end.
    void BeginWindows();
    void EndWindows();
    const std::vector<GUIWindow>& GetWindows() const { return m_Windows; }
    // Inside a window function: its id; kNoWindow outside.
    int m_CurrentWindowID = kNoWindow;

    static constexpr int kNoWindow = -1;

private:
    std::vector<GUIWindow> m_Windows;
    int m_ModalWindowID = kNoWindow;
    int m_FocusedWindowID = kNoWindow;
};

// The control ids of a pass and the hot control (the one that owns the mouse).
struct GUIControlIDState
{
    int nextPermanentControlID = 1;
    int hotControl = 0;
};

class GUIState
{
public:
    GUIState();
    ~GUIState();

    // The next control id of the pass (the hint, focus type and rectangle do not change it).
    int GetControlID(int hint, int focusType, const Rectf* rect = nullptr);
    // The event's type as a control of this pass sees it (the filters of the file comment).
    int GetEventType(const InputEvent& event) const;
    int GetEventTypeForControl(const InputEvent& event, int controlID) const;

    void SetNextControlName(const std::string& name) { m_NextControlName = name; }
    // Both tooltips become a copy of the text.
    void SetTooltip(const std::u16string& text);
    std::string GetNameOfFocusedControl() const;
    // The named control gets keyboard focus and its window is focused; an unknown name clears the
    // keyboard control and unfocuses windows.
    void FocusKeyboardControl(const std::string& name);
    // Names the control id by the pending next control name (consumed).
    void NameControl(int controlID);
    // The start of a pass: the control counter and the per-pass flags.
    void BeginPass();

    // --- In the order the bindings name them ---
    int32_t m_KeyboardControl = 0;
    std::unique_ptr<std::vector<GUINamedControl>> m_NamedControls;
    std::unique_ptr<GUIWindowState> m_WindowState;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    std::string m_NextControlName;
    std::unique_ptr<std::u16string> m_MouseTooltip;
    std::unique_ptr<std::u16string> m_KeyboardTooltip;
    GUIClipState m_CanvasGUIState;
    int32_t m_PassThrough = 1; // input reaches every control (0: the filters above hold it back)
    int32_t m_MouseUsed = 0;
    std::unique_ptr<GUIControlIDState> m_EternalGUIState;
    InputEvent* m_CurrentEvent = nullptr;
    int32_t m_OnGUIDepth = 0;

private:
    int m_NextControlID = 1;
    InputEvent m_OwnEvent;
};

// The content of a control as the GUI reads it from a script's GUIContent.
struct GUIContent
{
    std::u16string text;
    int imageInstanceID = 0;
    std::u16string tooltip;
};

// The controls' logic on the current event: a click of the mouse's first button inside the
// rectangle, taken by the control while it is pressed. Nothing is drawn here.
// In the repaint event the label sets the mouse tooltip when the content has one and the mouse
// lies inside the rectangle and the visible clip rectangle.
void GUILabel(GUIState& state, const Rectf& position, const GUIContent& content);
// True when the button was clicked in this event (control id of hint 2001146706, focus type 0).
bool GUIButton(GUIState& state, const Rectf& position, const GUIContent& content);
// The new value: a mouse-down inside makes the control hot; the mouse-up by the hot control
// releases it and flips the value when inside; a drag while hot is used; a space key while the
// control has the keyboard focus flips the value.
bool GUIToggle(GUIState& state, const Rectf& position, bool value, const GUIContent& content, int controlID);

// The process's state (made on first use); its current event is its own record until a binding
// makes another one current.
GUIState& GetGUIState();

// What the GUI manager keeps for the scripts: whether GUI windows consumed the last input event,
// and the time reference the text cursor flashes from (seconds; reset when typing starts).
struct GUIManager
{
    static void SetDidGUIWindowsEatLastEvent(bool value);
    static bool GetDidGUIWindowsEatLastEvent();
    static float GetCursorFlashOffset();
    static void ResetCursorFlash(float now);
};

// The engine's copy buffer (GUIUtility.systemCopyBuffer): held by the engine only.
const std::string& GetSystemCopyBuffer();
void SetSystemCopyBuffer(const std::string& text);
