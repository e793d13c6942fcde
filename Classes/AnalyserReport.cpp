/*
 * Polls a script behaviour for its music data, folds each sample into running totals and prints
 * them to the console. SampleScriptAnalyser takes a fresh AnalyserSample and adds it to s_Account,
 * which PrintScriptAnalyserSummary reads, so sampling has to come first for the summary to have
 * figures. Nothing here resets s_Account; its totals run for the life of the process.
 * PrintCatalogueSummary stands apart: it asks the catalogue and the saved data directly and uses
 * none of that state.
 */
#include "Classes/AnalyserReport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "Classes/ScriptInstanceFields.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

namespace
{
constexpr const char kAnalyserObjectPath[] = "MessageLogger";
constexpr const char kAnalyserClassName[] = "SpectrumAnalyser";

struct AnalyserSample
{
    bool found = false;
    bool musicPlaying = false;
    std::vector<float> bands;
    float spread = 0.0f;
    float peakCount = 0.0f;
};

struct AnalyserAccount
{
    // Negative until the first sample, which therefore adds no time: there is no earlier frame to
    // measure from.
    double lastGameTime = -1.0;
    double musicSeconds = 0.0;
    double bandZeroSum = 0.0;
    long bandZeroFrames = 0;
    float bandZeroPeak = 0.0f;
    long reportSecond = 0;
    bool everFound = false;
} s_Account;

AnalyserSample ReadAnalyser()
{
    AnalyserSample sample;
    MonoObject* instance = FindScriptInstance(kAnalyserObjectPath, kAnalyserClassName);
    // Read just to prove that the field can be reached; the levels themselves come from
    // ReadScriptFloats below.
    MonoArray* bands = nullptr;
    if (instance == nullptr || !ReadScriptField(instance, "musicPlaying", sample.musicPlaying) || !ReadScriptField(instance, "bands", bands))
        return sample;
    ReadScriptField(instance, "spread", sample.spread);
    ReadScriptField(instance, "peakCount", sample.peakCount);
    sample.bands = ReadScriptFloats(instance, "bands");
    sample.found = true;
    return sample;
}
} // namespace

void SampleScriptAnalyser(double gameTime, bool report)
{
    const AnalyserSample sample = ReadAnalyser();
    const double delta = s_Account.lastGameTime >= 0.0 ? std::max(gameTime - s_Account.lastGameTime, 0.0) : 0.0;
    // Moved on before the test for a missing analyser, so time that passes without one is not
    // credited to the music when it turns up.
    s_Account.lastGameTime = gameTime;
    if (!sample.found)
        return;
    s_Account.everFound = true;
    if (sample.musicPlaying)
    {
        s_Account.musicSeconds += delta;
        if (!sample.bands.empty())
        {
            s_Account.bandZeroSum += sample.bands[0];
            ++s_Account.bandZeroFrames;
            s_Account.bandZeroPeak = std::max(s_Account.bandZeroPeak, sample.bands[0]);
        }
    }
    const long second = static_cast<long>(gameTime);
    // Whole seconds gate the line: calls at 1.98, 2.01 and 2.03 s give seconds 1, 2 and 2, so the
    // third prints nothing.
    if (!report || second <= s_Account.reportSecond)
        return;
    s_Account.reportSecond = second;
    std::string bands;
    for (float band : sample.bands)
        bands += FormatString(" %.2f", band);
    PrintToConsole("Orvel player: analyser at %ld s: music %s, bands%s, spread %.2f, %.0f peaks\n", second,
                   sample.musicPlaying ? "playing" : "stopped", bands.c_str(), sample.spread, sample.peakCount);
}

void PrintCatalogueSummary()
{
    CResources00Accessor& catalogue = CResources00Accessor::sharedInstance();
    const std::vector<std::string> all = catalogue.getArrayAtCharacterResourcesFilteredByPurchase("Key", false);
    const std::vector<std::string> available = catalogue.getArrayAtCharacterResources("Key", true);
    // Leaves the key "random" out of the count: "random", "A" and "B" give 2.
    const auto dancers = [](const std::vector<std::string>& keys) { return std::count_if(keys.begin(), keys.end(), [](const std::string& key) { return key != "random"; }); };
    const size_t dances = catalogue.getArrayAtDanceResources("Key", false).size();
    const size_t stages = catalogue.getArrayAtStageResources("Key", false).size();
    const CSaveData& saved = CSaveData::sharedInstance();
    PrintToConsole("Orvel player: catalogue: %ld dancers (%ld available), %zu dances, %zu stages; \"%s\" on \"%s\"\n",
                   static_cast<long>(dancers(all)), static_cast<long>(dancers(available)), dances, stages,
                   saved.currentCharacterName().c_str(), saved.currentStageName().c_str());
}

void PrintScriptAnalyserSummary(double gameTime)
{
    if (!s_Account.everFound)
    {
        PrintToConsole("Orvel player: analyser: no spectrum analyser on \"%s\"\n", kAnalyserObjectPath);
        return;
    }
    // Frames without music or bands are not in the divisor: levels 0.4 and 0.6 over two frames
    // give 0.5, and no such frame gives 0.
    const double mean = s_Account.bandZeroFrames > 0 ? s_Account.bandZeroSum / static_cast<double>(s_Account.bandZeroFrames) : 0.0;
    PrintToConsole("Orvel player: analyser: music %.1f of %.1f s, band 0 mean %.2f (peak %.1f)\n", s_Account.musicSeconds, gameTime, mean,
                   static_cast<double>(s_Account.bandZeroPeak));
}
