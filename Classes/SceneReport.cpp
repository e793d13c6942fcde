#include "Classes/SceneReport.h"

#include <string>

#include "Classes/ScriptInstanceFields.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"

// A named namespace: the player's sources build in batches, beside the other reports.
namespace scene_report
{
struct SceneAccount
{
    int frames = 0;             // passes sampled
    int stageFrames = -1;       // the pass the stage's rig was first there in
    std::string scene;          // the scene the Initializer asked for
    bool rigFound = false;
    int rail = 0, rails = 0;    // the rig's current preset (from 1) and their number
    float introductionEnd = -1.0f;
    float startFieldOfView = 0.0f, fieldOfView = 0.0f;
    int changes = 0;            // dancer changes of the lobby's and the stage scene's managers
    int turnedFrames = 0;       // frames the dancers' heads were turned to a held finger
    bool introductionThere = false; // the stage's manager carries the introduction (until it ends)
    int propTouches = 0;        // touches the stage's touchable prop heard
    int markerShows = 0;        // times the touch marker was shown
    int markerFrames = 0;       // frames its picture was drawn (at a size above 0)
} s_Scene;

// The lobby's persistent manager and a stage scene's own, which takes the stage when it comes in.
struct ManagerObject
{
    const char* path;
    const char* className;
};
constexpr ManagerObject kManagers[] = {{"Dance Manager", "DanceManager"}, {"Streaming Dance Manager", "StreamingDanceManager"}};

void SampleManagers()
{
    int changes = 0, turned = 0;
    bool introduction = false;
    for (const ManagerObject& object : kManagers)
    {
        MonoObject* manager = FindScriptInstance(object.path, object.className);
        if (manager == nullptr)
            continue;
        int setUps = 0;
        ReadScriptField(manager, "setUpCount", setUps);
        changes += setUps > 1 ? setUps - 1 : 0;
        int frames = 0;
        if (MonoObject* look = FindScriptInstance(object.path, "TouchLookController"))
            if (ReadScriptField(look, "turnedFrames", frames))
                turned += frames;
        // The last manager found is the stage's.
        introduction = FindScriptInstance(object.path, "IntroductionSequence") != nullptr;
    }
    s_Scene.changes = changes;
    s_Scene.turnedFrames = turned;
    s_Scene.introductionThere = introduction;
}

// The stage's touch work: the props and the markers of every stage scene that came in (a stage
// chosen later comes in beside the first), the counts summed, a frame counted when a marker's
// picture was drawn (at a size above 0).
void SampleTouchWork()
{
    const auto sum = [](const char* name, const char* className, const char* field) {
        int total = 0;
        for (GameObject* gameObject : FindActiveGameObjectsNamed(name))
        {
            int count = 0;
            if (MonoObject* instance = FindScriptInstance(*gameObject, className); instance != nullptr && ReadScriptField(instance, field, count))
                total += count;
        }
        return total;
    };
    s_Scene.propTouches = sum("Speaker Box", "TouchableProp", "touches");
    s_Scene.markerShows = sum("Touch Marker", "ViewportMarker", "shownCount");
    for (GameObject* picture : FindActiveGameObjectsNamed("Marker Picture"))
        if (picture->GetTransformPtr() != nullptr && picture->GetTransformPtr()->GetLocalScale().x > 0.0f)
        {
            ++s_Scene.markerFrames;
            break;
        }
}

void SampleRig()
{
    MonoObject* rig = FindScriptInstance("Camera Rig", "CameraRig");
    if (rig == nullptr)
        return;
    if (s_Scene.stageFrames < 0)
        s_Scene.stageFrames = s_Scene.frames;
    s_Scene.rigFound = true;
    int presetIndex = 0;
    ReadScriptField(rig, "presetIndex", presetIndex);
    MonoArray* presets = nullptr;
    s_Scene.rails = ReadScriptField(rig, "presets", presets) && presets != nullptr ? static_cast<int>(mono_array_length(presets)) : 0;
    s_Scene.rail = presetIndex + 1;
    ReadScriptField(rig, "introductionEndTime", s_Scene.introductionEnd);
    float base = 0.0f;
    if (ReadScriptField(rig, "baseFieldOfView", base) && s_Scene.startFieldOfView == 0.0f)
        s_Scene.startFieldOfView = base;
    if (const Camera* camera = FindMainCamera())
        s_Scene.fieldOfView = camera->GetFieldOfView();
}
} // namespace scene_report

using scene_report::s_Scene;

void SampleSceneWork()
{
    ++s_Scene.frames;
    if (s_Scene.scene.empty())
        if (MonoObject* start = FindScriptInstance("Start", "Initializer"))
            s_Scene.scene = ReadScriptText(start, "requestedScene");
    scene_report::SampleRig();
    scene_report::SampleManagers();
    scene_report::SampleTouchWork();
}

void PrintSceneSummary()
{
    std::string line = "Orvel player: scene: ";
    if (s_Scene.scene.empty())
        line += "no start scene";
    else if (s_Scene.stageFrames < 0)
        line += FormatString("start → \"%s\" not there", s_Scene.scene.c_str());
    else
        line += FormatString("start → \"%s\" in %d %s", s_Scene.scene.c_str(), s_Scene.stageFrames, s_Scene.stageFrames == 1 ? "frame" : "frames");
    if (!s_Scene.rigFound)
        line += "; no camera rig";
    else
    {
        line += s_Scene.introductionEnd >= 0.0f ? FormatString("; introduction done at %.1f s", s_Scene.introductionEnd)
                : s_Scene.introductionThere     ? std::string("; introduction not done")
                                                : std::string("; no introduction on the stage's manager");
        line += FormatString("; camera: rail %d of %d, fov %.0f → %.0f", s_Scene.rail, s_Scene.rails, s_Scene.startFieldOfView,
                             s_Scene.fieldOfView);
    }
    const int changes = s_Scene.changes;
    line += FormatString("; dancers changed %d %s", changes, changes == 1 ? "time" : "times");
    line += FormatString("; heads turned %d %s", s_Scene.turnedFrames, s_Scene.turnedFrames == 1 ? "frame" : "frames");
    line += FormatString("; prop touched %d %s, marker shown %d %s (%d %s)\n", s_Scene.propTouches, s_Scene.propTouches == 1 ? "time" : "times",
                         s_Scene.markerShows, s_Scene.markerShows == 1 ? "time" : "times", s_Scene.markerFrames,
                         s_Scene.markerFrames == 1 ? "frame" : "frames");
    PrintToConsole("%s", line.c_str());
}
