#pragma once
// An animator's read state of each clip of its controller's animation set (the cursors of the
// streamed curves, kept from frame to frame) and one value buffer large enough for any of them.
// Built when the animator sets up its runtime set, after the set's bindings exist, and destroyed
// with it.

#include <cstdint>

#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"

namespace tarvok::animation
{
struct AnimationSetMemory
{
    uint32_t m_ClipCount = 0;
    ClipReadState** m_ClipMemory = nullptr; // entry i serves clip entry i; null without a clip constant
    ClipValueBuffer* m_ClipOutput = nullptr; // as many floats as the largest read state
};

// The number of values a clip entry's read state is made for: with useNeededCurveCount 1 the
// entry's needed curve count, but never fewer than the clip's streamed and dense curves (a whole
// clip read writes all of those, and a smaller buffer would leave the clip unsampled); otherwise
// every curve of the clip. 0 for an entry without a clip constant.
uint32_t GetAnimationSetClipCurveCount(const AnimationSetClip& entry, int useNeededCurveCount);

// A read state per clip entry and one shared buffer (records aligned to 4). Null when set is null.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet* set, int useNeededCurveCount,
                                             memory::Allocator& allocator);
// Every read state, the array, the buffer, then the record; null does nothing.
void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator);
} // namespace tarvok::animation
