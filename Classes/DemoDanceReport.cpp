/*
 * Prints a summary line for each clip under "demo dances" and, for clips that carry animator data,
 * a second line with a few sampled curve values. The summary is built from the clip's own curve
 * lists, while the samples come from its muscle constant. The text describing the animator data
 * doubles as the flag that this constant exists and may be sampled.
 */
#include "Classes/DemoDanceReport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

namespace
{
// The clip's animator data read at its start, a quarter and half of its length: the first values
// of each read (streamed curves first, then dense, then constant), through one read state moving
// forward as playback would.
void ReportDanceSamples(const AnimationClip& clip, const tarvok::animation::ClipMuscleConstant& constant)
{
    using namespace tarvok::animation;
    const Clip& data = *constant.m_Clip.Get();
    const uint32_t total = GetClipCurveTotal(data);
    if (total == 0)
        return;
    tarvok::memory::ChainedAllocator allocator(16 * 1024);
    // Both the read state and the value buffer are sized for all curves, not just the few shown,
    // because each read covers the whole clip.
    ClipReadState* state = NewClipReadState(data, total, allocator);
    ClipValueBuffer* buffer = NewClipValueBuffer(total, allocator);
    if (state == nullptr || buffer == nullptr)
        return;
    constexpr uint32_t kShown = 4;
    const uint32_t shown = total < kShown ? total : kShown;
    std::string line;
    const float length = constant.m_StopTime - constant.m_StartTime;
    // The fractions must stay in rising order, since one read state is carried from each read to
    // the next. With a start of 0 and a stop of 2 seconds the reads fall at 0.00, 0.50 and 1.00 s.
    for (float fraction : {0.0f, 0.25f, 0.5f})
    {
        const float time = constant.m_StartTime + fraction * length;
        ReadClipValues(data, time, *state, *buffer);
        char part[128];
        // The line is empty only before the first read, so the semicolon separates reads and does
        // not lead the text.
        std::snprintf(part, sizeof(part), "%s at %.2f s:", line.empty() ? "" : ";", time);
        line += part;
        for (uint32_t i = 0; i < shown; ++i)
        {
            std::snprintf(part, sizeof(part), " %.3f", buffer->values[i]);
            line += part;
        }
    }
    PrintToConsole("Orvel player: clip \"%s\" sampled (first %u of %u curves)%s\n", clip.GetName(), shown, total, line.c_str());
    // Both objects go back to the allocator they came from, so this has to happen before it leaves
    // scope.
    DeleteClipValueBuffer(buffer, allocator);
    DeleteClipReadState(state, allocator);
}
} // namespace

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
            // A kind without curves is left out of the text; it adds 0 to the total either way.
            if (kind.count == 0)
                continue;
            parts += (parts.empty() ? "" : ", ") + std::to_string(kind.count) + " " + kind.name;
        }
        const size_t events = clip.GetEvents().size();
        // The animator data, when the clip has any: its curve count (streamed, dense, constant).
        std::string animator;
        const tarvok::animation::ClipMuscleConstant* constant = clip.GetMuscleClip();
        // The null tests come before the Get() below, whose result is dereferenced at once.
        if (clip.IsAnimatorClip() && constant != nullptr && !constant->m_Clip.IsNull())
        {
            const tarvok::animation::Clip& data = *constant->m_Clip.Get();
            animator = ", animator data of " + std::to_string(tarvok::animation::GetClipCurveTotal(data)) + " curves (" +
                       std::to_string(data.m_StreamedClip.curveCount) + " streamed, " +
                       std::to_string(data.m_DenseClip.m_CurveCount) + " dense)";
        }
        // The temporary string behind c_str() lives until the end of the full expression, so it
        // outlasts the print call.
        PrintToConsole("Orvel player: clip \"%s\" length %.2f s, %zu curve%s%s, %zu event%s%s\n", clip.GetName(), clip.GetLength(),
                       total, PluralSuffix(total), parts.empty() ? "" : (" (" + parts + ")").c_str(), events,
                       PluralSuffix(events), animator.c_str());
        // A non-empty text means the checks above passed, so constant and its clip can be
        // dereferenced here.
        if (!animator.empty())
            ReportDanceSamples(clip, *constant);
    }
}
