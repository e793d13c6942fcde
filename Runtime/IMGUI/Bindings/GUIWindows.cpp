/*
 * Keeps script-declared windows between events and runs their managed functions. GUIDoWindow only
 * records a declaration in the window state; the function runs later, from CallWindow, which sets
 * up matrix, clip, control state and colours around InvokeWindowFunction. In an event
 * GUIBeginWindows goes first and hands input to one window, then GUIEndWindows draws or lays out
 * the windows, and GUIRepaintModalWindow draws the modal one. A layout pass leaves the function
 * and skin handles in place so that the next event can still call the windows.
 */
#include "Runtime/IMGUI/Bindings/GUIWindows.h"

#include <algorithm>
#include <memory>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
constexpr const char* kGUIWindowsFile = "Runtime/IMGUI/GUIWindows";

// Where a drag started: the mouse's distance from the window's corner, and the window's size.
Vector2f s_DragOffset;
// One pair serves all windows, because a drag belongs to the single hot control.
Vector2f s_DragSize;

// The left and top edges count as inside, the right and bottom ones do not: a rect from 0 with
// width 10 holds 0 but not 10. An empty rect holds no point.
bool Inside(const Rectf& rect, float x, float y) { return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height; }

// Zeroes the handles after freeing them, so that no later release frees the same one again and
// GUIBeginWindows skips the window until it is declared anew. The style is a plain address, so it
// is cleared and not freed.
void ReleaseReferences(GUIWindow& window)
{
    ScriptingGCHandleFree(window.function);
    ScriptingGCHandleFree(window.skin);
    window.function = window.skin = 0;
    window.style = 0;
}

// What an event must not change in the GUI state around the windows' turn.
struct SavedGUIValues
{
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;

    explicit SavedGUIValues(const GUIState& state)
        : matrix(state.m_CanvasGUIState.GetMatrix()), color(state.m_Color), backgroundColor(state.m_BackgroundColor),
          contentColor(state.m_ContentColor), enabled(state.m_Enabled)
    {
    }
    void Restore(GUIState& state) const
    {
        state.m_CanvasGUIState.SetMatrix(state.m_CurrentEvent, matrix);
        state.m_Color = color;
        state.m_BackgroundColor = backgroundColor;
        state.m_ContentColor = contentColor;
        state.m_Enabled = enabled;
    }
};

// Invokes the managed GUI.CallWindowDelegate for the window; its exception is logged unless the
// GUI's own way of leaving a pass threw it.
void InvokeWindowFunction(GUIWindow& window)
{
    MonoObject* function = ToMonoObject(ScriptingGCHandleGetTarget(window.function));
    // The handle is 0 once the references were released, or when the window was declared without a
    // function; there is then nothing to run.
    if (function == nullptr)
        return;
    // Looks for GUI in the assembly that defines the delegate's class, and falls back to the
    // loaded engine module.
    MonoClass* gui = mono_class_from_name(mono_class_get_image(mono_object_get_class(function)), "OrvelEngine", "GUI");
    if (gui == nullptr)
        gui = mono_class_from_name(GetLoadedEngineModuleImage(), "OrvelEngine", "GUI");
    // The form that names the window only (the managed side keeps the skin and style it was
    // declared with), else the one with the skin after the id.
    MonoMethod* call = gui != nullptr ? mono_class_get_method_from_name(gui, "CallWindowDelegate", 6) : nullptr;
    if (call == nullptr && gui != nullptr)
        call = mono_class_get_method_from_name(gui, "CallWindowDelegate", 7);
    if (call == nullptr)
        return;
    // mono_runtime_invoke takes value arguments by address and objects directly, so the values
    // need locals that outlive the call.
    int id = window.id;
    int force = window.forceRect ? 1 : 0;
    float width = window.rect.width, height = window.rect.height;
    MonoObject* skin = ToMonoObject(ScriptingGCHandleGetTarget(window.skin));
    MonoMethodSignature* signature = mono_method_signature(call);
    // Both forms: (function, id, forceRect, width, height, style) and the one with the skin after
    // the id.
    void* six[] = {function, &id, &force, &width, &height, nullptr};
    void* seven[] = {function, &id, skin, &force, &width, &height, nullptr};
    void** arguments = signature != nullptr && mono_signature_get_param_count(signature) == 7 ? seven : six;
    MonoObject* exception = nullptr;
    // With an exception slot given, a managed exception comes back here instead of leaving the
    // call, so CallWindow can always undo its clip and state changes.
    mono_runtime_invoke(call, nullptr, arguments, &exception);
    if (exception == nullptr)
        return;
    void* endArguments[] = {exception};
    ScriptingObjectPtr handled = CallStaticMethodInEngine("GUIUtility", "EndGUIFromException", endArguments);
    if (!ScriptingUnboxBoolean(handled))
        LogManagedException(exception);
}

// Runs one window for the current event, which must exist. The matrix, colours and enabled flag
// are not put back here; GUIBeginWindows and GUIEndWindows do that from their SavedGUIValues.
void CallWindow(GUIState& state, GUIWindow& window)
{
    GUIWindowState& windows = state.Windows();
    InputEvent& event = *state.m_CurrentEvent;
    // The windows' input turn comes between behaviours, outside any clip: the window then has a
    // clip of its own for the event.
    const bool ownClip = state.m_CanvasGUIState.GetCount() == 0;
    if (ownClip)
        state.m_CanvasGUIState.BeginOnGUI(event);
    state.m_CanvasGUIState.SetMatrix(&event, window.matrix);
    // GUIDragWindow finds the window to move through this pointer. It is cleared after the call,
    // so that a drag request outside a window function is reported.
    windows.m_CurrentWindow = &window;
    const bool mouseInside = Inside(window.rect, event.mousePosition[0], event.mousePosition[1]);
    if (event.type == InputEvent::kRepaint && mouseInside)
        state.m_MouseUsed = 1;
    // SavedGUIValues does not cover this flag, so it is saved here and put back at the end.
    const int32_t showKeyboardControl = state.m_ShowKeyboardControl;
    const bool focused = windows.m_FocusedWindowID == window.id;
    // The frame is drawn before the window's clip is pushed, because its rect is in the space
    // around the window. Without a style or a draw hook the contents still run, just without a
    // frame.
    if (event.type == InputEvent::kRepaint && window.style != 0 && GetGUIStyleStatesDrawHook() != nullptr)
    {
        GUIContent title;
        title.text = window.title;
        title.tooltip = window.tooltip;
        title.imageInstanceID = window.imageInstanceID;
        GetGUIStyleStatesDrawHook()(reinterpret_cast<void*>(window.style), window.rect, title, mouseInside, false, focused, false);
    }
    const int clipCount = state.m_CanvasGUIState.GetCount();
    state.m_CanvasGUIState.Push(&event, window.rect, Vector2f(), Vector2f(), false);
    // Control ids inside the function come from the window's own object state. The outer one is
    // put back after EndOnGUI, so the surrounding pass continues with its own.
    ObjectGUIState* outer = state.m_ObjectGUIState;
    state.BeginOnGUI(window.objectGUIState);
    // The window's own colours, as they stood when it was declared.
    state.m_Color = window.color;
    state.m_BackgroundColor = window.backgroundColor;
    state.m_ContentColor = window.contentColor;
    state.m_Enabled = window.enabled ? 1 : 0;
    state.m_ShowKeyboardControl = focused ? 1 : 0;
    InvokeWindowFunction(window);
    state.EndOnGUI();
    state.m_ObjectGUIState = outer;
    // Clips the function left pushed go with it, then the window's own.
    while (state.m_CanvasGUIState.GetCount() > clipCount + 1)
        state.m_CanvasGUIState.Pop(&event);
    // With 1 clip before the call, the window's own makes 2; if the function leaves two more, the
    // loop goes from 4 back to 2 and this pop back to 1. If the function popped too many, the
    // window's clip is already gone and nothing more is popped.
    if (state.m_CanvasGUIState.GetCount() > clipCount)
        state.m_CanvasGUIState.Pop(&event);
    windows.m_CurrentWindow = nullptr;
    state.m_ShowKeyboardControl = showKeyboardControl;
    if (ownClip)
        state.m_CanvasGUIState.EndOnGUI(event);
}

// The window of the focused id: the array first, then the modal slot.
GUIWindow* FocusedWindow(GUIWindowState& windows) { return windows.FindFocused(); }

// Takes the event's position as it stands, so both callers read it before CallWindow pushes a
// window's clip.
Vector2f AbsoluteMouse(const GUIState& state)
{
    const InputEvent& event = *state.m_CurrentEvent;
    return Vector2f(event.mousePosition[0], event.mousePosition[1]);
}
} // namespace

Rectf GUIDoWindow(int id, const Rectf& rect, ScriptingObjectPtr function, const GUIContent& title, void* style, ScriptingObjectPtr skin,
                  bool forceRect, bool isModal)
{
    GUIState& state = GetGUIState();
    GUIWindowState& windows = state.Windows();
    GUIWindow* window = windows.Find(id);
    if (window == nullptr)
    {
        if (isModal && windows.m_ModalWindow != nullptr)
        {
            ReportLogMessage("You cannot show two modal windows at once", 0, kGUIWindowsFile, __LINE__, kLogModeError, 0);
            return rect;
        }
        auto created = std::make_unique<GUIWindow>();
        created->id = id;
        // The same depth a mouse press gives to the window it hits.
        created->depth = -1;
        window = created.get();
        if (isModal)
            windows.m_ModalWindow = std::move(created);
        else
        {
            windows.m_Windows.push_back(std::move(created));
            windows.m_NeedsSorting = true;
        }
    }
    else if (isModal && windows.m_ModalWindow.get() != window)
    {
        // An ordinary window declared as modal moves into the free slot. If another window holds
        // the slot, this one stays ordinary, the error is reported and the declaration is still
        // recorded below.
        if (windows.m_ModalWindow == nullptr)
        {
            auto it = std::find_if(windows.m_Windows.begin(), windows.m_Windows.end(),
                                   [window](const std::unique_ptr<GUIWindow>& w) { return w.get() == window; });
            // Only ownership moves, so the window pointer stays valid. The emptied entry must then
            // be erased, since the loops over the array dereference every entry.
            windows.m_ModalWindow = std::move(*it);
            windows.m_Windows.erase(it);
            windows.m_NeedsSorting = true;
        }
        else
            ReportLogMessage("Attempting to show modal windows at once; the newer windows will not be modal", 0, kGUIWindowsFile, __LINE__,
                             kLogModeError, 0);
    }
    // After a drag the script still passes the old rect, so it is ignored once: a window dragged
    // from x 20 to 50 is declared at 20 and gets 50 back, which the script can pass next time.
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    // Kept in the window because the content may be the shared temporary record, which the next
    // conversion refills.
    window->title = title.text;
    window->tooltip = title.tooltip;
    window->imageInstanceID = title.imageInstanceID;
    // A window is declared again in each pass, so the handles of the previous declaration must go
    // before new ones replace them.
    ReleaseReferences(*window);
    window->function = function != nullptr ? ScriptingGCHandleNewPinned(function) : 0;
    window->skin = skin != nullptr ? ScriptingGCHandleNewPinned(skin) : 0;
    window->style = reinterpret_cast<uintptr_t>(style);
    // Saves the window from removal at the end of this layout pass.
    window->used = true;
    // The function runs after this call has returned, when the GUI state may differ, so CallWindow
    // applies these recorded values.
    window->enabled = state.m_Enabled != 0;
    window->color = state.m_Color;
    window->backgroundColor = state.m_BackgroundColor;
    window->contentColor = state.m_ContentColor;
    window->matrix = state.m_CanvasGUIState.GetMatrix();
    window->forceRect = forceRect;
    return window->rect;
}

void GUIDragWindow(const Rectf& rect)
{
    GUIState& state = GetGUIState();
    GUIWindow* window = state.m_WindowState != nullptr ? state.m_WindowState->m_CurrentWindow : nullptr;
    if (window == nullptr)
    {
        ORVEL_ERROR("Dragwindow can only be called within a window callback");
        return;
    }
    InputEvent& event = *state.m_CurrentEvent;
    GUIControlIDState& ids = *state.m_EternalGUIState;
    // The id is requested in every event, before the switch, so that the controls after it keep
    // the same ids from event to event.
    const int id = state.GetControlID(0, 2, nullptr);
    const Vector2f absolute = state.m_CanvasGUIState.GetAbsoluteMousePosition();
    switch (state.GetEventTypeForControl(event, id))
    {
    case InputEvent::kMouseDown:
        if (Inside(rect, event.mousePosition[0], event.mousePosition[1]))
        {
            ids.hotControl = id;
            event.type = InputEvent::kUsed;
            // The corner goes through the window's matrix to be comparable with the absolute
            // mouse. With an identity matrix, a corner at (20, 30) and a press at (25, 40) give
            // the offset (5, 10).
            const Vector2f corner = GUIClipState::TransformPoint(window->matrix, Vector2f(window->rect.x, window->rect.y));
            s_DragOffset = Vector2f(absolute.x - corner.x, absolute.y - corner.y);
            s_DragSize = Vector2f(window->rect.width, window->rect.height);
        }
        break;
    case InputEvent::kMouseDrag:
        if (ids.hotControl == id)
        {
            Matrix4x4f inverse;
            // A matrix without an inverse leaves the window where it is, but the drag event is
            // still used.
            if (InvertMatrix4x4Full(window->matrix, inverse))
            {
                // Continuing that example, a drag to (60, 70) puts the corner at (55, 60).
                // Absolute positions are used because window-relative ones shift as the window
                // moves.
                const Vector2f corner = GUIClipState::TransformPoint(inverse, Vector2f(absolute.x - s_DragOffset.x, absolute.y - s_DragOffset.y));
                window->rect = Rectf(corner.x, corner.y, s_DragSize.x, s_DragSize.y);
                // Makes the next GUIDoWindow keep this rect instead of the script's.
                window->moved = true;
            }
            event.type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseUp:
        if (ids.hotControl == id)
        {
            ids.hotControl = 0;
            event.type = InputEvent::kUsed;
        }
        break;
    default: break;
    }
}

void GUIBeginWindows(GUIState& state, bool withClip, bool normalMode)
{
    if (state.m_WindowState == nullptr || state.m_CurrentEvent == nullptr)
        return;
    GUIWindowState& windows = *state.m_WindowState;
    InputEvent& event = *state.m_CurrentEvent;
    const SavedGUIValues saved(state);
    if (withClip)
        state.m_CanvasGUIState.BeginOnGUI(event);
    windows.SortIfNeeded();
    // In normal mode the modal window is treated as absent, so input goes to the ordinary windows.
    GUIWindow* modal = !normalMode ? windows.m_ModalWindow.get() : nullptr;
    const Vector2f mouse = AbsoluteMouse(state);
    GUIWindow* target = nullptr;
    switch (event.type)
    {
    case InputEvent::kMouseDown:
        // Cleared first, so that a press outside every window takes the focus away.
        windows.m_FocusedWindowID = GUIWindowState::kNoWindow;
        target = modal != nullptr ? modal : windows.WindowUnderMouse(mouse);
        if (target != nullptr)
        {
            target->depth = -1;
            windows.m_FocusedWindowID = target->id;
            // Sorting reorders the owning pointers, not the windows, so target still points to the
            // same one.
            windows.Sort();
        }
        break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        // While a control is hot, the focused window gets the event even when the pointer has left
        // it, so a drag or release reaches the window it began in.
        if (modal != nullptr)
            target = modal;
        else if (state.m_EternalGUIState->hotControl != 0)
            target = FocusedWindow(windows);
        else
            target = windows.WindowUnderMouse(mouse);
        break;
    case InputEvent::kScrollWheel:
    case InputEvent::kDragUpdated:
    case InputEvent::kDragPerform:
    case 15: target = modal != nullptr ? modal : windows.WindowUnderMouse(mouse); break;
    case InputEvent::kRepaint:
        // The controls behind the windows may show hover only where no window covers the mouse,
        // and not at all while a modal window takes part.
        state.m_EternalGUIState->hoverAllowed = (normalMode || windows.m_ModalWindow == nullptr) ? windows.WindowUnderMouse(mouse) == nullptr : false;
        if (withClip)
            state.m_CanvasGUIState.EndOnGUI(event);
        saved.Restore(state);
        return;
    case InputEvent::kLayout:
        // Clears the marks; GUIDoWindow sets them again during the pass and GUIEndWindows removes
        // the windows left unmarked.
        for (const std::unique_ptr<GUIWindow>& window : windows.m_Windows)
            window->used = false;
        if (!normalMode && windows.m_ModalWindow != nullptr)
            windows.m_ModalWindow->used = false;
        break;
    default: target = modal != nullptr ? modal : FocusedWindow(windows); break;
    }
    if (target != nullptr && target->function != 0)
        CallWindow(state, *target);
    if (!normalMode && windows.m_ModalWindow != nullptr)
    {
        // Read after the window ran, so an event it used is left alone. What remains of a press or
        // scroll is ignored, which keeps it from the controls behind the modal window. Releases,
        // moves and drags still pass while a control is hot, so that control can let go.
        const int type = event.type;
        const bool hot = state.m_EternalGUIState->hotControl != 0;
        if (type == InputEvent::kMouseDown || type == InputEvent::kScrollWheel ||
            (!hot && (type == InputEvent::kMouseUp || type == InputEvent::kMouseMove || type == InputEvent::kMouseDrag)))
            event.type = InputEvent::kIgnore;
    }
    saved.Restore(state);
    if (withClip)
        state.m_CanvasGUIState.EndOnGUI(event);
}

void GUIEndWindows(GUIState& state, bool normalMode)
{
    if (state.m_WindowState == nullptr || state.m_CurrentEvent == nullptr)
        return;
    GUIWindowState& windows = *state.m_WindowState;
    InputEvent& event = *state.m_CurrentEvent;
    const SavedGUIValues saved(state);
    if (event.type == InputEvent::kRepaint)
    {
        GUIWindow* modal = windows.m_ModalWindow.get();
        GUIWindow* hovered = modal != nullptr ? modal : windows.WindowUnderMouse(AbsoluteMouse(state));
        // From the last window to the first, so that index 0 is drawn over the others: three
        // windows run as 2, 1, 0.
        for (size_t i = windows.m_Windows.size(); i-- > 0;)
        {
            GUIWindow& window = *windows.m_Windows[i];
            // At most one window may show hover, and no ordinary one while a modal window exists.
            state.m_EternalGUIState->hoverAllowed = &window == hovered && modal == nullptr;
            CallWindow(state, window);
        }
        state.m_EternalGUIState->hoverAllowed = normalMode || modal == nullptr;
    }
    else if (event.type == InputEvent::kLayout)
    {
        const size_t before = windows.m_Windows.size();
        // The handles are released inside the predicate because they can no longer be reached once
        // the record is erased.
        std::erase_if(windows.m_Windows, [](const std::unique_ptr<GUIWindow>& w) {
            if (!w->used)
                ReleaseReferences(*w);
            return !w->used;
        });
        if (windows.m_Windows.size() != before)
            windows.m_NeedsSorting = true;
        if (!normalMode && windows.m_ModalWindow != nullptr && !windows.m_ModalWindow->used)
        {
            ReleaseReferences(*windows.m_ModalWindow);
            windows.m_ModalWindow.reset();
        }
        // The focus must not keep the id of a window that was just removed.
        if (windows.m_FocusedWindowID != GUIWindowState::kNoWindow && windows.Find(windows.m_FocusedWindowID) == nullptr)
            windows.m_FocusedWindowID = GUIWindowState::kNoWindow;
        windows.SortIfNeeded();
        if (!normalMode && windows.m_ModalWindow != nullptr)
            CallWindow(state, *windows.m_ModalWindow);
        // A window's function may declare or drop windows; walk by index.
        for (size_t i = 0; i < windows.m_Windows.size(); ++i)
            CallWindow(state, *windows.m_Windows[i]);
    }
    saved.Restore(state);
    // With a modal window the references stay, because GUIRepaintModalWindow still has to call its
    // function and releases them afterwards.
    if (event.type != InputEvent::kLayout && (normalMode || windows.m_ModalWindow == nullptr))
        GUIReleaseWindowReferences(state);
}

void GUIRepaintModalWindow(GUIState& state)
{
    if (state.m_WindowState == nullptr || state.m_CurrentEvent == nullptr)
        return;
    GUIWindowState& windows = *state.m_WindowState;
    if (state.m_CurrentEvent->type == InputEvent::kRepaint && windows.m_ModalWindow != nullptr)
    {
        state.m_EternalGUIState->hoverAllowed = true;
        CallWindow(state, *windows.m_ModalWindow);
    }
    if (state.m_CurrentEvent->type != InputEvent::kLayout)
        GUIReleaseWindowReferences(state);
}

// Only the references go. The windows keep their place, title, order and focus until a layout pass
// drops them.
void GUIReleaseWindowReferences(GUIState& state)
{
    if (state.m_WindowState == nullptr)
        return;
    for (const std::unique_ptr<GUIWindow>& window : state.m_WindowState->m_Windows)
        ReleaseReferences(*window);
    if (state.m_WindowState->m_ModalWindow != nullptr)
        ReleaseReferences(*state.m_WindowState->m_ModalWindow);
}
