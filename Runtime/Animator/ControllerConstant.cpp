/*
 * Makes and frees the pieces of a controller constant, numbers the leaves of its states and drops
 * layers that cannot be played. Layers and masks are made first, then CreateControllerConstant
 * links them with the state machines and runs the leaf numbering over the result. A constant read
 * from its stored form goes through ValidateControllerConstant instead, which shortens the layer
 * array but leaves the leaf offsets as they were read. Layers name their state machine by index,
 * so the order of the state machine array must not change once layers refer to it.
 */
#include "Runtime/Animator/ControllerConstant.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace tarvok
{
namespace
{
// Each link is assigned in its final slot, because an OffsetPtr is aimed from where it lies; a raw
// byte copy of links would point elsewhere. Null records with a non-zero count still give an array
// of count links, left as constructed.
template <class T>
OffsetPtr<T>* MakeControllerLinks(T* const* records, uint32_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    OffsetPtr<T>* links = allocator.ConstructArray<OffsetPtr<T>>(count, 4);
    if (links != nullptr && records != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            links[i] = records[i];
    }
    return links;
}
} // namespace

void InitFullBodyMask(HumanPoseMask& mask)
{
    mask.word0 = 0xFFFFFFFFu;
    // 27 low bits set (0x07FFFFFF), which with the 32 of word0 makes 59 bits.
    mask.word1 = (1u << 27) - 1u; // bits 32 to 58
}

LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, memory::Allocator& allocator)
{
    LayerConstant* layer = allocator.Construct<LayerConstant>(4);
    if (layer != nullptr)
    {
        layer->m_StateMachineIndex = stateMachineIndex;
        layer->m_StateMachineMotionSetIndex = motionSetIndex;
    }
    return layer;
}

void DestroyLayerConstant(LayerConstant* layer, memory::Allocator& allocator)
{
    allocator.Deallocate(layer);
}

SkeletonMask* CreateSkeletonMask(const uint32_t* pathHashes, const float* weights, uint32_t count,
                                 memory::Allocator& allocator)
{
    SkeletonMask* mask = allocator.Construct<SkeletonMask>(4);
    // Null comes back only when the mask itself could not be allocated; missing input gives a mask
    // with count 0.
    if (mask == nullptr || pathHashes == nullptr || weights == nullptr || count == 0)
        return mask;
    SkeletonMaskElement* elements = allocator.ConstructArray<SkeletonMaskElement>(count, 4);
    if (elements == nullptr)
        return mask;
    for (uint32_t i = 0; i < count; ++i)
    {
        elements[i].m_PathHash = pathHashes[i];
        elements[i].m_Weight = weights[i];
    }
    // Data and count are set together at the end, so a failed element allocation leaves the count
    // at 0.
    mask->m_Data = elements;
    mask->m_Count = count;
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    // The elements are reached through the mask, so they go first.
    allocator.Deallocate(mask->m_Data.Get());
    allocator.Deallocate(mask);
}

ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
                                             ValueArrayConstant* values, ValueArray* defaultValues,
                                             memory::Allocator& allocator)
{
    ControllerConstant* constant = allocator.Construct<ControllerConstant>(4);
    if (constant == nullptr)
        return nullptr;
    constant->m_LayerArray = MakeControllerLinks(layers, layerCount, allocator);
    // The count follows the array: if its allocation failed the count is 0, and loops bounded by
    // it never index a null array.
    constant->m_LayerCount = constant->m_LayerArray.IsNull() ? 0 : layerCount;
    constant->m_StateMachineArray = MakeControllerLinks(stateMachines, stateMachineCount, allocator);
    constant->m_StateMachineCount = constant->m_StateMachineArray.IsNull() ? 0 : stateMachineCount;
    constant->m_Values = values;
    constant->m_DefaultValues = defaultValues;
    // Needs both arrays and counts in place, since it finds each machine through them. It writes
    // into the caller's state machines.
    ComputeLeafIndexOffsets(*constant);
    return constant;
}

void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    allocator.Deallocate(constant->m_StateMachineArray.Get());
    allocator.Deallocate(constant->m_LayerArray.Get());
    allocator.Deallocate(constant);
}

uint32_t ComputeLeafIndexOffsets(ControllerConstant& constant)
{
    uint32_t offset = 0;
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant* layer = constant.GetLayer(l);
        if (layer == nullptr)
            continue;
        // Read from the array directly because GetStateMachine returns a const pointer and the
        // offsets are written below.
        StateMachineConstant* stateMachine =
            layer->m_StateMachineIndex < constant.m_StateMachineCount
                ? constant.m_StateMachineArray[layer->m_StateMachineIndex].Get()
                : nullptr;
        if (stateMachine == nullptr)
        {
            ORVEL_ERROR("Controller layer %u plays state machine %u of %u; its leaves are not numbered.", l,
                        layer->m_StateMachineIndex, constant.m_StateMachineCount);
            continue;
        }
        const uint32_t motionSet = layer->m_StateMachineMotionSetIndex;
        for (uint32_t s = 0; s < stateMachine->m_StateConstantCount; ++s)
        {
            StateConstant* state = stateMachine->m_StateConstantArray[s].Get();
            if (state == nullptr)
                continue;
            if (motionSet >= state->m_LeafInfoCount || state->m_LeafInfoArray.IsNull())
            {
                ORVEL_ERROR("Controller layer %u plays motion set %u, but state %u of its state machine has %u motion "
                            "sets; that state's leaves are not numbered.",
                            l, motionSet, s, state->m_LeafInfoCount);
                // The counter does not move, so the next numbered state takes the offset this one
                // would have had.
                continue;
            }
            LeafInfoConstant& leafInfo = state->m_LeafInfoArray[motionSet];
            // With states of 2 and 3 leaves in layer 0 and one of 4 in layer 1, the offsets are 0,
            // 2 and 5, and 9 is returned.
            leafInfo.m_IndexOffset = offset;
            offset += leafInfo.m_Count;
        }
    }
    return offset;
}

// Compacts the layer array in place: if the second of three layers fails, the third moves to slot
// 1, the count becomes 2 and the result is false. With no layer array the count is forced to 0 and
// the result is true.
bool ValidateControllerConstant(ControllerConstant& constant)
{
    OffsetPtr<LayerConstant>* layers = constant.m_LayerArray.Get();
    if (layers == nullptr)
    {
        constant.m_LayerCount = 0;
        return true;
    }
    uint32_t kept = 0;
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        LayerConstant* layer = layers[l].Get();
        const StateMachineConstant* machine = layer != nullptr ? constant.GetStateMachine(layer->m_StateMachineIndex) : nullptr;
        // Also catches a null layer, so the code below can use layer freely.
        if (machine == nullptr)
        {
            ORVEL_ERROR("Controller layer %u plays state machine %u, which the controller (%u state machines) does not "
                        "have; the layer is removed.",
                        l, layer != nullptr ? layer->m_StateMachineIndex : 0u, constant.m_StateMachineCount);
            continue;
        }
        // A machine without states plays nothing whatever motion set is asked of it.
        if (machine->m_StateConstantCount != 0 && layer->m_StateMachineMotionSetIndex >= machine->m_MotionSetCount)
        {
            ORVEL_ERROR("Controller layer %u plays motion set %u of a state machine with %u motion sets; the layer is "
                        "removed.",
                        l, layer->m_StateMachineMotionSetIndex, machine->m_MotionSetCount);
            continue;
        }
        // Assigning through the link re-aims it from its new slot.
        layers[kept++] = layer;
    }
    // Compared before the count is overwritten, or a removal would go unnoticed.
    const bool valid = kept == constant.m_LayerCount;
    constant.m_LayerCount = kept;
    return valid;
}

void RegisterControllerConstantRenames()
{
    // The current field name must match the one ControllerConstant::Transfer uses, as with
    // m_LayerArray.
    RegisterFieldNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}
} // namespace tarvok
