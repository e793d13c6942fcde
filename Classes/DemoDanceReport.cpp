#include "Classes/DemoDanceReport.h"

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

void ReportDemoDances()
{
    std::vector<Object*> clips;
    if (GetResourceManager() != nullptr)
        ResourcesLoadAll("demo dances", AnimationClip::kClassID, clips);
    if (clips.empty())
    {
        PrintToConsole("Orvel player: no demo dance among the resources\n");
        return;
    }
    for (Object* object : clips)
    {
        auto& clip = static_cast<AnimationClip&>(*object);
        struct Kind
        {
            const char* name;
            size_t count;
        };
        const Kind kinds[] = {{"rotation", clip.GetRotationCurves().size()},
                              {"position", clip.GetPositionCurves().size()},
                              {"scale", clip.GetScaleCurves().size()},
                              {"float", clip.GetFloatCurves().size()},
                              {"object", clip.GetPPtrCurves().size()}};
        size_t total = 0;
        std::string parts;
        for (const Kind& kind : kinds)
        {
            total += kind.count;
            if (kind.count == 0)
                continue;
            parts += (parts.empty() ? "" : ", ") + std::to_string(kind.count) + " " + kind.name;
        }
        const size_t events = clip.GetEvents().size();
        PrintToConsole("Orvel player: clip \"%s\" length %.2f s, %zu curve%s%s, %zu event%s\n", clip.GetName(), clip.GetLength(),
                       total, total == 1 ? "" : "s", parts.empty() ? "" : (" (" + parts + ")").c_str(), events,
                       events == 1 ? "" : "s");
    }
}
