#include "Runtime/IMGUI/Passes/GUIPasses.h"

#include <memory>
#include <utility>

#include "Runtime/Core/FormatString.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCallModules.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"

// A behaviour's own GUI state: its windows, which are current while its OnGUI runs.
class ObjectGUIState
{
public:
    std::unique_ptr<GUIWindowState> windows;
};

namespace
{
bool s_GUIPassesStarted = false;
std::function<Rectf()> s_GUIPassScreen;
BehaviourList* s_GUIPassBehaviours = nullptr;
std::vector<GUIPassRecord> s_GUIFramePasses;
std::vector<GUIPassRecord> s_GUIPendingPasses;
int s_GUIPassCount = 0;
bool s_GUILastEventUsed = false;

BehaviourList* GUIPassBehaviourList() { return s_GUIPassBehaviours; }
void DeleteGUIPassObjectState(ObjectGUIState* state) { delete state; }

class GUIPassModule final : public IScriptGUIModule
{
public:
    void BeginGUIClip() override
    {
        GUIState& state = GetGUIState();
        state.m_CanvasGUIState.BeginPass(s_GUIPassScreen ? s_GUIPassScreen() : Rectf());
    }
    void EndGUIClip() override { GetGUIState().m_CanvasGUIState.EndPass(); }
    void EndGUIClipAfterException() override { GetGUIState().m_CanvasGUIState.EndPass(); }
    ObjectGUIState* CreateObjectGUIState() override
    {
        auto* state = new ObjectGUIState();
        state->windows = std::make_unique<GUIWindowState>();
        return state;
    }
    void SetCurrentObjectGUIState(ObjectGUIState& objectState) override
    {
        GUIState& state = GetGUIState();
        state.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        state.m_BackgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        state.m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        state.m_Enabled = 1;
        state.m_Changed = 0;
        state.m_Depth = 1;
        state.BeginPass();
        std::swap(state.m_WindowState, objectState.windows);
        m_Current = &objectState;
        ++state.m_OnGUIDepth;
    }
    void ReleaseCurrentObjectGUIState() override
    {
        GUIState& state = GetGUIState();
        if (m_Current != nullptr)
            std::swap(state.m_WindowState, m_Current->windows);
        m_Current = nullptr;
        if (state.m_OnGUIDepth > 0)
            --state.m_OnGUIDepth;
    }
    bool IsCurrentEventUsed() override
    {
        const InputEvent* event = GetGUIState().m_CurrentEvent;
        return event != nullptr && event->type == kGUIEventUsed;
    }

private:
    ObjectGUIState* m_Current = nullptr;
};

GUIPassModule s_GUIPassModule;

// The master event becomes current and holds the event.
InputEvent* MakeGUIPassEventCurrent(const InputEvent& event)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    const CommonScriptingClasses* common = manager != nullptr ? &manager->GetCommonClasses() : nullptr;
    if (common != nullptr && common->makeMasterEventCurrent != nullptr)
    {
        ScriptingInvocationNoArgs call(common->makeMasterEventCurrent);
        call.Invoke();
    }
    InputEvent* current = GetGUIState().m_CurrentEvent;
    if (current != nullptr)
        *current = event;
    return current;
}

// One pass of the event over the behaviours; true when one used it (an input event then stops).
bool RunGUIPass(const InputEvent& event)
{
    ++s_GUIPassCount;
    GUIPassRecord record;
    record.eventType = event.type;
    GetGUIDrawList().Clear();
    InputEvent* current = MakeGUIPassEventCurrent(event);
    bool used = false;
    if (current != nullptr && s_GUIPassBehaviours != nullptr)
    {
        // The behaviours first, so that an OnGUI that removes one does not break the walk.
        std::vector<int> ids;
        s_GUIPassBehaviours->ForEach([&](BehaviourListNode& node) {
            if (node.GetOwner() != nullptr)
                ids.push_back(node.GetOwner()->GetInstanceID());
        });
        const bool input = event.type != kGUIEventLayout && event.type != kGUIEventRepaint;
        for (int id : ids)
        {
            auto* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(id));
            if (behaviour == nullptr || !behaviour->GetEnabled())
                continue;
            GameObject* gameObject = behaviour->GetGameObjectPtr();
            if (gameObject != nullptr && !gameObject->IsActiveInHierarchy())
                continue;
            // Every behaviour sees the event as it came, unless one before it used it.
            if (!used)
                *GetGUIState().m_CurrentEvent = event;
            ++record.behaviours;
            if (behaviour->DoGUI(behaviour->GetUseGUILayout() ? 1 : 0, 0) && input)
            {
                used = true;
                break;
            }
        }
    }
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
    if (s_GUIPassesStarted)
        return;
    s_GUIPassesStarted = true;
    if (s_GUIPassBehaviours == nullptr)
        s_GUIPassBehaviours = new BehaviourList();
    MonoBehaviourHooks hooks = GetMonoBehaviourHooks();
    hooks.getGUIBehaviourList = &GUIPassBehaviourList;
    hooks.deleteObjectGUIState = &DeleteGUIPassObjectState;
    SetMonoBehaviourHooks(&hooks);
    SetScriptGUIModule(&s_GUIPassModule);
    s_GUIPassCount = 0;
    s_GUIFramePasses.clear();
    s_GUIPendingPasses.clear();
}

void GUIPasses::Stop()
{
    if (!s_GUIPassesStarted)
        return;
    s_GUIPassesStarted = false;
    MonoBehaviourHooks hooks = GetMonoBehaviourHooks();
    if (hooks.getGUIBehaviourList == &GUIPassBehaviourList)
        hooks.getGUIBehaviourList = nullptr;
    // The behaviours still own their GUI states and delete them when they go.
    SetMonoBehaviourHooks(&hooks);
    if (GetScriptGUIModule() == &s_GUIPassModule)
        SetScriptGUIModule(nullptr);
    if (s_GUIPassBehaviours != nullptr)
        s_GUIPassBehaviours->Clear();
    s_GUIPassScreen = nullptr;
}

bool GUIPasses::IsStarted() { return s_GUIPassesStarted; }

bool GUIPasses::DispatchEvent(const InputEvent& event)
{
    if (!s_GUIPassesStarted || event.type == InputEvent::kIgnore)
        return false;
    RunGUIPass(GUIPassEventOfType(kGUIEventLayout));
    s_GUILastEventUsed = RunGUIPass(event);
    return s_GUILastEventUsed;
}

void GUIPasses::DispatchQueuedEvents()
{
    InputEvent event;
    while (GetInputEventQueue().TakeOldest(event))
        DispatchEvent(event);
}

void GUIPasses::Repaint()
{
    if (!s_GUIPassesStarted)
        return;
    // The frame's passes: the input events' of this frame stay in front of these two.
    RunGUIPass(GUIPassEventOfType(kGUIEventLayout));
    RunGUIPass(GUIPassEventOfType(kGUIEventRepaint));
    s_GUIFramePasses = std::move(s_GUIPendingPasses);
    s_GUIPendingPasses.clear();
}

bool GUIPasses::WasLastMouseEventUsed() { return s_GUILastEventUsed; }

BehaviourList& GUIPasses::GetBehaviours()
{
    if (s_GUIPassBehaviours == nullptr)
        s_GUIPassBehaviours = new BehaviourList();
    return *s_GUIPassBehaviours;
}

const std::vector<GUIPassRecord>& GUIPasses::GetFramePasses() { return s_GUIFramePasses; }

std::string GUIPasses::DescribeFramePasses()
{
    std::string text;
    for (const GUIPassRecord& pass : s_GUIFramePasses)
    {
        text += FormatString("%s: %d OnGUI\n", GUIPassEventName(pass.eventType), pass.behaviours);
        for (const GUIDrawRecord& draw : pass.draws)
            text += FormatString("  %s '%s' (%g, %g, %g, %g)\n", GUIDrawKindName(draw.kind), draw.text.c_str(), draw.rect.x, draw.rect.y,
                           draw.rect.width, draw.rect.height);
    }
    return text;
}

int GUIPasses::GetPassCount() { return s_GUIPassCount; }
