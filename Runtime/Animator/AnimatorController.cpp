/*
 * The controller asset: it stores the constant with the layers and state machines, a table from
 * ids to strings and the clip list, and builds the clip bindings from them. Loading takes two
 * steps: Transfer fills the stored parts and pads the clip list to what the layers play, then
 * AwakeAfterLoad builds the bindings. SetAsset instead puts in a finished constant. Bindings are
 * carved from the controller's chained allocator, as is a constant that is read, so they are
 * dropped by clearing pointers; users are told by message when existing bindings go.
 */
#include "Runtime/Animator/AnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

using tarvok::ControllerConstant;

namespace
{
// How many bytes of memory one stream byte of a controller constant can stand for at most: links
// take no stream bytes of their own and empty arrays 4, against 8 to 16 and 12 in memory.
constexpr size_t kControllerMemoryPerStreamByte = 4;

// The bytes a chained allocator has handed out: whole blocks before the current one, then the
// used part of the current one.
size_t ControllerAllocatorUsedBytes(const tarvok::memory::ChainedAllocator& allocator)
{
    size_t used = 0;
    for (const auto* block = allocator.HeadBlock(); block != nullptr; block = block->next)
    {
        if (block == allocator.CurrentBlock())
        {
            // With a full first block of 4096 bytes and 100 bytes used in the current one, the
            // result is 4196. The loop stops here, so blocks after the current one don't count.
            used += static_cast<size_t>(allocator.Position() - block->dataStart);
            break;
        }
        used += block->capacity;
    }
    return used;
}

void OnControllerClipModified(Object* receiver, int, MessageData&)
{
    // Passes a clip's change on to the controller's own users, under the message kind they know
    // for a changed controller.
    static_cast<AnimatorController*>(receiver)->SendMessageToUsers(kDidModifyAnimatorController);
}
} // namespace

AnimatorController::AnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(kAllocatorBlockSize)
{
}

AnimatorController::~AnimatorController()
{
    // Users drop what they built on the constant and the bindings before their memory goes.
    SendMessageToUsers(kDidModifyAnimatorController);
    m_TOS.clear();
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_Allocator.Reset();
    // Swapping with a temporary gives the list's buffer back at once, where clear() would keep its
    // capacity.
    AnimationClipVector().swap(m_AnimationClips);
}

ControllerConstant& AnimatorController::EnsureConstant()
{
    // Transfer needs an object to work on in both directions: reading fills this one, and writing
    // without a constant stores an empty one. An existing constant is reused.
    if (m_Controller == nullptr)
        m_Controller = m_Allocator.Construct<ControllerConstant>(4);
    return *m_Controller;
}

void AnimatorController::SetAsset(ControllerConstant* constant, const AnimationClipVector& clips)
{
    m_Controller = constant;
    m_AnimationClips = clips;
    // Measures all that m_Allocator has handed out, so the figure describes the constant only when
    // it was carved from there. Transfer stores this size, and a later load reserves by it.
    m_ControllerSize = constant != nullptr ? static_cast<uint32_t>(ControllerAllocatorUsedBytes(m_Allocator)) : 0;
    if (m_AnimationSetBindings != nullptr)
    {
        // Cleared before the message, so a user that asks again during it can't pick up the old
        // bindings. The null also lets the next AwakeAfterLoad build new ones, as it returns early
        // otherwise.
        m_AnimationSetBindings = nullptr;
        SendMessageToUsers(kDidModifyAnimatorController);
    }
}

template <class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Only the clip list holds object references.
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        return;
    }
    // The size precedes the constant in the stream, so that reading can reserve memory before the
    // first record is carved.
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        // Building a type tree needs only the layout, so a local sample serves when there is no
        // constant, and nothing is carved from the allocator.
        ControllerConstant sample;
        transfer.Transfer(m_Controller != nullptr ? *m_Controller : sample, "m_Controller");
    }
    else
    {
        if constexpr (TransferFunction::IsReading())
        {
            // The stored size is used only when the rest of the stream could account for it. With
            // 1000 bytes left, at most 4000 plus one block is reserved; a larger figure is passed
            // over and the allocator grows as records are carved.
            const size_t bytesLeft = transfer.GetCachedReader().GetBytesLeftInRange();
            if (m_Controller == nullptr &&
                m_ControllerSize <= bytesLeft * kControllerMemoryPerStreamByte + kAllocatorBlockSize)
                m_Allocator.Reserve(m_ControllerSize);
        }
        // The constant's records and arrays are carved from the controller's own allocator.
        tarvok::TransferAllocatorScope scope(transfer, m_Allocator);
        transfer.Transfer(EnsureConstant(), "m_Controller");
    }
    // Drops the entries of an earlier load, so that no old id stays behind.
    if constexpr (TransferFunction::IsReading())
        m_TOS.clear();
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Align();
    // Must come last, since it compares the constant with the clip list and both have to be read
    // by then.
    if constexpr (TransferFunction::IsReading())
        CheckLeavesAgainstClips();
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

template void AnimatorController::Transfer(BinaryWriteTransfer&);
// The template's body lives in this file, so each transfer kind used elsewhere has to be
// instantiated here or it won't link.
template void AnimatorController::Transfer(BinaryReadTransfer&);
template void AnimatorController::Transfer(PPtrRemapTransfer&);
template void AnimatorController::Transfer(TypeTreeBuildTransfer&);

void AnimatorController::CheckLeavesAgainstClips()
{
    if (m_Controller == nullptr)
        return;
    // Stored offsets are not trusted: the numbering follows from the layers that were kept.
    const uint32_t leafCount = tarvok::ComputeLeafIndexOffsets(*m_Controller);
    // If the layers play 5 clips and the list holds 3, two empty entries are added, so every leaf
    // number has a place in the list. A longer list is left as it is.
    if (leafCount > m_AnimationClips.size())
    {
        ORVEL_ERROR("AnimatorController \"%s\": its layers play %u clips but it lists %u; the missing ones play "
                    "nothing.",
                    GetName(), leafCount, static_cast<unsigned>(m_AnimationClips.size()));
        m_AnimationClips.resize(leafCount);
    }
}

void AnimatorController::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A repeated awake keeps the bindings it has, and without a constant there is nothing to bind.
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    UpdateClipDependencies();
    // A local copy, so the pointer passed below stays valid throughout the call.
    const AnimationClipVector clips = GetAnimationClips();
    // Carved from the same allocator as a loaded constant, so the destructor's Reset releases both
    // together.
    m_AnimationSetBindings = tarvok::animation::CreateAnimationSetBindings(
        m_Controller, clips.data(), static_cast<uint32_t>(clips.size()), m_Allocator);
}

std::string AnimatorController::StringFromID(uint32_t id) const
{
    // Uses find because operator[] would insert the missing id; an unknown id gives an empty
    // string.
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : std::string();
}

uint32_t AnimatorController::GetLayerCount() const
{
    return m_Controller != nullptr ? m_Controller->m_LayerCount : 0;
}

uint32_t AnimatorController::GetStateCount() const
{
    if (m_Controller == nullptr)
        return 0;
    uint32_t states = 0;
    // Counts by state machine, not by layer: machines with 3 and 4 states give 7, and an empty
    // slot adds nothing.
    for (uint32_t i = 0; i < m_Controller->m_StateMachineCount; ++i)
        if (const tarvok::StateMachineConstant* machine = m_Controller->GetStateMachine(i))
            states += machine->m_StateConstantCount;
    return states;
}

uint32_t AnimatorController::GetParameterCount() const
{
    return m_Controller != nullptr && !m_Controller->m_Values.IsNull() ? m_Controller->m_Values->m_Count : 0;
}

std::string DescribeAnimatorController(const AnimatorController& controller)
{
    // Only 1 takes the singular, as in "1 layer, 3 states, 0 parameters, 2 clips".
    const auto plural = [](uint32_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    const uint32_t clips = static_cast<uint32_t>(controller.GetAnimationClips().size());
    return plural(controller.GetLayerCount(), "layer", "layers") + ", " +
           plural(controller.GetStateCount(), "state", "states") + ", " +
           plural(controller.GetParameterCount(), "parameter", "parameters") + ", " +
           plural(clips, "clip", "clips");
}

void AnimatorController::RegisterClass()
{
    // The base class has to be known before this one is registered under its id; the test keeps it
    // from being registered twice.
    if (Object::ClassIDToClassRecord(RuntimeAnimatorController::kClassID) == nullptr)
        RuntimeAnimatorController::RegisterClass();
    Object::RegisterClassInfo(kClassID, RuntimeAnimatorController::kClassID, kClassName, sizeof(AnimatorController),
                              &ProduceObjectOfClass<AnimatorController>, false);
}

void AnimatorController::InitializeClass()
{
    // A clip the controller plays changed: its users rebuild what they built on it.
    RegisterMessageHandler(kClassID, kDidModifyMotion, &OnControllerClipModified, 0);
    // Without a registry there is nowhere to put the renames, so the step is passed over.
    if (NameConversionRegistryExists())
        tarvok::RegisterControllerConstantRenames();
}

void AnimatorController::RegisterClassID()
{
    // Only hands the two functions over; neither is called here.
    RegisterClassCallbacks(kClassID, &AnimatorController::RegisterClass, &AnimatorController::InitializeClass, nullptr,
                           nullptr);
}
