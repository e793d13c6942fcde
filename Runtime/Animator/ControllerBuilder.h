#pragma once
// Builds controller constants from plain descriptions: parameters, state machines whose states
// play clips or 1D/2D blend trees per motion set, transitions with conditions, and layers. The
// tests and the data builder share it; the constant is made piece by piece through the given
// allocator, and DestroyBuiltController frees every piece again (with an allocator that gives
// memory back; a chained allocator frees it all at its Reset).
//
// Names become ids by CRC-32 (states: name id and path id "<machine name>.<state name>";
// parameters: their m_ID). The 2D blend data is precomputed here as the evaluation expects it:
// magnitudes, the pair vectors and pair scalars of the gradient bands, and a neighbour list per
// child holding every other child.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animator/BlendTreeConstant.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Core/Vector2f.h"

namespace tarvok::builder
{
struct ParameterDesc
{
    std::string name;
    uint32_t type = kFloatType; // kFloatType, kIntType, kBoolType or kTriggerType
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

struct BlendChildDesc
{
    uint32_t clipID = 0;
    float threshold = 0.0f; // 1D
    Vector2f position;      // 2D
    float duration = 1.0f;
    bool mirror = false;
};

// What a state plays in one motion set: one clip (a one-leaf tree), or a blend node over leaf
// children, or nothing.
struct MotionDesc
{
    enum Kind
    {
        kNone,
        kClip,
        kBlend1D,
        kBlend2D,
    };
    Kind kind = kClip;
    uint32_t clipID = 0;
    float duration = 1.0f;
    uint32_t blendType = kBlendTree1D; // for kBlend2D: 1, 2 or 3
    std::string parameter;             // first axis
    std::string parameterY;            // second axis (2D)
    std::vector<BlendChildDesc> children;

    static MotionDesc Clip(uint32_t clipID);
    static MotionDesc Blend1D(const std::string& parameter, std::vector<BlendChildDesc> children);
    static MotionDesc Blend2D(uint32_t blendType, const std::string& parameterX, const std::string& parameterY,
                              std::vector<BlendChildDesc> children);
};

struct ConditionDesc
{
    uint32_t mode = kConditionModeIf;
    std::string parameter;
    float threshold = 0.0f;
    float exitTime = 0.0f;
};

struct TransitionDesc
{
    uint32_t destination = 0;
    uint32_t id = 0;
    uint32_t userID = 0;
    float duration = 0.0f;
    float offset = 0.0f;
    bool atomic = true;
    bool canTransitionToSelf = false;
    std::vector<ConditionDesc> conditions;
};

struct StateDesc
{
    std::string name;
    std::vector<MotionDesc> motions; // one per motion set of the machine
    std::vector<TransitionDesc> transitions;
    float speed = 1.0f;
    float cycleOffset = 0.0f;
    bool ikOnFeet = true;
    bool loop = false;
    bool mirror = false;
    std::string tag;
};

struct StateMachineDesc
{
    std::string name = "Base";
    std::vector<StateDesc> states;
    std::vector<TransitionDesc> anyStateTransitions;
    uint32_t defaultState = 0;
    uint32_t motionSetCount = 1;
};

struct LayerDesc
{
    uint32_t stateMachineIndex = 0;
    uint32_t motionSetIndex = 0;
    uint32_t blendingMode = kLayerBlendingOverride;
    float defaultWeight = 1.0f;
    bool fullBody = true;
    bool ikPass = true;
    bool syncedLayerAffectsTiming = false;
    std::vector<std::string> maskedPaths; // a skeleton mask of these paths (weight 1) when not empty
};

struct ControllerDesc
{
    std::vector<ParameterDesc> parameters;
    std::vector<StateMachineDesc> stateMachines;
    std::vector<LayerDesc> layers;
};

// The id of a name (CRC-32 of its bytes).
uint32_t NameID(const std::string& name);

// A tree for the motion (null for kNone). Parameters are named by NameID.
BlendTreeConstant* BuildBlendTree(const MotionDesc& motion, memory::Allocator& allocator);
// The precomputed 2D data of children at positions for a 2D kind.
Blend2dDataConstant* BuildBlend2dData(uint32_t blendType, const std::vector<Vector2f>& positions,
                                      memory::Allocator& allocator);
StateMachineConstant* BuildStateMachine(const StateMachineDesc& desc, memory::Allocator& allocator);
ControllerConstant* BuildController(const ControllerDesc& desc, memory::Allocator& allocator);
// Frees everything BuildController made: state machines, layers with their masks, the parameter
// records and the constant.
void DestroyBuiltController(ControllerConstant* constant, memory::Allocator& allocator);

// layerCount layers, each with its own state machine of statesPerLayer states; state s of layer l
// ("L<l>S<s>") plays a 1D blend of leavesPerState clips (ids 1000·l + 10·s + c) over the float
// parameter "Speed" (a plain clip when leavesPerState is 1), and has a transition to the next
// state when "Go" is true. Parameters: "Speed" (float), "Go" (bool), "Mode" (int).
ControllerDesc MakeLayeredControllerDesc(uint32_t layerCount, uint32_t statesPerLayer, uint32_t leavesPerState);
} // namespace tarvok::builder
