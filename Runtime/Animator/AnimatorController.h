#pragma once
// AnimatorController (class id 91, base RuntimeAnimatorController, concrete): the controller an
// animator plays. It owns
//   - the controller constant (ControllerConstant.h: layers, state machines, parameters), carved
//     from the controller's own chained allocator (blocks of 4096 bytes) and freed whole by its
//     Reset when the controller goes;
//   - m_AnimationClips: the clips the constant plays, one per leaf of the controller's flat leaf
//     list (the animation set's clip entries follow this order);
//   - the animation-set bindings (AnimationSetBindings.h), built once from the constant and the
//     clips after load, in the same allocator;
//   - m_TOS, the table of strings: each hash used in the constant with the text it was made from.
//
// Stored form ("AnimatorController", version 2): m_Name, m_ControllerSize (unsigned int: the bytes
// the constant takes in memory, reserved as one block before a first read), m_Controller
// ("ControllerConstant"), m_TOS (map of unsigned int to string, ascending keys; a repeated stored
// key keeps its first string), m_AnimationClips (vector of PPtr<AnimationClip>), then align. A
// missing constant or link is made with its defaults before it is written or read.
//
// Damaged stored data is read safely: a layer that names a state machine or motion set the
// constant lacks is dropped (ValidateControllerConstant), the leaf numbering is redone from the
// layers after a read, and when the layers play more leaves than m_AnimationClips lists, the list
// is padded with missing clips (which play nothing) after an error, so the evaluation never looks
// past it. A stored m_ControllerSize is only a hint: a size the rest of the stream could never
// fill is not reserved.
//
// A changed clip ("OnDidModifyMotion") and the controller's destruction send
// "OnDidModifyAnimatorController" to its users; they drop what they built on it.
//
// Main thread only, but for the read pass, which may run on the loading thread before the
// controller is visible to anyone else.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

class AnimatorController : public RuntimeAnimatorController
{
public:
    DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)

    static constexpr size_t kAllocatorBlockSize = 4096;
    using TOSMap = std::map<uint32_t, std::string>;

    AnimatorController(MemoryLabel label, ObjectCreationMode mode);
    ~AnimatorController() override;

    DECLARE_OBJECT_SERIALIZE()
    // Builds the animation-set bindings once: when there is a constant and none are built yet, it
    // links the clips (UpdateClipDependencies) and lays out their values. Users are not told.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Registers the "OnDidModifyMotion" handler and the constant's renamed fields.
    static void InitializeClass();

    tarvok::ControllerConstant* GetAsset() override { return m_Controller; }
    tarvok::animation::AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    AnimationClipVector GetAnimationClips() const override { return m_AnimationClips; }
    const AnimationClipVector* GetAnimationClipsInPlace() const override { return &m_AnimationClips; }
    std::string StringFromID(uint32_t id) const override;
    AnimationClipVector GetDependentClips() const override { return m_AnimationClips; }

    // The allocator that owns the constant: builders carve a new constant from it, then set it.
    tarvok::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    // Takes a constant carved from GetAllocator() with the clips it plays; m_ControllerSize
    // becomes the bytes the allocator holds. Bindings built before are dropped (their memory stays
    // with the allocator until it is reset) and the users are told; the next AwakeAfterLoad
    // builds new ones.
    void SetAsset(tarvok::ControllerConstant* constant, const AnimationClipVector& clips);
    uint32_t GetControllerSize() const { return m_ControllerSize; }

    const TOSMap& GetTOS() const { return m_TOS; }
    void SetTOS(const TOSMap& tos) { m_TOS = tos; }

    // Counts for reports: layers, states over all state machines, parameters.
    uint32_t GetLayerCount() const;
    uint32_t GetStateCount() const;
    uint32_t GetParameterCount() const;

private:
    // The constant exists (a new one with all counts 0 and all links null when there was none).
    tarvok::ControllerConstant& EnsureConstant();
    // After a read: the leaf numbering from the layers, and a clip list that covers every leaf.
    void CheckLeavesAgainstClips();

    AnimationClipVector m_AnimationClips;
    tarvok::memory::ChainedAllocator m_Allocator;
    tarvok::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    tarvok::animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    TOSMap m_TOS;
};

// "1 layer, 3 states, 1 parameter, 3 clips" (counts 0 when the controller has no constant).
std::string DescribeAnimatorController(const AnimatorController& controller);
