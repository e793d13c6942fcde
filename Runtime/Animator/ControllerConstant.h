#pragma once
// The controller constant: the read-only blob an animator's controller evaluation works from. It
// links its layers (each playing one motion set of one state machine), its state machines, the
// description of its parameters and their default values.
//
// Built here from parts at run time (the one-clip controller of an animator, the tests, the data
// builder); assets read it whole from their stored form. Creation links the given parts, it does
// not copy them: they must outlive the constant, and DestroyControllerConstant frees only what
// creation allocated (the two link arrays and the constant). Creation also numbers the leaves of
// every state (LeafInfoConstant::m_IndexOffset): one counter over the layers in order, so each
// layer's leaves follow those of the layers before it in the controller's flat leaf list.
//
// Creation validates nothing: a layer's state-machine index must name one of the state machines
// and its motion-set index one of that machine's motion sets (a layer that breaks either is
// skipped by the leaf numbering, after an error). Reading a stored constant does check them
// (ValidateControllerConstant): the evaluation follows them without checks.
//
// Stored form: "ControllerConstant" with m_LayerArray and m_StateMachineArray (vectors of
// links), m_Values ("ValueArrayConstant") and m_DefaultValues ("ValueArray": m_BoolValues, align,
// then the integer, float, position, rotation and scale values); a missing layer is read into a
// new layer with the defaults of CreateLayerConstant.

#include <cstdint>

#include "Runtime/Animator/ConstantRecordTransfer.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

// The stored form of a value array: the booleans (then align), integers, floats, positions,
// rotations and scales, each a vector.
template <>
struct SerializeTraits<tarvok::ValueArray>
{
    static const char* GetTypeString() { return "ValueArray"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 6 * 4;

    template <class TransferFunction>
    static void Transfer(tarvok::ValueArray& data, TransferFunction& transfer)
    {
        tarvok::TransferConstantArray(transfer, data.m_BoolCount, data.m_BoolValues, "m_BoolValues");
        transfer.Align();
        tarvok::TransferConstantArray(transfer, data.m_IntCount, data.m_IntValues, "m_IntValues");
        tarvok::TransferConstantArray(transfer, data.m_FloatCount, data.m_FloatValues, "m_FloatValues");
        tarvok::TransferConstantArray(transfer, data.m_PositionCount, data.m_PositionValues, "m_PositionValues");
        tarvok::TransferConstantArray(transfer, data.m_QuaternionCount, data.m_QuaternionValues, "m_QuaternionValues");
        tarvok::TransferConstantArray(transfer, data.m_ScaleCount, data.m_ScaleValues, "m_ScaleValues");
    }
};

namespace tarvok
{
// 64 bits over the parts of the human pose a layer touches: word0 bits 0 to 31, word1 bits 32 to 63.
struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;

    bool Test(uint32_t bit) const { return bit < 32 ? (word0 >> bit) & 1u : bit < 64 && ((word1 >> (bit - 32)) & 1u); }
    void Set(uint32_t bit, bool on = true)
    {
        uint32_t& word = bit < 32 ? word0 : word1;
        const uint32_t flag = 1u << (bit & 31u);
        word = on ? (word | flag) : (word & ~flag);
    }
    bool operator==(const HumanPoseMask& other) const { return word0 == other.word0 && word1 == other.word1; }

    static const char* GetTypeString() { return "HumanPoseMask"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
    }
};

// The full body: bits 0 to 58 set, 59 to 63 clear.
void InitFullBodyMask(HumanPoseMask& mask);

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0; // the path hash of a transform
    float m_Weight = 0.0f;

    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

// Per-transform weights of a generic layer.
struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;

    static const char* GetTypeString() { return "SkeletonMask"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_Count, m_Data, "m_Data");
    }
};

enum LayerBlendingMode : uint32_t
{
    kLayerBlendingOverride = 0,
    kLayerBlendingAdditive = 1,
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    uint32_t m_LayerBlendingMode = kLayerBlendingOverride;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        TransferConstantLink(transfer, m_SkeletonMask, "m_SkeletonMask");
        transfer.Transfer(m_Binding, "m_Binding");
        int32_t& blendingMode = reinterpret_cast<int32_t&>(m_LayerBlendingMode);
        transfer.Transfer(blendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    const LayerConstant* GetLayer(uint32_t index) const
    {
        return index < m_LayerCount ? m_LayerArray[index].Get() : nullptr;
    }
    const StateMachineConstant* GetStateMachine(uint32_t index) const
    {
        return index < m_StateMachineCount ? m_StateMachineArray[index].Get() : nullptr;
    }

    static const char* GetTypeString() { return "ControllerConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The layers a stored constant cannot play: a state-machine index that names no state machine,
// a motion-set index past the motion sets of a machine that has states. Each is reported and removed from the layer
// array (the others keep their order); false when any was.
bool ValidateControllerConstant(ControllerConstant& constant);

template <class TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer)
{
    TransferConstantArray(transfer, m_LayerCount, m_LayerArray, "m_LayerArray");
    TransferConstantArray(transfer, m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray");
    TransferConstantLink(transfer, m_Values, "m_Values");
    TransferConstantLink(transfer, m_DefaultValues, "m_DefaultValues");
    if constexpr (TransferFunction::IsReading())
        ValidateControllerConstant(*this);
}

// A layer with the defaults of a new one (empty body mask, no skeleton mask, override blending,
// IK pass on, synced timing off) and the two indices. m_Binding and m_DefaultWeight are the
// caller's to set.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, memory::Allocator& allocator);
// Frees the layer only (its skeleton mask is linked, not owned: DestroySkeletonMask frees it).
void DestroyLayerConstant(LayerConstant* layer, memory::Allocator& allocator);

// count elements (path hash, weight) copied from the arrays (null gives an empty mask).
SkeletonMask* CreateSkeletonMask(const uint32_t* pathHashes, const float* weights, uint32_t count,
                                 memory::Allocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator);

// Links the parts (null entries stay null), then numbers the leaves (ComputeLeafIndexOffsets).
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
                                             ValueArrayConstant* values, ValueArray* defaultValues,
                                             memory::Allocator& allocator);
// Frees the two link arrays and the constant; the linked parts are the caller's.
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator);

// The leaf numbering of CreateControllerConstant: for each layer in order, its state machine's
// states in order get, in the layer's motion set, the running count of leaves so far as
// m_IndexOffset, which then grows by that motion set's leaf count. A state machine shared by two
// layers with one motion set keeps the later layer's offsets. Returns the total leaf count.
uint32_t ComputeLeafIndexOffsets(ControllerConstant& constant);

// Files of older versions named the layer fields "m_HumanLayerCount" and "m_HumanLayerArray";
// registers that renaming with the serialization's renamed-field registry (run once with the
// animator classes' set-up).
void RegisterControllerConstantRenames();
} // namespace tarvok
