/*
 * Holds what the GUI needs during and between OnGUI calls: the clip stack that turns absolute
 * mouse positions into local ones, the window order, the control ids, the keyboard focus and the
 * named controls. A pass opens with BeginOnGUI and closes with EndOnGUI; in between, controls take
 * an id from GetControlID in call order and ask GetEventTypeForControl what the event means to
 * them. A control that takes an event sets its type to kUsed, which the controls after it then
 * see. One GUIState serves the process, beside hooks and cursor values kept in file statics.
 */
#include "Runtime/IMGUI/State/GUIState.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Clipboard.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Vector3f.h"

// --- The clip stack ---

namespace
{
// Called from Apply during a repaint, so that a drawing device can follow each change of clip or
// matrix.
GUIClipState::DeviceHook s_GUIClipDeviceHook = nullptr;
constexpr float kGUIClipRootOrigin = -10000.0f;
constexpr float kGUIClipRootSize = 40000.0f;
} // namespace

void GUIClipState::SetDeviceHook(DeviceHook hook) { s_GUIClipDeviceHook = hook; }

GUIClipState::GUIClipState() : m_Matrix(Matrix4x4f::identity()), m_InverseMatrix(Matrix4x4f::identity()) {}

Vector2f GUIClipState::TransformPoint(const Matrix4x4f& matrix, const Vector2f& point)
{
    const Vector3f p(point.x, point.y, 0.0f);
    // The third column is left out because z is 0. The division by w further down makes matrices
    // with perspective work.
    const float w = matrix.Get(3, 0) * p.x + matrix.Get(3, 1) * p.y + matrix.Get(3, 3);
    // Such a point has no finite image; (0, 0) is returned instead of dividing by almost nothing.
    if (std::fabs(w) <= 1e-7f)
        return Vector2f();
    const Vector3f q = matrix.MultiplyPoint3(p);
    return Vector2f(q.x / w, q.y / w);
}

// Starts a pass with an identity matrix and a stack that holds the root clip alone, whatever the
// last pass left. Push and Pop need that root.
void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = Vector2f(event.mousePosition[0], event.mousePosition[1]);
    // The earlier position is rebuilt from the delta, because each clip has to convert both points
    // to get its local delta.
    m_AbsoluteLastMousePosition = Vector2f(event.mousePosition[0] - event.delta[0], event.mousePosition[1] - event.delta[1]);
    m_Matrix = Matrix4x4f::identity();
    m_InverseMatrix = Matrix4x4f::identity();
    m_Stack.clear();
    Entry root;
    root.physicalRect = Rectf(kGUIClipRootOrigin, kGUIClipRootOrigin, kGUIClipRootSize, kGUIClipRootSize);
    root.screenRect = root.physicalRect;
    // The offset cancels the root's origin: -10000 + 10000 = 0, so local coordinates in the root
    // are the absolute ones.
    root.scrollOffset = Vector2f(-kGUIClipRootOrigin, -kGUIClipRootOrigin);
    m_Stack.push_back(root);
    Apply(&event, m_Stack.back());
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // Only the root may be left here. An event that was used or ignored ends without the balance
    // report.
    if (event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed && m_Stack.size() != 1)
    {
        if (m_Stack.size() < 2)
            ORVEL_ERROR("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
        else
            ORVEL_ERROR("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    // With balanced clips this removes the root, leaving the count at 0, which GetEventType reads
    // as being outside a pass.
    if (!m_Stack.empty())
        m_Stack.pop_back();
    // The event gets its absolute position and its original delta back, so it can be given to the
    // next behaviour.
    event.mousePosition[0] = m_AbsoluteMousePosition.x;
    event.mousePosition[1] = m_AbsoluteMousePosition.y;
    event.delta[0] = m_AbsoluteMousePosition.x - m_AbsoluteLastMousePosition.x;
    event.delta[1] = m_AbsoluteMousePosition.y - m_AbsoluteLastMousePosition.y;
}

void GUIClipState::Push(InputEvent* event, const Rectf& r, const Vector2f& scroll, const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Stack.empty())
    {
        ORVEL_ERROR("GUIClip pushing empty stack not allowed.");
        return;
    }
    // Copied, not referenced: the push_back below may move the entries in memory.
    const Entry parent = m_Stack.back();
    const Rectf& p = parent.physicalRect;
    Entry entry;
    // What lies left of or above the parent is cut off; the scroll offset keeps local coordinates
    // where they were.
    float x = r.x + p.x + parent.scrollOffset.x;
    entry.scrollOffset.x = scroll.x;
    if (x < p.x)
    {
        // With a parent at 10 without scroll and r.x = -5, x comes to 5. The offset becomes 0 + (5
        // - 10) = -5 and x is set to 10, so the visible part starts at local 5.
        entry.scrollOffset.x = scroll.x + (x - p.x);
        x = p.x;
    }
    float y = r.y + p.y + parent.scrollOffset.y;
    entry.scrollOffset.y = scroll.y;
    if (y < p.y)
    {
        entry.scrollOffset.y = scroll.y + (y - p.y);
        y = p.y;
    }
    const float right = std::min(p.x + parent.scrollOffset.x + r.x + r.width, p.x + p.width);
    const float bottom = std::min(p.y + parent.scrollOffset.y + r.y + r.height, p.y + p.height);
    // The maximum keeps a clip wholly outside its parent at size zero instead of a negative one.
    // With a parent from 0 to 100 and x at 120, right is 100 and the width 120 - 120 = 0.
    entry.physicalRect = Rectf(x, y, std::max(x, right) - x, std::max(y, bottom) - y);
    // A reset offset is counted from this clip's own place and ignores the parent's; otherwise the
    // offsets add up along the stack.
    if (resetOffset)
        entry.renderOffset = Vector2f(renderOffset.x + entry.scrollOffset.x + x, renderOffset.y + entry.scrollOffset.y + y);
    else
        entry.renderOffset = Vector2f(parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y);
    entry.globalScrollOffset = Vector2f(entry.scrollOffset.x + parent.globalScrollOffset.x, entry.scrollOffset.y + parent.globalScrollOffset.y);
    entry.screenRect = r;
    m_Stack.push_back(entry);
    Apply(event, m_Stack.back());
}

void GUIClipState::Pop(InputEvent* event)
{
    // The root cannot be popped here; only EndOnGUI removes it.
    if (m_Stack.size() < 2)
    {
        ORVEL_ERROR("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    // Converts the event back into the coordinates of the clip that is on top again.
    Apply(event, m_Stack.back());
}

// Turns a local point into an absolute one, or gives (0, 0) without a clip. With the identity
// matrix, a clip at 10 and a scroll offset of -5, local 20 becomes 20 - 5 + 10 = 25, and Clip
// takes 25 back to 20.
Vector2f GUIClipState::Unclip(const Vector2f& point) const
{
    if (m_Stack.empty())
        return Vector2f();
    const Entry& top = m_Stack.back();
    const Vector2f q = TransformPoint(m_Matrix, point);
    return Vector2f(q.x + top.scrollOffset.x + top.physicalRect.x, q.y + top.scrollOffset.y + top.physicalRect.y);
}

Vector2f GUIClipState::Clip(const Vector2f& point) const
{
    if (m_Stack.empty())
        return Vector2f();
    const Entry& top = m_Stack.back();
    const Vector2f q = TransformPoint(m_InverseMatrix, point);
    return Vector2f(q.x - top.scrollOffset.x - top.physicalRect.x, q.y - top.scrollOffset.y - top.physicalRect.y);
}

// Refreshes all that follows from the top clip and the matrix: whether the mouse is inside, the
// visible rectangle and the event's local coordinates. It works from the stored absolute
// positions, so repeated calls do not add up.
void GUIClipState::Apply(InputEvent* event, const Entry& entry)
{
    const Rectf& physical = entry.physicalRect;
    const Vector2f unscaled = TransformPoint(m_InverseMatrix, m_AbsoluteMousePosition);
    // The left and top edges belong to the clip, the right and bottom ones do not, so two clips
    // side by side never both hold the mouse.
    m_MouseInsideClip = unscaled.x >= physical.x && unscaled.x < physical.x + physical.width && unscaled.y >= physical.y &&
                        unscaled.y < physical.y + physical.height;
    // In local coordinates: a scroll offset of -5 makes the visible part start at 5.
    m_VisibleRect = Rectf(-entry.scrollOffset.x, -entry.scrollOffset.y, physical.width, physical.height);
    if (event == nullptr)
        return;
    const Vector2f local = Clip(m_AbsoluteMousePosition);
    event->mousePosition[0] = local.x;
    event->mousePosition[1] = local.y;
    // The delta of a wheel event is the turn of the wheel and not a distance between two mouse
    // positions, so it is left alone.
    if (event->type != InputEvent::kScrollWheel)
    {
        // Both ends are converted, so the delta is in local units: under a matrix that scales by
        // 2, a move of 10 on the screen gives 5.
        const Vector2f last = Clip(m_AbsoluteLastMousePosition);
        event->delta[0] = local.x - last.x;
        event->delta[1] = local.y - last.y;
    }
    if (event->type == InputEvent::kRepaint && s_GUIClipDeviceHook != nullptr)
        s_GUIClipDeviceHook(*this, entry);
}

bool GUIClipState::SetMatrix(InputEvent* event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // The inverse is worked out before anything is stored, so a refused matrix leaves the old pair
    // in force and the two always match.
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ORVEL_ERROR("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return false;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    // The event's coordinates and the inside test depend on the matrix and have to be made again.
    if (!m_Stack.empty())
        Apply(event, m_Stack.back());
    return true;
}

// --- Windows ---

GUIWindow* GUIWindowState::Find(int id)
{
    for (const std::unique_ptr<GUIWindow>& window : m_Windows)
        if (window->id == id)
            return window.get();
    // The modal window is kept outside the list, so it needs a test of its own.
    if (m_ModalWindow != nullptr && m_ModalWindow->id == id)
        return m_ModalWindow.get();
    return nullptr;
}

// Puts the windows front to back and renumbers their depths from 0. Depths 0, 1 and -1 place the
// third window first, and the three then hold 0, 1, 2.
void GUIWindowState::Sort()
{
    std::stable_sort(m_Windows.begin(), m_Windows.end(),
                     [](const std::unique_ptr<GUIWindow>& a, const std::unique_ptr<GUIWindow>& b) { return a->depth < b->depth; });
    for (size_t i = 0; i < m_Windows.size(); ++i)
        m_Windows[i]->depth = static_cast<int>(i);
    m_NeedsSorting = false;
}

namespace
{
bool GUIRectContains(const Rectf& rect, const Vector2f& p) { return p.x >= rect.x && p.x < rect.x + rect.width && p.y >= rect.y && p.y < rect.y + rect.height; }
} // namespace

// Returns the frontmost window at the point, which relies on the list being sorted; the modal
// window is asked before the others.
GUIWindow* GUIWindowState::WindowUnderMouse(const Vector2f& mouse)
{
    if (m_ModalWindow != nullptr && GUIRectContains(m_ModalWindow->rect, mouse))
        return m_ModalWindow.get();
    for (const std::unique_ptr<GUIWindow>& window : m_Windows)
    {
        Matrix4x4f inverse;
        // A window whose matrix cannot be inverted has no local mouse position and cannot be hit.
        if (!InvertMatrix4x4Full(window->matrix, inverse))
            continue;
        if (GUIRectContains(window->rect, GUIClipState::TransformPoint(inverse, mouse)))
            return window.get();
    }
    return nullptr;
}

void GUIWindowState::BringToFront(int id)
{
    GUIWindow* window = Find(id);
    if (window == nullptr || window == m_ModalWindow.get())
        return;
    int smallest = 0;
    for (const std::unique_ptr<GUIWindow>& w : m_Windows)
        smallest = std::min(smallest, w->depth);
    // One below the smallest depth, and at most -1: with depths 0, 1, 2 the window gets -1. The
    // list keeps its order until Sort runs, which the flag asks for.
    window->depth = std::min(0, smallest) - 1;
    m_NeedsSorting = true;
}

void GUIWindowState::BringToBack(int id)
{
    GUIWindow* window = Find(id);
    if (window == nullptr || window == m_ModalWindow.get())
        return;
    int largest = 0;
    for (const std::unique_ptr<GUIWindow>& w : m_Windows)
        largest = std::max(largest, w->depth);
    // One past the largest depth: with 0, 1, 2 the window gets 3 and Sort puts it last.
    window->depth = std::max(0, largest) + 1;
    m_NeedsSorting = true;
}

void GUIWindowState::Focus(int id)
{
    // While a modal window exists, a request to focus another window is ignored.
    if (m_ModalWindow == nullptr || m_ModalWindow->id == id)
        m_FocusedWindowID = id;
}

Rectf GUIWindowState::GetWindowRect(int id)
{
    GUIWindow* window = Find(id);
    return window != nullptr ? window->rect : Rectf();
}

void GUIWindowState::MoveWindow(int id, const Rectf& rect)
{
    GUIWindow* window = Find(id);
    // The moved flag is set only when the rectangle really changes, and an unknown id does
    // nothing.
    if (window != nullptr && !(window->rect == rect))
    {
        window->rect = rect;
        window->moved = true;
    }
}

// --- The state ---

void ObjectGUIState::BeginPass()
{
    // Only the pass's progress is reset. The list of ids stays, which is how a control finds the
    // id it had in the pass before; -1 stands for no control.
    focusPassState = kSearching;
    firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
    hasKeyboardControl = false;
    position = 0;
}

GUIState::GUIState() : m_EternalGUIState(std::make_unique<GUIControlIDState>()) { m_CurrentEvent = &m_OwnEvent; }

GUIState::~GUIState() = default;

// The window state is made on first use, so code that only wants to look tests m_WindowState for
// null instead of calling this.
GUIWindowState& GUIState::Windows()
{
    if (m_WindowState == nullptr)
        m_WindowState = std::make_unique<GUIWindowState>();
    return *m_WindowState;
}

void GUIState::BeginOnGUI(ObjectGUIState& objectState)
{
    // Only the address is kept, so the object state has to live until EndOnGUI.
    m_ObjectGUIState = &objectState;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    objectState.BeginPass();
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    // A name that no control took is dropped here and cannot pass to the first control of the next
    // behaviour.
    m_NextControlName.clear();
    m_MouseTooltip.reset();
    m_KeyboardTooltip.reset();
    m_ObjectGUIState = nullptr;
    if (m_OnGUIDepth > 0)
        --m_OnGUIDepth;
}

int GUIState::GetControlID(int hint, int focusType, const Rectf* rect)
{
    // Outside a pass there is no list to match against, so each call hands out a new id.
    if (m_ObjectGUIState == nullptr)
        return m_EternalGUIState->nextPermanentControlID++;
    ObjectGUIState& object = *m_ObjectGUIState;
    const InputEvent* event = m_CurrentEvent;
    const int type = event != nullptr ? event->type : InputEvent::kIgnore;
    int id = -1;
    int entryIndex = -1;
    if (type != InputEvent::kUsed)
    {
        // The search starts behind the last match, so controls that share a hint are told apart by
        // call order: the first call finds the first entry, the second call the next.
        for (int i = object.position; i < static_cast<int>(object.ids.size()); ++i)
            if (object.ids[static_cast<size_t>(i)].hint == hint)
            {
                entryIndex = i;
                break;
            }
        if (entryIndex >= 0 && object.ids[static_cast<size_t>(entryIndex)].id != 0)
        {
            id = object.ids[static_cast<size_t>(entryIndex)].id;
            object.position = entryIndex + 1;
        }
        else
        {
            // The new entry goes to the end and the position moves behind it, so known controls
            // called later in this pass get new entries as well. From the next pass on the order
            // matches again.
            id = m_EternalGUIState->nextPermanentControlID++;
            ObjectGUIState::IDEntry entry;
            entry.hint = hint;
            entry.id = id;
            entry.focusable = focusType == 1;
            object.ids.push_back(entry);
            entryIndex = static_cast<int>(object.ids.size()) - 1;
            object.position = static_cast<int>(object.ids.size());
        }
    }
    if (focusType != 2)
        NameControl(id);
    // Collects what Tab needs while the controls go by. With controls 4, 5, 6 and the focus on 5,
    // first and previous end as 4, next and last as 6.
    if (type == InputEvent::kKeyDown && m_Enabled != 0 && focusType == 1)
    {
        if (object.focusPassState == ObjectGUIState::kFoundKeyboardControl)
        {
            object.nextFocusable = id;
            object.focusPassState = ObjectGUIState::kFoundNext;
        }
        else if (object.focusPassState == ObjectGUIState::kSearching)
        {
            if (object.firstFocusable == -1)
                object.firstFocusable = id;
            if (id == m_KeyboardControl)
            {
                object.focusPassState = ObjectGUIState::kFoundKeyboardControl;
                object.hasKeyboardControl = true;
            }
            else
                object.previousFocusable = id;
        }
        object.lastFocusable = id;
    }
    // Rectangles are not final during layout, so only other events store them, and only for
    // controls that take the keyboard focus.
    if (rect != nullptr && entryIndex >= 0 && type != InputEvent::kLayout && type != InputEvent::kUsed && focusType == 1)
        object.ids[static_cast<size_t>(entryIndex)].rect = *rect;
    return id;
}

int GUIState::GetEventType(const InputEvent& event) const
{
    const int type = event.type;
    // A disabled GUI is still laid out and drawn, but sees no input.
    if (m_Enabled == 0)
        return type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed ? type : InputEvent::kIgnore;
    // Outside a pass (no clip at all) nothing is held back.
    const bool inside = m_CanvasGUIState.GetCount() == 0 || m_CanvasGUIState.IsMouseInsideClip();
    // Presses, releases and drops outside the clip are held back; drags, keys and moves pass
    // through.
    if (!inside &&
        (type == InputEvent::kMouseDown || type == InputEvent::kMouseUp || type == InputEvent::kDragUpdated || type == InputEvent::kDragPerform))
        return InputEvent::kIgnore;
    return type;
}

int GUIState::GetEventTypeForControl(const InputEvent& event, int controlID) const
{
    // A hot control, one that holds a press, changes the rules below: it still gets its events
    // when the mouse has left the clip.
    const int hot = m_EternalGUIState->hotControl;
    if (hot == 0)
        return GetEventType(event);
    const int type = event.type;
    const bool inside = m_CanvasGUIState.GetCount() == 0 || m_CanvasGUIState.IsMouseInsideClip();
    if (type == InputEvent::kKeyDown || type == InputEvent::kKeyUp || type == InputEvent::kScrollWheel)
    {
        // Outside the clip, keys and the wheel reach only the hot control and the one with the
        // keyboard focus.
        if (m_Enabled == 0 || (!inside && controlID != hot && controlID != m_KeyboardControl))
            return InputEvent::kIgnore;
        return type;
    }
    // Relies on the mouse types from kMouseDown to kMouseDrag being consecutive values.
    if (type >= InputEvent::kMouseDown && type <= InputEvent::kMouseDrag)
    {
        if (m_Enabled == 0 || (!inside && controlID != hot))
            return InputEvent::kIgnore;
        return type;
    }
    return type;
}

void GUIState::SetTooltip(const std::u16string& text)
{
    m_MouseTooltip = std::make_unique<std::u16string>(text);
    m_KeyboardTooltip = std::make_unique<std::u16string>(text);
}

std::string GUIState::GetNameOfFocusedControl() const
{
    if (m_NamedControls == nullptr)
        return "";
    for (const GUINamedControl& control : *m_NamedControls)
        if (control.controlID == m_KeyboardControl)
            return control.name;
    return "";
}

void GUIState::FocusKeyboardControl(const std::string& name)
{
    if (m_NamedControls != nullptr)
        for (const GUINamedControl& control : *m_NamedControls)
            if (control.name == name)
            {
                // Uses the id that the control got when it last took its name, and focuses the
                // window it was in at that time.
                m_KeyboardControl = control.controlID;
                Windows().Focus(control.windowID);
                return;
            }
    // An unknown name clears the keyboard focus and asks for no window.
    m_KeyboardControl = 0;
    Windows().Focus(GUIWindowState::kNoWindow);
}

void GUIState::NameControl(int controlID)
{
    if (m_NextControlName.empty())
        return;
    if (m_NamedControls == nullptr)
        m_NamedControls = std::make_unique<std::vector<GUINamedControl>>();
    const int window = m_WindowState != nullptr && m_WindowState->m_CurrentWindow != nullptr ? m_WindowState->m_CurrentWindow->id
                                                                                               : GUIWindowState::kNoWindow;
    auto it = std::find_if(m_NamedControls->begin(), m_NamedControls->end(),
                           [this](const GUINamedControl& c) { return c.name == m_NextControlName; });
    // A known name is updated in place, so each name has one entry that follows its control's
    // current id and window.
    if (it != m_NamedControls->end())
    {
        it->controlID = controlID;
        it->windowID = window;
    }
    else
        m_NamedControls->push_back(GUINamedControl{m_NextControlName, controlID, window});
    // The name is spent, so the next control does not take it too.
    m_NextControlName.clear();
}

// --- Controls ---

namespace
{
GUIControlDrawHook s_GUIControlDrawHook = nullptr;

bool Contains(const Rectf& rect, float x, float y) { return x >= rect.x && x < rect.GetXMax() && y >= rect.y && y < rect.GetYMax(); }

void DrawControl(void* style, const Rectf& position, const GUIContent& content, int controlID, bool on)
{
    // Without a hook or a style nothing is drawn, and the control's input handling is not
    // affected.
    if (s_GUIControlDrawHook != nullptr && style != nullptr)
        s_GUIControlDrawHook(style, position, content, controlID, on);
}
} // namespace

void SetGUIControlDrawHook(GUIControlDrawHook hook) { s_GUIControlDrawHook = hook; }
GUIControlDrawHook GetGUIControlDrawHook() { return s_GUIControlDrawHook; }

namespace
{
GUIStyleStatesDrawHook s_GUIStyleStatesDrawHook = nullptr;
} // namespace

void SetGUIStyleStatesDrawHook(GUIStyleStatesDrawHook hook) { s_GUIStyleStatesDrawHook = hook; }
GUIStyleStatesDrawHook GetGUIStyleStatesDrawHook() { return s_GUIStyleStatesDrawHook; }

GUIDrawingHooks& GetGUIDrawingHooks()
{
    static GUIDrawingHooks s_Hooks;
    return s_Hooks;
}

void GUILabel(GUIState& state, const Rectf& position, const GUIContent& content, void* style)
{
    if (state.m_CurrentEvent == nullptr || state.m_CurrentEvent->type != InputEvent::kRepaint)
        return;
    DrawControl(style, position, content, 0, false);
    if (content.tooltip.empty())
        return;
    const InputEvent& event = *state.m_CurrentEvent;
    const float x = event.mousePosition[0], y = event.mousePosition[1];
    // Both rectangles are in local coordinates. The second test keeps a part of the label that is
    // clipped away from showing its tooltip.
    if (Contains(position, x, y) && Contains(state.m_CanvasGUIState.GetVisibleRect(), x, y))
        state.m_MouseTooltip = std::make_unique<std::u16string>(content.tooltip);
}

// A press inside makes the control hot, and the release lets it go, but counts as a click only
// when the mouse is still inside. The value is not stored here: the caller has to keep what is
// returned.
bool GUIToggle(GUIState& state, const Rectf& position, bool value, const GUIContent& content, void* style, int controlID)
{
    if (state.m_CurrentEvent == nullptr)
        return value;
    InputEvent& event = *state.m_CurrentEvent;
    GUIControlIDState& ids = *state.m_EternalGUIState;
    const bool inside = Contains(position, event.mousePosition[0], event.mousePosition[1]);
    bool clicked = false;
    switch (state.GetEventTypeForControl(event, controlID))
    {
    case InputEvent::kMouseDown:
        if (inside)
        {
            ids.hotControl = controlID;
            event.type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseUp:
        if (ids.hotControl == controlID)
        {
            ids.hotControl = 0;
            event.type = InputEvent::kUsed;
            clicked = inside;
        }
        break;
    case InputEvent::kMouseDrag:
        // Drags are used up while the control is hot, so nothing after it reacts to them.
        if (ids.hotControl == controlID)
            event.type = InputEvent::kUsed;
        break;
    case InputEvent::kKeyDown:
        // A space presses the control that has the keyboard focus.
        if (event.character == ' ' && state.m_KeyboardControl == controlID)
        {
            event.type = InputEvent::kUsed;
            clicked = true;
        }
        break;
    case InputEvent::kRepaint: DrawControl(style, position, content, controlID, value); break;
    default: break;
    }
    if (!clicked)
        return value;
    state.m_Changed = 1;
    return !value;
}

bool GUIButton(GUIState& state, const Rectf& position, const GUIContent& content, void* style)
{
    // Buttons share this hint and are told apart by call order. Focus type 0 keeps them out of the
    // Tab order.
    const int id = state.GetControlID(2001146706, 0, &position);
    // The value passed is always false, so the result is true only in the call that completes the
    // click.
    return GUIToggle(state, position, false, content, style, id);
}

GUIState& GetGUIState()
{
    static GUIState s_State;
    return s_State;
}

namespace
{
bool s_WindowsAteLastEvent = false;
float s_CursorFlashReference = 0.0f;
long s_DispatchedEvents = 0;
} // namespace

long GUIManager::GetDispatchedEventCount() { return s_DispatchedEvents; }
void GUIManager::CountDispatchedEvent() { ++s_DispatchedEvents; }

void GUIManager::SetDidGUIWindowsEatLastEvent(bool value) { s_WindowsAteLastEvent = value; }
bool GUIManager::GetDidGUIWindowsEatLastEvent() { return s_WindowsAteLastEvent; }
float GUIManager::GetCursorFlashOffset() { return s_CursorFlashReference; }
// Cursor flashing is counted from this time, so setting it to now starts the blink again.
void GUIManager::ResetCursorFlash(float now) { s_CursorFlashReference = now; }

// The copy buffer is the core's clipboard (the system's, where the shell installed it).
std::string GetSystemCopyBuffer() { return GetClipboardText(); }
void SetSystemCopyBuffer(const std::string& text) { SetClipboardText(text); }
