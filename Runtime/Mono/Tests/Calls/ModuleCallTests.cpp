// The calls that the GUI, camera, render and audio modules make into script behaviours, with
// recording stand-ins in the module holders.
#include "Runtime/Services/ScriptCallModules.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Mono/Tests/Calls/CallTestSupport.h"

class ObjectGUIState
{
};
class AudioCustomFilter
{
};
struct AudioFilterDSP
{
    bool bypass = true;
};

namespace
{
class RecordingGUI final : public IScriptGUIModule
{
public:
    void BeginGUIClip() override { calls += "begin "; }
    void EndGUIClip() override { calls += "end "; }
    void EndGUIClipAfterException() override { calls += "end-after-exception "; }
    ObjectGUIState* CreateObjectGUIState() override
    {
        calls += "create ";
        return &state;
    }
    void SetCurrentObjectGUIState(ObjectGUIState& current) override { calls += &current == &state ? "current " : "other "; }
    void ReleaseCurrentObjectGUIState() override { calls += "release "; }
    bool IsCurrentEventUsed() override { return eventUsed; }

    std::string calls;
    bool eventUsed = false;
    ObjectGUIState state;
};

class RecordingCameras final : public IScriptCameraModule
{
public:
    void InsertImageFilter(Component& camera, const ScriptImageEffect& filter) override
    {
        filters.push_back(filter);
        cameraID = camera.GetInstanceID();
    }
    void EraseImageFilter(Component&, Object* behaviour, ImageFilterCallback callback) override
    {
        for (size_t i = 0; i < filters.size(); ++i)
            if (filters[i].behaviour == behaviour && filters[i].callback == callback)
                filters.erase(filters.begin() + static_cast<std::ptrdiff_t>(i--));
    }
    std::vector<ScriptImageEffect> filters;
    int cameraID = 0;
};

class RecordingAudio final : public IScriptAudioModule
{
public:
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour&) override
    {
        ++created;
        return &filter;
    }
    AudioFilterDSP* GetOrCreateAudioCustomFilterDSP(AudioCustomFilter&) override
    {
        hasDSP = true;
        return &dsp;
    }
    AudioFilterDSP* GetAudioCustomFilterDSP(AudioCustomFilter&) override { return hasDSP ? &dsp : nullptr; }
    void SetDSPBypass(AudioFilterDSP& target, bool bypass) override { target.bypass = bypass; }

    int created = 0;
    bool hasDSP = false;
    AudioCustomFilter filter;
    AudioFilterDSP dsp;
};

// The end of a GUI pass that the managed GUIUtility reaches; the GUI's bindings (a layer above)
// give the engine's. The rest of the managed pass needs a running GUI state, which this layer has
// not: BeginGUI stops at its pass check, which the runtime does not report.
void ModuleCallExitGUI() {}
const ScriptingInternalCall kModuleCallGUICalls[] = {
    {"OrvelEngine.GUIUtility::Internal_ExitGUI", reinterpret_cast<const void*>(&ModuleCallExitGUI)},
};

class ModuleCallTest : public CallTest
{
protected:
    void SetUp() override
    {
        CallTest::SetUp();
        AddInternalCallTable(kModuleCallGUICalls, 1);
        SetScriptGUIModule(&m_GUI);
        SetScriptCameraModule(&m_Cameras);
        SetScriptAudioModule(&m_Audio);
        // The behaviours' owned GUI state and filter belong to the stand-ins.
        MonoBehaviourHooks hooks;
        hooks.deleteObjectGUIState = [](ObjectGUIState*) {};
        hooks.deleteAudioCustomFilter = [](AudioCustomFilter*) {};
        SetMonoBehaviourHooks(&hooks);
    }

    void TearDown() override
    {
        CallTest::TearDown();
        SetScriptGUIModule(nullptr);
        SetScriptCameraModule(nullptr);
        SetScriptAudioModule(nullptr);
        SetMonoBehaviourHooks(nullptr);
    }

    void SetGUIMode(int mode) { SetStaticField("GUIScript", "mode", &mode); }

    RecordingGUI m_GUI;
    RecordingCameras m_Cameras;
    RecordingAudio m_Audio;
};

TEST_F(ModuleCallTest, OnGUIRunsStartFirstInsideTheGUIState)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* script = AddScript(*gameObject, "GUIScript");
    SetGUIMode(0);
    m_GUI.eventUsed = true;
    EXPECT_TRUE(script->DoGUI(1, 0));
    EXPECT_EQ(Trace(), "0:gui start 0:gui");
    EXPECT_EQ(m_GUI.calls, "begin create current release end ");
    EXPECT_EQ(script->GetObjectGUIState(), &m_GUI.state);

    // The state is made once; an unused event answers false.
    m_GUI.calls.clear();
    m_GUI.eventUsed = false;
    EXPECT_FALSE(script->DoGUI(1, 0));
    EXPECT_EQ(Trace(), "0:gui");
    EXPECT_EQ(m_GUI.calls, "begin current release end ");

    // A behaviour without OnGUI does nothing.
    MonoBehaviour* other = AddScript(*gameObject, "Receiver", "a");
    m_GUI.calls.clear();
    EXPECT_FALSE(other->DoGUI(1, 0));
    EXPECT_EQ(m_GUI.calls, "");
}

TEST_F(ModuleCallTest, OnGUILeavingThroughExitGUIIsNotReported)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* script = AddScript(*gameObject, "GUIScript");
    script->CallStart();
    Trace();
    SetGUIMode(1);
    m_GUI.eventUsed = true;
    CapturedReports reports;
    EXPECT_TRUE(script->DoGUI(1, 0));
    EXPECT_EQ(Trace(), "0:gui");
    EXPECT_TRUE(reports.Console().empty()) << ReportTexts(reports).front();
    EXPECT_EQ(m_GUI.calls, "begin create current end-after-exception release ");
}

TEST_F(ModuleCallTest, OnGUIThatThrowsIsReportedAndAnswersFalse)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* script = AddScript(*gameObject, "GUIScript");
    SetGUIMode(2);
    m_GUI.eventUsed = true;
    CapturedReports reports;
    EXPECT_FALSE(script->DoGUI(1, 0));
    EXPECT_TRUE(AnyReportContains(reports, "gui fault"));
    EXPECT_EQ(m_GUI.calls, "begin create current end-after-exception release ");

    // The managed GUI depth came back down: the next pass runs normally.
    SetGUIMode(0);
    m_GUI.calls.clear();
    EXPECT_TRUE(script->DoGUI(1, 0));
    EXPECT_EQ(m_GUI.calls, "begin current release end ");
}

// A behaviour with OnRenderImage on a game object with a camera joins the camera's effects when it
// is enabled (with its attribute flags) and leaves them when disabled; the callback reaches the
// script with the wrappers of the two textures.
TEST_F(ModuleCallTest, ImageEffectFollowsTheBehaviourOnItsCamera)
{
    GameObject* gameObject = MakeGameObject("Camera");
    auto* camera = static_cast<Component*>(AddComponent(*gameObject, TestCamera::kClassID));
    ASSERT_NE(camera, nullptr);
    MonoBehaviour* effect = AddScript(*gameObject, "ImageEffect");
    MonoBehaviour* ldr = AddScript(*gameObject, "LDRImageEffect");
    ASSERT_EQ(m_Cameras.filters.size(), 2U);
    EXPECT_EQ(m_Cameras.cameraID, camera->GetInstanceID());
    const ScriptImageEffect& first = m_Cameras.filters[0];
    EXPECT_EQ(first.behaviour, effect);
    EXPECT_EQ(first.afterOpaque, 1);
    EXPECT_EQ(first.transformsToLDR, 0);
    EXPECT_EQ(m_Cameras.filters[1].behaviour, ldr);
    EXPECT_EQ(m_Cameras.filters[1].afterOpaque, 0);
    EXPECT_EQ(m_Cameras.filters[1].transformsToLDR, 1);

    first.callback(first.behaviour, nullptr, nullptr);
    EXPECT_EQ(Trace(), "0:render image True True");

    effect->SetEnabled(false);
    ASSERT_EQ(m_Cameras.filters.size(), 1U);
    EXPECT_EQ(m_Cameras.filters[0].behaviour, ldr);

    // Without a camera nothing is registered.
    GameObject* plain = MakeGameObject("Plain");
    AddScript(*plain, "ImageEffect");
    EXPECT_EQ(m_Cameras.filters.size(), 1U);
}

TEST_F(ModuleCallTest, OnRenderObjectRunsStartFirstAndOnlyOnActiveObjects)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* script = AddScript(*gameObject, "RenderObjectScript");
    script->CallOnRenderObject();
    EXPECT_EQ(Trace(), "0:start 0:render object");
    script->CallOnRenderObject();
    EXPECT_EQ(Trace(), "0:render object");
    gameObject->SetActive(false);
    script->CallOnRenderObject();
    EXPECT_EQ(Trace(), "");
}

// The filter is made once, on demand, for a script with OnAudioFilterRead on an active game
// object; entering the managers clears the bypass and leaving sets it.
TEST_F(ModuleCallTest, AudioFilterIsMadeOnDemandAndBypassedWhileDisabled)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* script = AddScript(*gameObject, "AudioFilterScript");
    EXPECT_EQ(m_Audio.created, 1);
    EXPECT_FALSE(m_Audio.dsp.bypass);
    EXPECT_EQ(script->GetExistingAudioCustomFilterDSP(), &m_Audio.dsp);
    EXPECT_EQ(script->GetAudioCustomFilterDSP(), &m_Audio.dsp);
    EXPECT_EQ(m_Audio.created, 1);
    script->SetEnabled(false);
    EXPECT_TRUE(m_Audio.dsp.bypass);
    script->SetEnabled(true);
    EXPECT_FALSE(m_Audio.dsp.bypass);

    // No filter for a script without the method, nor on an inactive game object.
    MonoBehaviour* receiver = AddScript(*gameObject, "Receiver", "a");
    EXPECT_EQ(receiver->GetAudioCustomFilterDSP(), nullptr);
    GameObject* inactive = MakeGameObject("B");
    inactive->SetActive(false);
    MonoBehaviour* sleeping = AddScript(*inactive, "AudioFilterScript");
    EXPECT_EQ(sleeping->GetAudioCustomFilterDSP(), nullptr);
    EXPECT_EQ(m_Audio.created, 1);

    // Without an audio module nothing is asked.
    SetScriptAudioModule(nullptr);
    EXPECT_EQ(script->GetAudioCustomFilterDSP(), nullptr);
    EXPECT_EQ(script->GetExistingAudioCustomFilterDSP(), nullptr);
}
} // namespace
