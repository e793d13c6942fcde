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

// The clip stack of an OnGUI pass: entry 0 is the root (local coordinates of the root are screen
// GUI coordinates), the last entry the current container. Every change of the stack or of the GUI
// matrix re-applies the top entry: the event's mouse position (and, except for scroll events, its
// delta) become local to it, and in the repaint event the device hook points the graphics device
// and the clip-texture matrix at it, so that drawing lands in the container and is cut at its edges.
class GUIClipState
{
public:
    struct Entry
    {
        Rectf physicalRect;        // the visible area in screen GUI coordinates, cut to the parent's
        Rectf screenRect;          // the rectangle given to Push, in the parent's local coordinates
        Vector2f scrollOffset;     // absorbs what was cut at the parent's left and top edges
        Vector2f globalScrollOffset;
        Vector2f renderOffset;     // between GUI coordinates and the render target's pixels
    };
    // Called in the repaint event after every change: points the device at the entry.
    using DeviceHook = void (*)(const GUIClipState& state, const Entry& entry);
    static void SetDeviceHook(DeviceHook hook);

    GUIClipState();

    // The start of an OnGUI pass: the event's mouse position is saved as absolute, the matrix is
    // the identity, the stack holds the root only.
    void BeginOnGUI(InputEvent& event);
    // The end of a pass: checks the balance (unless the event is ignored or used), removes the top
    // entry and puts the absolute mouse position and its delta back into the event.
    void EndOnGUI(InputEvent& event);
    // The end of a pass that threw: the stack empties.
    void EndThroughException() { m_Stack.clear(); }
    // "GUIClip pushing empty stack not allowed." when there is no root.
    void Push(InputEvent* event, const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    // "Invalid GUIClip stack popping" when the stack holds fewer than two entries.
    void Pop(InputEvent* event);
    int GetCount() const { return static_cast<int>(m_Stack.size()); }
    const Entry* GetTop() const { return m_Stack.empty() ? nullptr : &m_Stack.back(); }
    // Screen GUI coordinates to the top entry's local ones and back; (0, 0) on an empty stack.
    Vector2f Clip(const Vector2f& point) const;
    Vector2f Unclip(const Vector2f& point) const;
    // The local rectangle the current container shows: (-scroll, physical size).
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInsideClip() const { return m_MouseInsideClip; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }

    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }
    // A matrix without inverse is refused ("Ignoring invalid matrix assinged to GUI.matrix ...",
    // the message as scripts know it) and the previous one stays; false then.
    bool SetMatrix(InputEvent* event, const Matrix4x4f& matrix);

    // The GUI matrix applied to a point with perspective division ((0, 0) when the divisor is 0).
    static Vector2f TransformPoint(const Matrix4x4f& matrix, const Vector2f& point);

private:
    void Apply(InputEvent* event, const Entry& entry);

    std::vector<Entry> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    bool m_MouseInsideClip = false;
};

// The control ids of one GUI behaviour or window: one entry per control that asked for an id, in
// the order they asked, so that the same sequence of hints gives the same ids in every event; and
// the keyboard-focus bookkeeping of the current key-down pass, from which Tab moves the focus.
class ObjectGUIState
{
public:
    struct IDEntry
    {
        int hint = 0;
        int id = 0;
        bool focusable = false;
        Rectf rect = Rectf(-1.0f, -1.0f, -1.0f, -1.0f);
    };
    enum FocusPass
    {
        kSearching = 1,
        kFoundKeyboardControl = 2,
        kFoundNext = 3
    };

    // The start of a pass: the search starts over and the focus bookkeeping clears.
    void BeginPass();

    int focusPassState = kSearching;
    int firstFocusable = -1;
    int lastFocusable = -1;
    int previousFocusable = -1;
    int nextFocusable = -1;
    bool hasKeyboardControl = false;
    std::vector<IDEntry> ids;
    int position = 0;
};

// A GUI window as its script declares it in every pass; the managed function, skin and style are
// held by garbage-collector handles (0: none) that the layer with the script runtime takes and
// releases.
struct GUIWindow
{
    int id = 0;
    ObjectGUIState objectGUIState;
    Rectf rect;
    int depth = -1;
    std::u16string title;
    std::u16string tooltip;
    int imageInstanceID = 0;
    bool moved = false;
    bool used = false;
    bool forceRect = false;
    uint32_t function = 0;
    uint32_t skin = 0;
    uintptr_t style = 0; // the native style record, valid for the event that declared it
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf backgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    Matrix4x4f matrix = Matrix4x4f::identity();
    bool enabled = true;
};

// The windows: front-most first, renumbered 0, 1, 2 ... after every sort; the modal window apart.
class GUIWindowState
{
public:
    static constexpr int kNoWindow = -1;

    // The window with id in the array, then in the modal slot; null when none.
    GUIWindow* Find(int id);
    // Orders by depth (smaller first) and renumbers the depths.
    void Sort();
    void SortIfNeeded()
    {
        if (m_NeedsSorting)
            Sort();
    }
    // The window whose rectangle holds the absolute mouse position: the modal window first, then
    // the array front to back (each under its own saved GUI matrix).
    GUIWindow* WindowUnderMouse(const Vector2f& mouse);
    void BringToFront(int id);
    void BringToBack(int id);
    // Only without a modal window, or for the modal window itself.
    void Focus(int id);
    GUIWindow* FindFocused() { return m_FocusedWindowID == kNoWindow ? nullptr : Find(m_FocusedWindowID); }
    Rectf GetWindowRect(int id);
    void MoveWindow(int id, const Rectf& rect);

    std::vector<std::unique_ptr<GUIWindow>> m_Windows;
    int m_FocusedWindowID = kNoWindow;
    bool m_NeedsSorting = false;
    GUIWindow* m_CurrentWindow = nullptr;
    std::unique_ptr<GUIWindow> m_ModalWindow;
};

// Shared by every pass and never freed: the next permanent id, the hot control (the one that owns
// the mouse) and whether controls drawn now may show hover.
struct GUIControlIDState
{
    int nextPermanentControlID = 1;
    int hotControl = 0;
    bool hoverAllowed = true;
};

class GUIState
{
public:
    GUIState();
    ~GUIState();

    // The start and end of an OnGUI pass of a behaviour or a window: colours white, enabled, not
    // changed, depth 1; the object state's search and focus bookkeeping start over.
    void BeginOnGUI(ObjectGUIState& objectState);
    void EndOnGUI();

    // The id of a control: outside OnGUI a new permanent id; during a used event -1; otherwise the
    // id of the next entry with this hint in the object state's list (appended when none), so that
    // a control keeps its id while the controls before it keep theirs.
    int GetControlID(int hint, int focusType, const Rectf* rect = nullptr);
    // The event's type as the code of this pass sees it: a disabled GUI sees only repaint, layout
    // and used; with the mouse outside the current clip, presses and releases read as 11.
    int GetEventType(const InputEvent& event) const;
    // As a control sees it while another control is hot: input goes to the hot control (and key
    // events to the keyboard control).
    int GetEventTypeForControl(const InputEvent& event, int controlID) const;

    void SetNextControlName(const std::string& name) { m_NextControlName = name; }
    // Both tooltips become a copy of the text.
    void SetTooltip(const std::u16string& text);
    std::string GetNameOfFocusedControl() const;
    // The named control gets keyboard focus and its window is focused; an unknown name clears the
    // keyboard control and unfocuses windows.
    void FocusKeyboardControl(const std::string& name);
    GUIWindowState& Windows();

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
    int32_t m_ShowKeyboardControl = 1;
    std::string m_NextControlName;
    std::unique_ptr<std::u16string> m_MouseTooltip;
    std::unique_ptr<std::u16string> m_KeyboardTooltip;
    ObjectGUIState* m_ObjectGUIState = nullptr;
    GUIClipState m_CanvasGUIState;
    int32_t m_MouseUsed = 0;
    std::unique_ptr<GUIControlIDState> m_EternalGUIState;
    InputEvent* m_CurrentEvent = nullptr;
    int32_t m_OnGUIDepth = 0;

private:
    void NameControl(int controlID);
    InputEvent m_OwnEvent;
};

// The content of a control as the GUI reads it from a script's GUIContent.
struct GUIContent
{
    std::u16string text;
    int imageInstanceID = 0;
    std::u16string tooltip;
};

// The native controls on the current event. Drawing goes through the draw hook (set by the
// layer that can draw: the style draws the control in the repaint event).
// The label only draws (repaint), and sets the mouse tooltip when the content has one and the
// mouse lies inside the rectangle and the clip.
void GUILabel(GUIState& state, const Rectf& position, const GUIContent& content, void* style);
// True when the button was clicked in this event (control id of hint 2001146706, focus type 0):
// pressed inside, then released inside; or a space while it has the keyboard focus.
bool GUIButton(GUIState& state, const Rectf& position, const GUIContent& content, void* style);
// The new value: as the button with the given id, a click flips it; drawn "on" while value.
bool GUIToggle(GUIState& state, const Rectf& position, bool value, const GUIContent& content, void* style, int controlID);

// How the controls draw: style (a GUIStyle record) over position with content for the control id
// (0: no control state) and on.
using GUIControlDrawHook = void (*)(void* style, const Rectf& position, const GUIContent& content, int controlID, bool on);
void SetGUIControlDrawHook(GUIControlDrawHook hook);
GUIControlDrawHook GetGUIControlDrawHook();
// How a style draws with explicit states (window backgrounds): style, position, content, hover,
// active, on, keyboard focus.
using GUIStyleStatesDrawHook = void (*)(void* style, const Rectf& position, const GUIContent& content, bool isHover, bool isActive, bool on,
                                        bool hasKeyboardFocus);
void SetGUIStyleStatesDrawHook(GUIStyleStatesDrawHook hook);
GUIStyleStatesDrawHook GetGUIStyleStatesDrawHook();

// What the drawing layer gives the script side: the GUI materials (as instance ids, 0 for none),
// the clip texture, and the text cursor and selection drawing of styles.
struct GUIDrawingHooks
{
    int (*blendMaterial)() = nullptr;
    int (*blitMaterial)() = nullptr;
    void (*initializeClipTexture)() = nullptr;
    void (*drawCursor)(void* style, const Rectf& position, const GUIContent& content, int index, const ColorRGBAf& color) = nullptr;
    void (*drawWithTextSelection)(void* style, const Rectf& position, const GUIContent& content, int first, int last, const ColorRGBAf& cursorColor,
                                  const ColorRGBAf& selectionColor, bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                                  bool drawSelectionAsComposition) = nullptr;
    // The styles' measures and cursor places through the text cache (null: the script side's own).
    Vector2f (*calcSize)(const void* style, const GUIContent& content) = nullptr;
    float (*calcHeight)(const void* style, const GUIContent& content, float width) = nullptr;
    void (*calcMinMaxWidth)(const void* style, const GUIContent& content, float& minWidth, float& maxWidth) = nullptr;
    Vector2f (*cursorPixelPosition)(const void* style, const Rectf& position, const GUIContent& content, int index) = nullptr;
    int (*cursorStringIndex)(const void* style, const Rectf& position, const GUIContent& content, const Vector2f& point) = nullptr;
};
GUIDrawingHooks& GetGUIDrawingHooks();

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
    // Events dispatched since the start (input and repaint), for the run's summary.
    static long GetDispatchedEventCount();
    static void CountDispatchedEvent();
};

// The copy buffer of GUIUtility.systemCopyBuffer: the core's clipboard (Runtime/Core/Clipboard.h).
std::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const std::string& text);
