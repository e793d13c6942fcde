/*
 * Sizes and allocates one read state per clip entry of an animation set plus a single output
 * buffer they share, and frees the same pieces again. An entry's curve count sizes its read state
 * and, through a running maximum, the buffer.
 */
#include "Runtime/Animator/AnimationSetMemory.h"

#include <algorithm>

#include "Runtime/Animator/ClipCurveSlots.h"

namespace tarvok::animation
{
uint32_t GetAnimationSetClipCurveCount(const AnimationSetClip& entry, int useNeededCurveCount)
{
    if (entry.m_Clip == nullptr)
        return 0;
    if (useNeededCurveCount != 1)
        return GetClipCurveCount(*entry.m_Clip);
    const Clip* clip = entry.m_Clip->m_Clip.Get();
    const uint32_t sampled = clip != nullptr ? clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount : 0;
    // With 12 needed curves, 10 streamed and 4 dense the count is 14; with 20 needed it stays 20.
    return std::max(entry.m_NeededCurveCount, sampled);
}

AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet* set, int useNeededCurveCount,
                                             memory::Allocator& allocator)
{
    if (set == nullptr)
        return nullptr;
    AnimationSetMemory* result = allocator.Construct<AnimationSetMemory>(4);
    result->m_ClipCount = set->m_ClipCount;
    result->m_ClipMemory = allocator.ConstructArray<ClipReadState*>(set->m_ClipCount, 4);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        const AnimationSetClip& entry = set->m_ClipArray[i];
        const Clip* clip = entry.m_Clip != nullptr ? entry.m_Clip->m_Clip.Get() : nullptr;
        // A skipped entry still keeps its index, so entry i here matches clip entry i of the set.
        if (clip == nullptr)
            continue;
        const uint32_t count = GetAnimationSetClipCurveCount(entry, useNeededCurveCount);
        result->m_ClipMemory[i] = NewClipReadState(*clip, count, allocator);
        largest = std::max(largest, count);
    }
    // Made after the loop, once the maximum is known, and also when no entry has a clip (0
    // values).
    result->m_ClipOutput = NewClipValueBuffer(largest, allocator);
    return result;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
        DeleteClipReadState(memory->m_ClipMemory[i], allocator);
    allocator.Deallocate(memory->m_ClipMemory);
    DeleteClipValueBuffer(memory->m_ClipOutput, allocator);
    allocator.Deallocate(memory);
}
} // namespace tarvok::animation
