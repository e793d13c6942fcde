/*
 * Reads two script behaviours by field name, keeps the latest good sample of each and prints from
 * it. SampleDanceManager refreshes both: the streaming one silently, the main one with a line for
 * a new set-up and at most one line per second of game time when reporting is on.
 * PrintDanceManagerSummary then works from s_Manager and s_Streaming alone, without going back to
 * the scripts, so it can still describe a manager whose instance is gone. Until a sample succeeds,
 * found stays false and the summary goes by that.
 */
#include "Classes/DancersReport.h"
#include "Classes/ScriptInstanceFields.h"

#include <string>
#include <vector>

#include "Classes/ScriptInstanceFields.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

// A named namespace: the player's sources build in batches, beside the analyser's report.
namespace dance_manager_report
{
constexpr const char kManagerObjectPath[] = "Dance Manager";
constexpr const char kManagerClassName[] = "DanceManager";

struct ManagerSample
{
    bool found = false;
    int setUps = 0;
    int failedSetUps = 0;
    int dancers = 0;
    int preloaded = 0;
    double milliseconds = 0.0;
    std::string dancer;
    std::string dance;
    // Parallel lists matched by index, one entry per dancer; hidden holds flags as floats, nonzero
    // meaning hidden.
    std::vector<float> speeds, sizes, hidden;
};

struct ManagerAccount
{
    ManagerSample last;
    // Set-up count last announced, kept apart from last because last is replaced on each
    // successful sample.
    int reportedSetUps = 0;
    long reportSecond = 0;
} s_Manager;

ManagerSample ReadManager()
{
    ManagerSample sample;
    MonoObject* instance = FindScriptInstance(kManagerObjectPath, kManagerClassName);
    // setUpCount serves as the test that the instance is usable: when it can't be read, the sample
    // stays not found. The results of the reads after it are not tested.
    if (instance == nullptr || !ReadScriptField(instance, "setUpCount", sample.setUps))
        return sample;
    ReadScriptField(instance, "failedSetUpCount", sample.failedSetUps);
    ReadScriptField(instance, "dancerCount", sample.dancers);
    ReadScriptField(instance, "preloadedModels", sample.preloaded);
    ReadScriptField(instance, "lastSetUpMilliseconds", sample.milliseconds);
    sample.dancer = ReadScriptText(instance, "lastDancerKey");
    sample.dance = ReadScriptText(instance, "lastDanceKey");
    sample.speeds = ReadScriptFloats(instance, "dancerSpeeds");
    sample.sizes = ReadScriptFloats(instance, "dancerSizes");
    sample.hidden = ReadScriptFloats(instance, "dancerHidden");
    sample.found = true;
    return sample;
}

const char* Dancers(int count) { return count == 1 ? "dancer" : "dancers"; }

// The second stage's streaming manager: what its set-ups streamed.
constexpr const char kStreamingObjectPath[] = "Streaming Dance Manager";
constexpr const char kStreamingClassName[] = "StreamingDanceManager";

struct StreamingSample
{
    bool found = false;
    int setUps = 0;
    int frames = 0;
    int superseded = 0;
    int failed = 0;
    int dancers = 0;
    std::string dancer;
} s_Streaming;

void SampleStreaming()
{
    MonoObject* instance = FindScriptInstance(kStreamingObjectPath, kStreamingClassName);
    StreamingSample sample;
    // Returning here leaves s_Streaming with its previous contents, so a failed read doesn't wipe
    // earlier figures.
    if (instance == nullptr || !ReadScriptField(instance, "streamedSetUps", sample.setUps))
        return;
    ReadScriptField(instance, "streamedFrames", sample.frames);
    ReadScriptField(instance, "supersededSetUps", sample.superseded);
    ReadScriptField(instance, "failedSetUpCount", sample.failed);
    ReadScriptField(instance, "dancerCount", sample.dancers);
    sample.dancer = ReadScriptText(instance, "lastDancerKey");
    sample.found = true;
    s_Streaming = sample;
}
} // namespace dance_manager_report

using dance_manager_report::ManagerSample;
using dance_manager_report::ReadManager;
using dance_manager_report::Dancers;
using dance_manager_report::s_Manager;

void SampleDanceManager(double gameTime, bool report)
{
    // Runs before the dance manager is looked up, since the return below would otherwise skip
    // streaming when that manager is missing.
    dance_manager_report::SampleStreaming();
    const ManagerSample sample = ReadManager();
    if (!sample.found)
        return;
    s_Manager.last = sample;
    // The counter is compared, not the names, so the same dancer set up twice can be announced
    // twice. If it goes from 1 to 3 between two calls, one line appears, for set-up 3.
    if (report && sample.setUps > s_Manager.reportedSetUps)
    {
        s_Manager.reportedSetUps = sample.setUps;
        PrintToConsole("Orvel player: dancers: set-up %d: \"%s\" with \"%s\", %d %s, in %.0f ms\n", sample.setUps, sample.dancer.c_str(),
                       sample.dance.c_str(), sample.dancers, Dancers(sample.dancers), sample.milliseconds);
    }
    const long second = static_cast<long>(gameTime);
    // Second 0 is skipped, as reportSecond starts there; 2.4 s and 2.9 s both give 2, so the later
    // call prints nothing.
    if (!report || second <= s_Manager.reportSecond)
        return;
    s_Manager.reportSecond = second;
    std::string speeds;
    for (size_t i = 0; i < sample.speeds.size(); ++i)
    {
        // The lists may differ in length: a dancer without an entry counts as shown, and below as
        // size 1.00.
        const bool hidden = i < sample.hidden.size() && sample.hidden[i] != 0.0f;
        const float size = i < sample.sizes.size() ? sample.sizes[i] : 1.0f;
        speeds += FormatString(" %.2f (%s, size %.2f)", sample.speeds[i], hidden ? "hidden" : "shown", size);
    }
    PrintToConsole("Orvel player: dancers at %ld s: speeds%s\n", second, speeds.empty() ? " (no dancers)" : speeds.c_str());
}

void PrintDanceManagerSummary()
{
    const dance_manager_report::StreamingSample& streaming = dance_manager_report::s_Streaming;
    if (streaming.found)
    {
        std::string last;
        if (streaming.setUps > 0)
            last = FormatString(", last \"%s\" with %d %s", streaming.dancer.c_str(), streaming.dancers, Dancers(streaming.dancers));
        PrintToConsole("Orvel player: streaming: %d %s in %d %s (%d superseded, %d failed)%s\n", streaming.setUps,
                       streaming.setUps == 1 ? "set-up" : "set-ups", streaming.frames, streaming.frames == 1 ? "frame" : "frames",
                       streaming.superseded, streaming.failed, last.c_str());
    }
    const ManagerSample& last = s_Manager.last;
    if (!last.found)
    {
        PrintToConsole("Orvel player: dancers: no dance manager on \"%s\"\n", dance_manager_report::kManagerObjectPath);
        return;
    }
    // Tested apart from found: the manager is there but has no successful set-up, so the failed
    // count is shown in place of names.
    if (last.setUps == 0)
    {
        PrintToConsole("Orvel player: dancers: no dancers set up (%d failed set-ups), %d models preloaded\n", last.failedSetUps, last.preloaded);
        return;
    }
    PrintToConsole("Orvel player: dancers: \"%s\" with \"%s\", %d %s, set up in %.0f ms, %d models preloaded\n", last.dancer.c_str(),
                   last.dance.c_str(), last.dancers, Dancers(last.dancers), last.milliseconds, last.preloaded);
}
