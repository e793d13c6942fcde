/*
 * Runs GUI events through the behaviours' OnGUI code and the GUI windows. Start installs the hooks
 * and the script module; DispatchEvent and DispatchQueuedEvents send input, Repaint sends a
 * repaint built from the last input event, and all of them go through DoGUIEvent. A layout pass
 * there finds the depths that order the real pass. Keyboard focus, windows and named controls rest
 * in s_GUIManager between events and are moved into the GUI state while one runs. Records of the
 * passes gather as pending until Repaint publishes them as the frame's passes.
 */
#include "Runtime/IMGUI/Passes/GUIPasses.h"

#include <memory>
#include <utility>

#include "Runtime/Core/FormatString.h"
#include "Runtime/IMGUI/Bindings/GUIWindows.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Services/ScriptCallModules.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"

namespace
{
bool s_GUIPassesStarted = false;
std::function<Rectf()> s_GUIPassScreen;
// Made once by Start or GetBehaviours; Stop empties it but keeps the object, so a reference from
// GetBehaviours stays valid.
BehaviourList* s_GUIPassBehaviours = nullptr;
std::vector<GUIPassRecord> s_GUIFramePasses;
// Passes since the last repaint; Repaint moves them into s_GUIFramePasses.
std::vector<GUIPassRecord> s_GUIPendingPasses;
int s_GUIPassCount = 0;
// May be null; the cursor flash is then reset to time 0.
float (*s_GUIRealTime)() = nullptr;

// What survives from one event to the next; lent to the GUI state for the duration of an event.
struct GUIKeyboardState
{
    int keyboardControl = 0;
    int32_t showKeyboardControl = 1;
    std::unique_ptr<GUIWindowState> windows;
    std::unique_ptr<std::vector<GUINamedControl>> namedControls;
};

struct GUIManagerState
{
    // Carries the mouse flag from one input event to the next; a repaint clears it.
    bool mouseUsed = false;
    InputEvent lastInputEvent;
    GUIKeyboardState keyboard;
};
GUIManagerState s_GUIManager;

BehaviourList* GUIPassBehaviourList() { return s_GUIPassBehaviours; }
// Pairs with the new in CreateObjectGUIState. The hook to it stays installed after Stop, because
// the behaviours own these states.
void DeleteGUIPassObjectState(ObjectGUIState* state) { delete state; }

class GUIPassModule final : public IScriptGUIModule
{
public:
    void BeginGUIClip() override
    {
        GUIState& state = GetGUIState();
        // Without a current event no clip is opened. EndGUIClip tests the same condition, so the
        // two stay paired as long as an event does not appear or vanish between them.
        if (state.m_CurrentEvent != nullptr)
            state.m_CanvasGUIState.BeginOnGUI(*state.m_CurrentEvent);
    }
    void EndGUIClip() override
    {
        GUIState& state = GetGUIState();
        if (state.m_CurrentEvent != nullptr)
            state.m_CanvasGUIState.EndOnGUI(*state.m_CurrentEvent);
    }
    // Needs no event, unlike the regular end, so the clip state can be unwound whatever the
    // exception left behind.
    void EndGUIClipAfterException() override { GetGUIState().m_CanvasGUIState.EndThroughException(); }
    ObjectGUIState* CreateObjectGUIState() override { return new ObjectGUIState(); }
    void SetCurrentObjectGUIState(ObjectGUIState& objectState) override { GetGUIState().BeginOnGUI(objectState); }
    void ReleaseCurrentObjectGUIState() override { GetGUIState().EndOnGUI(); }
    bool IsCurrentEventUsed() override
    {
        const InputEvent* event = GetGUIState().m_CurrentEvent;
        return event != nullptr && event->type == InputEvent::kUsed;
    }
};

GUIPassModule s_GUIPassModule;

// The master event becomes current and holds the event.
InputEvent* MakeGUIPassEventCurrent(const InputEvent& event)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    const CommonScriptingClasses* common = manager != nullptr ? &manager->GetCommonClasses() : nullptr;
    // When the managed method is not available, the event that is already current is used, if
    // there is one.
    if (common != nullptr && common->makeMasterEventCurrent != nullptr)
    {
        ScriptingInvocationNoArgs call(common->makeMasterEventCurrent);
        call.Invoke();
    }
    InputEvent* current = GetGUIState().m_CurrentEvent;
    // Copied by value: OnGUI code that marks the event used changes the master event, never the
    // caller's.
    if (current != nullptr)
        *current = event;
    return current;
}

// One behaviour of the layout list: its depth after its layout pass.
struct GUILayoutNode
{
    int depth = 0;
    int instanceID = 0;
};

// Resolves the id afresh at each call, so a behaviour destroyed by earlier GUI code gives null
// instead of a dangling pointer. Disabled ones and those on an inactive game object give null too;
// one without a game object counts as live.
MonoBehaviour* LiveGUIBehaviour(int instanceID)
{
    auto* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return nullptr;
    GameObject* gameObject = behaviour->GetGameObjectPtr();
    if (gameObject != nullptr && !gameObject->IsActiveInHierarchy())
        return nullptr;
    return behaviour;
}

// Runs the behaviour's OnGUI for the current event; true when the event is used afterwards.
bool CallGUIBehaviour(int instanceID, int layoutMode, GUIPassRecord& record)
{
    MonoBehaviour* behaviour = LiveGUIBehaviour(instanceID);
    if (behaviour == nullptr)
        return false;
    // Counted only once the behaviour is known to be live, so the record shows the OnGUI calls
    // really made.
    ++record.behaviours;
    return behaviour->DoGUI(layoutMode, 0);
}

// Opens the clip for code that runs outside a behaviour's OnGUI (the windows' turns).
void BeginEventClip(GUIState& state) { state.m_CanvasGUIState.BeginOnGUI(*state.m_CurrentEvent); }
void EndEventClip(GUIState& state) { state.m_CanvasGUIState.EndOnGUI(*state.m_CurrentEvent); }

// Moves the windows and named controls, so s_GUIManager holds none until TakeBackKeyboardState.
// Each return from DoGUIEvent after this call must take them back, or they would be missing at the
// next event.
void LendKeyboardState(GUIState& state)
{
    GUIKeyboardState& keyboard = s_GUIManager.keyboard;
    state.m_KeyboardControl = keyboard.keyboardControl;
    state.m_ShowKeyboardControl = keyboard.showKeyboardControl;
    state.m_WindowState = std::move(keyboard.windows);
    state.m_NamedControls = std::move(keyboard.namedControls);
}

void TakeBackKeyboardState(GUIState& state)
{
    GUIKeyboardState& keyboard = s_GUIManager.keyboard;
    keyboard.keyboardControl = state.m_KeyboardControl;
    keyboard.showKeyboardControl = state.m_ShowKeyboardControl;
    keyboard.windows = std::move(state.m_WindowState);
    keyboard.namedControls = std::move(state.m_NamedControls);
}

// The next keyboard control after (or before) the focused one over the id lists, wrapping
// around; 0 when no list has a focusable control.
int CycleKeyboardFocus(const std::vector<ObjectGUIState*>& lists, bool forward)
{
    const int count = static_cast<int>(lists.size());
    if (count == 0)
        return 0;
    // Index of the first list that has the keyboard control; -1 when none has it.
    int q = -1;
    for (int i = 0; i < count; ++i)
        if (lists[static_cast<size_t>(i)]->hasKeyboardControl)
        {
            q = i;
            break;
        }
    if (forward)
    {
        // A neighbour within the focused list comes before any other list; -1 means the focus is
        // at that list's end.
        if (q >= 0 && lists[static_cast<size_t>(q)]->nextFocusable != -1)
            return lists[static_cast<size_t>(q)]->nextFocusable;
        // Begins after the focused list and visits it last, which lets a single list wrap onto its
        // own first control. With 3 lists and q = 2 the order is 0, 1, 2.
        const int start = q >= 0 ? (q + 1) % count : 0;
        for (int n = 0; n < count; ++n)
        {
            const ObjectGUIState* list = lists[static_cast<size_t>((start + n) % count)];
            if (list->firstFocusable != -1)
                return list->firstFocusable;
        }
        return 0;
    }
    if (q >= 0 && lists[static_cast<size_t>(q)]->previousFocusable != -1)
        return lists[static_cast<size_t>(q)]->previousFocusable;
    // The mirror image: with 3 lists and q = 0 the order is 2, 1, 0. Without a focused list the
    // search begins at the last one.
    const int start = q >= 0 ? (q - 1 + count) % count : count - 1;
    for (int n = 0; n < count; ++n)
    {
        // Adding count keeps the left side of % from going negative: start 0, n 2, count 3 gives
        // index 1.
        const ObjectGUIState* list = lists[static_cast<size_t>((start - n + count) % count)];
        if (list->lastFocusable != -1)
            return list->lastFocusable;
    }
    return 0;
}

ObjectGUIState* BehaviourObjectGUIState(int instanceID)
{
    auto* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
    return behaviour != nullptr ? behaviour->GetObjectGUIState() : nullptr;
}

// One event through the behaviours: non-layout behaviours at once, then a layout pass of the
// layout behaviours and their windows, sorted by the depth they left; input goes front to back
// (lowest depth first) and stops at the first that uses it, the repaint goes back to front with
// the windows between the depths below 1 and those of 1 or more. True when the event was used.
bool DoGUIEvent(const InputEvent& incoming, bool frontToBack)
{
    // Counted before the checks below, so an event that finds no current event or no behaviours
    // counts as well.
    ++s_GUIPassCount;
    GUIManager::CountDispatchedEvent();
    GUIState& state = GetGUIState();
    InputEvent* current = MakeGUIPassEventCurrent(incoming);
    if (current == nullptr)
        return false;
    InputEvent& event = *current;
    LendKeyboardState(state);
    GUIPassRecord layoutRecord;
    layoutRecord.eventType = InputEvent::kLayout;
    GUIPassRecord record;
    record.eventType = incoming.type;
    // The draw list is shared by all passes; clearing it keeps earlier draws out of this event's
    // records.
    GetGUIDrawList().Clear();

    bool used = false;
    if (s_GUIPassBehaviours == nullptr || s_GUIPassBehaviours->IsEmpty())
    {
        // With no behaviours the event leaves no record, but the lent state must still go back.
        state.m_MouseUsed = 0;
        s_GUIManager.mouseUsed = false;
        TakeBackKeyboardState(state);
        return false;
    }
    // Kept aside because event.type turns into kLayout during the layout pass and may turn into
    // kUsed in any OnGUI.
    const int incomingType = event.type;
    int tabDirection = 0;
    // Modifier bit 0 alone decides the direction, not which of the two characters arrived.
    if (incomingType == InputEvent::kKeyDown && (event.character == 9 || event.character == 25))
        tabDirection = (event.modifiers & 1) != 0 ? -1 : 1;

    // The behaviours first (by id), so that GUI code that destroys or disables behaviours neither
    // skips nor repeats the others.
    std::vector<int> behaviours;
    s_GUIPassBehaviours->ForEach([&](BehaviourListNode& node) {
        if (node.GetOwner() != nullptr)
            behaviours.push_back(node.GetOwner()->GetInstanceID());
    });
    std::vector<int> layoutBehaviours;
    layoutBehaviours.reserve(behaviours.size());
    for (int id : behaviours)
    {
        // Checked again here, since the OnGUI of an earlier behaviour in this loop may have
        // destroyed or disabled this one.
        MonoBehaviour* behaviour = LiveGUIBehaviour(id);
        if (behaviour == nullptr)
            continue;
        // Layout behaviours are collected even after the event is used, because they still get
        // their layout pass; non-layout ones are skipped from then on.
        if (behaviour->GetUseGUILayout())
            layoutBehaviours.push_back(id);
        else if (!used)
            used = CallGUIBehaviour(id, 0, record);
    }
    // Fixed for the rest of the event, even if OnGUI code opens or closes a modal window
    // meanwhile.
    const bool normalMode = state.m_WindowState == nullptr || state.m_WindowState->m_ModalWindow == nullptr;

    std::vector<GUILayoutNode> layout;
    if (!layoutBehaviours.empty())
    {
        // The master event itself is changed, as it is the one the OnGUI code sees.
        event.type = InputEvent::kLayout;
        GUIBeginWindows(state, true, normalMode);
        for (int id : layoutBehaviours)
        {
            CallGUIBehaviour(id, 1, layoutRecord);
            // The depth must be read right after the call, before the next behaviour's OnGUI can
            // set its own.
            layout.push_back(GUILayoutNode{state.m_Depth, id});
        }
        BeginEventClip(state);
        GUIEndWindows(state, normalMode);
        EndEventClip(state);
        // Stable, so behaviours of equal depth keep their order in the behaviour list.
        std::stable_sort(layout.begin(), layout.end(), [](const GUILayoutNode& a, const GUILayoutNode& b) { return a.depth < b.depth; });
        // Also overwrites a kUsed left by a non-layout behaviour; the local flag still remembers
        // that use.
        event.type = incomingType;
        // For an incoming layout event no separate layout record is kept: its draws stay in the
        // list and end up in the record of the event itself.
        if (incomingType != InputEvent::kLayout)
        {
            layoutRecord.draws = GetGUIDrawList().GetRecords();
            s_GUIPendingPasses.push_back(std::move(layoutRecord));
            GetGUIDrawList().Clear();
        }
    }

    if (frontToBack)
    {
        // Input starts from the flag the previous event left.
        state.m_MouseUsed = s_GUIManager.mouseUsed ? 1 : 0;
        if (!used && !layout.empty())
        {
            // The windows take their turn before the first behaviour of depth 1 or more (with a
            // modal window, before all).
            size_t windowsAt = layout.size() - 1;
            // When no depth reaches 1 the last index stands. Depths 0, 0, 1, 2 give index 2;
            // depths -1, 0 give index 1.
            if (!normalMode)
                windowsAt = 0;
            else
                for (size_t i = 0; i < layout.size(); ++i)
                    if (layout[i].depth >= 1)
                    {
                        windowsAt = i;
                        break;
                    }
            for (size_t i = 0; i < layout.size(); ++i)
            {
                // The windows are begun before this behaviour's OnGUI and ended after it. If a
                // behaviour further in front uses the event, the loop stops before either call, so
                // they stay paired.
                if (i == windowsAt)
                    GUIBeginWindows(state, false, normalMode);
                bool nodeUsed = CallGUIBehaviour(layout[i].instanceID, 1, record);
                if (i == windowsAt)
                {
                    GUIEndWindows(state, normalMode);
                    // Ending the windows can use the event after the behaviour has returned false,
                    // so the type is read again.
                    nodeUsed = nodeUsed || event.type == InputEvent::kUsed;
                }
                if (nodeUsed)
                {
                    used = true;
                    break;
                }
            }
        }
        // A press that nothing used takes the keyboard focus away.
        if (incomingType == InputEvent::kMouseDown && !used)
            state.m_KeyboardControl = 0;
        if ((incomingType == InputEvent::kMouseDown || incomingType == InputEvent::kMouseUp) && used)
            state.m_MouseUsed = 1;
    }
    else
    {
        state.m_MouseUsed = 0;
        s_GUIManager.mouseUsed = false;
        GUIBeginWindows(state, true, normalMode);
        bool windowsDrawn = false;
        // Counts from size - 1 down to 0; the test comes before the decrement, so the unsigned
        // index never wraps inside the body.
        for (size_t i = layout.size(); i-- > 0;)
        {
            CallGUIBehaviour(layout[i].instanceID, 1, record);
            // True when the next behaviour to draw has a depth below 1, the point where the
            // windows belong. Depths 0, 0, 1, 2 draw as 2, 1, windows, 0, 0. If all are 1 or more,
            // the windows follow the last one drawn, at i == 0.
            const bool frontNodeBelowOne = i > 0 && layout[i - 1].depth < 1;
            if (!windowsDrawn && (frontNodeBelowOne || i == 0))
            {
                BeginEventClip(state);
                GUIEndWindows(state, normalMode);
                EndEventClip(state);
                windowsDrawn = true;
            }
        }
        if (!normalMode)
        {
            // Drawn after all behaviours and normal windows, so the modal window lies on top.
            BeginEventClip(state);
            GUIRepaintModalWindow(state);
            EndEventClip(state);
        }
    }

    if (tabDirection != 0 && !used && !layout.empty())
    {
        std::vector<ObjectGUIState*> lists;
        // A focused window keeps the cycle among its own controls; otherwise the behaviours' lists
        // are joined in depth order, front first.
        GUIWindow* focused = state.m_WindowState != nullptr ? state.m_WindowState->FindFocused() : nullptr;
        if (focused != nullptr)
            lists.push_back(&focused->objectGUIState);
        else
            for (const GUILayoutNode& node : layout)
                if (ObjectGUIState* object = BehaviourObjectGUIState(node.instanceID))
                    lists.push_back(object);
        // When no control can take the focus this is 0, which clears it.
        state.m_KeyboardControl = CycleKeyboardFocus(lists, tabDirection > 0);
    }

    // Runs while the GUI state still holds the window state, which the next call moves out.
    GUIReleaseWindowReferences(state);
    TakeBackKeyboardState(state);
    s_GUIManager.mouseUsed = state.m_MouseUsed != 0;
    record.draws = GetGUIDrawList().GetRecords();
    GetGUIDrawList().Clear();
    s_GUIPendingPasses.push_back(std::move(record));
    return used;
}

InputEvent GUIPassEventOfType(int type)
{
    InputEvent event;
    event.type = type;
    return event;
}

const char* GUIPassEventName(int type)
{
    switch (type)
    {
    case InputEvent::kMouseDown: return "mouse down";
    case InputEvent::kMouseUp: return "mouse up";
    case InputEvent::kMouseMove: return "mouse move";
    case InputEvent::kMouseDrag: return "mouse drag";
    case kGUIEventKeyDown: return "key down";
    case kGUIEventKeyUp: return "key up";
    case kGUIEventScrollWheel: return "scroll wheel";
    case kGUIEventRepaint: return "repaint";
    case kGUIEventLayout: return "layout";
    }
    return "event";
}
} // namespace

void GUIPasses::Start(std::function<Rectf()> screen)
{
    s_GUIPassScreen = std::move(screen);
    // A repeated Start only replaces the screen function; hooks, records and state stay as they
    // are.
    if (s_GUIPassesStarted)
        return;
    s_GUIPassesStarted = true;
    if (s_GUIPassBehaviours == nullptr)
        s_GUIPassBehaviours = new BehaviourList();
    // Reads the installed hooks, changes two and writes the set back, so the others are kept.
    MonoBehaviourHooks hooks = GetMonoBehaviourHooks();
    hooks.getGUIBehaviourList = &GUIPassBehaviourList;
    hooks.deleteObjectGUIState = &DeleteGUIPassObjectState;
    SetMonoBehaviourHooks(&hooks);
    SetScriptGUIModule(&s_GUIPassModule);
    s_GUIPassCount = 0;
    ResetState();
    s_GUIFramePasses.clear();
    s_GUIPendingPasses.clear();
}

void GUIPasses::Stop()
{
    if (!s_GUIPassesStarted)
        return;
    s_GUIPassesStarted = false;
    MonoBehaviourHooks hooks = GetMonoBehaviourHooks();
    // Removed only if it is still this one, so a hook that someone else installed since Start
    // survives; the script module below is treated likewise.
    if (hooks.getGUIBehaviourList == &GUIPassBehaviourList)
        hooks.getGUIBehaviourList = nullptr;
    // The behaviours still own their GUI states and delete them when they go.
    SetMonoBehaviourHooks(&hooks);
    if (GetScriptGUIModule() == &s_GUIPassModule)
        SetScriptGUIModule(nullptr);
    if (s_GUIPassBehaviours != nullptr)
        s_GUIPassBehaviours->Clear();
    s_GUIPassScreen = nullptr;
    // The published frame passes are not cleared, so they can still be read until the next Start.
    ResetState();
}

bool GUIPasses::IsStarted() { return s_GUIPassesStarted; }

bool GUIPasses::DispatchEvent(const InputEvent& event)
{
    if (!s_GUIPassesStarted || event.type == InputEvent::kIgnore)
        return false;
    // Remembered whether or not a control uses it, because Repaint takes its fields, such as the
    // mouse position, from here.
    s_GUIManager.lastInputEvent = event;
    if (event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp || event.type == InputEvent::kKeyDown)
        GUIManager::ResetCursorFlash(s_GUIRealTime ? s_GUIRealTime() : 0.0f);
    return DoGUIEvent(event, true);
}

void GUIPasses::DispatchQueuedEvents()
{
    const InputEventQueue& queue = GetInputEventQueue();
    const int count = queue.GetSize();
    // Taken before the walk and whatever its type, so a trailing mouse move, which is not
    // dispatched, still gives the repaint its position.
    if (count > 0)
        s_GUIManager.lastInputEvent = queue.Get(count - 1);
    // The size is read anew each round, so events that GUI code pushes during the walk are
    // dispatched in the same call. The queue is not emptied here.
    for (int i = 0; i < queue.GetSize(); ++i)
    {
        // A copy, so the event stays valid even if GUI code takes it out of the queue or clears
        // it.
        const InputEvent event = queue.Get(i);
        if (event.type == InputEvent::kMouseMove)
            continue;
        if (event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp || event.type == InputEvent::kKeyDown)
            GUIManager::ResetCursorFlash(s_GUIRealTime ? s_GUIRealTime() : 0.0f);
        if (s_GUIPassesStarted)
            DoGUIEvent(event, true);
    }
}

void GUIPasses::Repaint()
{
    if (!s_GUIPassesStarted)
        return;
    // Cleared before the pass, so that a value left from an earlier frame does not carry over.
    if (InputManager* input = GetInputManager())
        input->m_TextFieldInput = false;
    // Only the type changes; position, modifiers and the rest come from the last input event.
    InputEvent event = s_GUIManager.lastInputEvent;
    event.type = InputEvent::kRepaint;
    DoGUIEvent(event, false);
    s_GUIFramePasses = std::move(s_GUIPendingPasses);
    // A moved-from vector has no specified content, so it is emptied explicitly for the next
    // frame.
    s_GUIPendingPasses.clear();
}

// To be asked before Repaint, which clears the flag.
bool GUIPasses::WasLastMouseEventUsed() { return s_GUIManager.mouseUsed; }

void GUIPasses::SetRealTimeSource(float (*realTime)()) { s_GUIRealTime = realTime; }

// The value as of the end of the last event; while an event runs, the GUI state holds the current
// one.
int GUIPasses::GetKeyboardControl() { return s_GUIManager.keyboard.keyboardControl; }

int GUIPasses::GetWindowCount()
{
    const GUIWindowState* windows = s_GUIManager.keyboard.windows.get();
    if (windows == nullptr)
        return 0;
    // The modal window is held apart from the list and so is added. During an event the windows
    // are lent out and the count is 0.
    return static_cast<int>(windows->m_Windows.size()) + (windows->m_ModalWindow != nullptr ? 1 : 0);
}

void GUIPasses::ResetState()
{
    GUIState& state = GetGUIState();
    // Must come before the reset, while the window state still exists.
    GUIReleaseWindowReferences(state);
    state.m_WindowState.reset();
    // Assigning a fresh state destroys the stored windows and named controls and sets the focus to
    // 0.
    s_GUIManager.keyboard = GUIKeyboardState();
    s_GUIManager.mouseUsed = false;
    s_GUIManager.lastInputEvent = InputEvent();
}

BehaviourList& GUIPasses::GetBehaviours()
{
    // Also works before Start, which then keeps this list and the behaviours in it.
    if (s_GUIPassBehaviours == nullptr)
        s_GUIPassBehaviours = new BehaviourList();
    return *s_GUIPassBehaviours;
}

// The next Repaint replaces the content; copy it to keep a frame's passes.
const std::vector<GUIPassRecord>& GUIPasses::GetFramePasses() { return s_GUIFramePasses; }

std::string GUIPasses::DescribeFramePasses()
{
    std::string text;
    for (const GUIPassRecord& pass : s_GUIFramePasses)
    {
        // One line per pass, such as "repaint: 2 OnGUI", then one indented line per draw with its
        // kind, text and rect; %g prints 10.0 as 10.
        text += FormatString("%s: %d OnGUI\n", GUIPassEventName(pass.eventType), pass.behaviours);
        for (const GUIDrawRecord& draw : pass.draws)
            text += FormatString("  %s '%s' (%g, %g, %g, %g)\n", GUIDrawKindName(draw.kind), draw.text.c_str(), draw.rect.x, draw.rect.y,
                           draw.rect.width, draw.rect.height);
    }
    return text;
}

// Counts events since Start, not OnGUI rounds: an event with its layout pass counts once.
int GUIPasses::GetPassCount() { return s_GUIPassCount; }
