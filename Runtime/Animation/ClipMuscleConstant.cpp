/*
 * Creates, fills and frees the muscle-clip constant through the caller's allocator, which must be
 * the same one for every call on a constant.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"

namespace tarvok::animation
{
ClipMuscleConstant::ClipMuscleConstant()
{
    for (int32_t& index : m_IndexArray)
        index = -1;
}

ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, memory::Allocator& allocator)
{
    ClipMuscleConstant* constant = allocator.Construct<ClipMuscleConstant>(16);
    // When the allocation fails the clip is left alone and stays with the caller.
    if (constant != nullptr)
        constant->m_Clip.Set(clip);
    return constant;
}

void DestroyClipMuscleConstant(ClipMuscleConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // What the constant points to goes first, while its pointers can still be read.
    allocator.Deallocate(constant->m_ValueArrayDelta.Get());
    DestroyClip(constant->m_Clip.Get(), allocator);
    constant->~ClipMuscleConstant();
    allocator.Deallocate(constant);
}

bool AllocateValueArrayDelta(ClipMuscleConstant& constant, uint32_t count, memory::Allocator& allocator)
{
    ValueDelta* deltas = allocator.ConstructArray<ValueDelta>(count, 4);
    constant.m_ValueArrayDelta.Set(deltas);
    // A failed allocation leaves null with count 0, so the two agree.
    constant.m_ValueArrayDeltaCount = deltas != nullptr ? count : 0;
    return count == 0 || deltas != nullptr;
}
} // namespace tarvok::animation
