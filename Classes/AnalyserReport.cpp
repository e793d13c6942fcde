#include "Classes/AnalyserReport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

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
    double lastGameTime = -1.0;
    double musicSeconds = 0.0;
    double bandZeroSum = 0.0;
    long bandZeroFrames = 0;
    float bandZeroPeak = 0.0f;
    long reportSecond = 0;
    bool everFound = false;
} s_Account;

template <class T>
bool ReadField(MonoObject* instance, const char* name, T& out)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
    if (field == nullptr)
        return false;
    mono_field_get_value(instance, field, &out);
    return true;
}

AnalyserSample ReadAnalyser()
{
    AnalyserSample sample;
    Transform* holder = FindActiveGameObjectByPath(kAnalyserObjectPath);
    GameObject* gameObject = holder != nullptr ? holder->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return sample;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassID() != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        if (behaviour->GetScriptClassName() != kAnalyserClassName)
            continue;
        auto* instance = static_cast<MonoObject*>(behaviour->GetInstance());
        if (instance == nullptr)
            return sample;
        MonoArray* bands = nullptr;
        if (!ReadField(instance, "musicPlaying", sample.musicPlaying) || !ReadField(instance, "bands", bands))
            return sample;
        ReadField(instance, "spread", sample.spread);
        ReadField(instance, "peakCount", sample.peakCount);
        if (bands != nullptr)
            for (uintptr_t k = 0; k < mono_array_length(bands); ++k)
                sample.bands.push_back(mono_array_get(bands, float, k));
        sample.found = true;
        return sample;
    }
    return sample;
}
} // namespace

void SampleScriptAnalyser(double gameTime, bool report)
{
    const AnalyserSample sample = ReadAnalyser();
    const double delta = s_Account.lastGameTime >= 0.0 ? std::max(gameTime - s_Account.lastGameTime, 0.0) : 0.0;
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
    const double mean = s_Account.bandZeroFrames > 0 ? s_Account.bandZeroSum / static_cast<double>(s_Account.bandZeroFrames) : 0.0;
    PrintToConsole("Orvel player: analyser: music %.1f of %.1f s, band 0 mean %.2f (peak %.1f)\n", s_Account.musicSeconds, gameTime, mean,
                   static_cast<double>(s_Account.bandZeroPeak));
}
