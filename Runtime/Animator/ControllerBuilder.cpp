/*
 * Turns plain description structs into the linked constant records of a controller, all made
 * through one allocator that the caller passes down. Building runs from the leaves up: conditions
 * before their transition, blend nodes before their tree, trees and transitions before their
 * state, states before their machine, and machines and layers before the controller. Names become
 * CRC32 hashes on the way, while states, machines and child nodes are referred to by position, so
 * the order of the description vectors is kept throughout. The teardown function walks a finished
 * controller, and a generator makes regular layered descriptions of a chosen size.
 */
#include "Runtime/Animator/ControllerBuilder.h"

#include <cmath>
#include <utility>

#include "Runtime/Animator/Foundation/NamedConstantIDs.h"

namespace tarvok::builder
{
namespace
{
float BuilderLength(const Vector2f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The signed angle that turns the direction of a onto the direction of b (0 when either is the
// origin), as the freeform directional evaluation measures it.
float BuilderSignedAngle(const Vector2f& a, const Vector2f& b)
{
    // The sign follows the cross product: from (1, 0) to (0, 1) it is +1 and the angle is +π/2,
    // and with the arguments swapped it is −π/2. Exactly opposite directions have a cross product
    // of 0 and give +π in either order.
    const float la = BuilderLength(a);
    const float lb = BuilderLength(b);
    if (la == 0.0f || lb == 0.0f)
        return 0.0f;
    float c = (a.x * b.x + a.y * b.y) / (la * lb);
    // Rounding can leave the cosine of two parallel vectors slightly outside [−1, 1], where acos
    // returns NaN; the clamp keeps that out of the pair tables.
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    const float angle = std::acos(c);
    return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}

TransitionConstant* BuildTransition(const TransitionDesc& desc, memory::Allocator& allocator)
{
    std::vector<ConditionConstant*> conditions;
    for (const ConditionDesc& c : desc.conditions)
        conditions.push_back(CreateConditionConstant(c.mode, NameID(c.parameter), c.threshold, c.exitTime, allocator));
    TransitionConstant* transition = CreateTransitionConstant(conditions.data(), static_cast<uint32_t>(conditions.size()),
                                                              desc.destination, desc.id, allocator);
    // The creation call takes only the conditions, the destination and the ID, so the remaining
    // settings are written into the finished record.
    transition->m_UserID = desc.userID;
    transition->m_TransitionDuration = desc.duration;
    transition->m_TransitionOffset = desc.offset;
    transition->m_Atomic = desc.atomic;
    transition->m_CanTransitionToSelf = desc.canTransitionToSelf;
    return transition;
}

std::vector<TransitionConstant*> BuildTransitions(const std::vector<TransitionDesc>& descs, memory::Allocator& allocator)
{
    std::vector<TransitionConstant*> transitions;
    for (const TransitionDesc& t : descs)
        transitions.push_back(BuildTransition(t, allocator));
    return transitions;
}
} // namespace

// The one place where names become IDs: parameters, states, tags and mask paths all pass through
// here. A blend tree or condition finds its parameter only because both sides hash the same text,
// so spelling and case must match exactly.
uint32_t NameID(const std::string& name)
{
    return CRC32(name);
}

MotionDesc MotionDesc::Clip(uint32_t clipID)
{
    MotionDesc motion;
    motion.kind = kClip;
    motion.clipID = clipID;
    return motion;
}

MotionDesc MotionDesc::Blend1D(const std::string& parameter, std::vector<BlendChildDesc> children)
{
    MotionDesc motion;
    motion.kind = kBlend1D;
    motion.parameter = parameter;
    motion.children = std::move(children);
    return motion;
}

MotionDesc MotionDesc::Blend2D(uint32_t blendType, const std::string& parameterX, const std::string& parameterY,
                               std::vector<BlendChildDesc> children)
{
    MotionDesc motion;
    // The kind selects the 2D node when the tree is built, and the blend type then selects which
    // pair tables that node gets. The X parameter goes into the same field that a 1D blend uses
    // for its only parameter.
    motion.kind = kBlend2D;
    motion.blendType = blendType;
    motion.parameter = parameterX;
    motion.parameterY = parameterY;
    motion.children = std::move(children);
    return motion;
}

Blend2dDataConstant* BuildBlend2dData(uint32_t blendType, const std::vector<Vector2f>& positions,
                                      memory::Allocator& allocator)
{
    const uint32_t n = static_cast<uint32_t>(positions.size());
    // This type is built from the positions alone, so the tables are passed as null.
    if (blendType == kBlendTreeSimpleDirectional2D)
        return CreateBlend2dDataConstant(n, positions.data(), nullptr, nullptr, nullptr, nullptr, nullptr, allocator);

    std::vector<float> magnitudes(n);
    for (uint32_t i = 0; i < n; ++i)
        magnitudes[i] = BuilderLength(positions[i]);
    // Pair (i, j) at i + j·n. Cartesian: the band from child i towards child j, q = p_j − p_i with
    // scalar 1/|q|², so that 1 − s·((v − p_i)·q) is 1 at p_i and 0 at p_j. Directional: the same in
    // (angle, scaled length) space, q = (angle from p_i to p_j, (|p_j| − |p_i|)·s) with s the inverse
    // of the pair's mean length.
    std::vector<Vector2f> pairVectors(static_cast<size_t>(n) * n);
    // Both tables are n × n and share one index. With n = 3, pair (1, 2) lies at 1 + 2·3 = 7 and
    // pair (2, 1) at 2 + 1·3 = 5. Both orders are filled because the vector depends on the
    // direction of the pair.
    std::vector<float> pairScalars(static_cast<size_t>(n) * n);
    for (uint32_t i = 0; i < n; ++i)
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            Vector2f q;
            // Stays 0 on the diagonal, where a child is paired with itself.
            float s = 0.0f;
            if (i != j)
            {
                // Every type other than Cartesian that gets this far takes the directional formula
                // below.
                if (blendType == kBlendTreeFreeformCartesian2D)
                {
                    q = Vector2f(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
                    const float square = q.x * q.x + q.y * q.y;
                    // For children at (0, 0) and (2, 0), q = (2, 0) and the scalar is 1/4, so a
                    // sample at (1, 0) gives 1 − 0.25·2 = 0.5, halfway along the band. Two
                    // children at the same position get 0 instead of a division by zero.
                    s = square > 0.0f ? 1.0f / square : 0.0f;
                }
                else
                {
                    const float mean = 0.5f * (magnitudes[i] + magnitudes[j]);
                    s = mean > 0.0f ? 1.0f / mean : 0.0f;
                    // For children at (1, 0) and (0, 3) the mean length is 2 and s = 0.5, so q =
                    // (π/2, (3 − 1)·0.5) = (π/2, 1). When one child is at the origin the angle
                    // part is 0 and only the length part separates the pair.
                    q = Vector2f(BuilderSignedAngle(positions[i], positions[j]), (magnitudes[j] - magnitudes[i]) * s);
                }
            }
            pairVectors[i + j * n] = q;
            pairScalars[i + j * n] = s;
        }
    }
    std::vector<std::vector<uint32_t>> neighbors(n);
    std::vector<uint32_t> neighborCounts(n);
    std::vector<const uint32_t*> neighborPointers(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Each child lists all the others as neighbours, so the lists hold n − 1 entries and a
        // single child has an empty one.
        for (uint32_t j = 0; j < n; ++j)
            if (j != i)
                neighbors[i].push_back(j);
        neighborCounts[i] = static_cast<uint32_t>(neighbors[i].size());
        // Taken only once the list is complete, since a later push_back could move its storage and
        // leave this pointer dangling.
        neighborPointers[i] = neighbors[i].data();
    }
    return CreateBlend2dDataConstant(n, positions.data(), magnitudes.data(), pairVectors.data(), pairScalars.data(),
                                     neighborCounts.data(), neighborPointers.data(), allocator);
}

BlendTreeConstant* BuildBlendTree(const MotionDesc& motion, memory::Allocator& allocator)
{
    switch (motion.kind)
    {
    // The caller stores this null like any other tree, so the trees of a state stay in step with
    // its motions.
    case MotionDesc::kNone: return nullptr;
    case MotionDesc::kClip:
    {
        BlendTreeNodeConstant* leaf = CreateBlendTreeLeafNodeConstant(motion.clipID, motion.duration, allocator);
        return CreateBlendTreeConstant(&leaf, 1, allocator);
    }
    case MotionDesc::kBlend1D:
    case MotionDesc::kBlend2D: break;
    }
    const uint32_t n = static_cast<uint32_t>(motion.children.size());
    std::vector<uint32_t> childIndices(n);
    std::vector<float> thresholds(n);
    std::vector<Vector2f> positions(n);
    for (uint32_t c = 0; c < n; ++c)
    {
        // Node 0 is the blend root and the leaves are appended after it in child order, so child c
        // is node c + 1: three children get the indices 1, 2 and 3. The loop that adds the leaves
        // has to keep this order.
        childIndices[c] = c + 1;
        // Thresholds are passed on in the order given; no sorting happens here.
        thresholds[c] = motion.children[c].threshold;
        positions[c] = motion.children[c].position;
    }
    std::vector<BlendTreeNodeConstant*> nodes;
    if (motion.kind == MotionDesc::kBlend1D)
        nodes.push_back(CreateBlend1dNodeConstant(NameID(motion.parameter), childIndices.data(), thresholds.data(), n,
                                                  allocator));
    else
        nodes.push_back(CreateBlend2dNodeConstant(motion.blendType, NameID(motion.parameter), NameID(motion.parameterY),
                                                  childIndices.data(), n,
                                                  BuildBlend2dData(motion.blendType, positions, allocator), allocator));
    // Children are clips only, so a blend tree built here is one root with a single level of
    // leaves.
    for (const BlendChildDesc& child : motion.children)
    {
        BlendTreeNodeConstant* leaf = CreateBlendTreeLeafNodeConstant(child.clipID, child.duration, allocator);
        leaf->m_Mirror = child.mirror;
        nodes.push_back(leaf);
    }
    return CreateBlendTreeConstant(nodes.data(), static_cast<uint32_t>(nodes.size()), allocator);
}

StateMachineConstant* BuildStateMachine(const StateMachineDesc& desc, memory::Allocator& allocator)
{
    // States are appended in description order because the default state and the transition
    // destinations refer to them by index.
    std::vector<StateConstant*> states;
    for (const StateDesc& s : desc.states)
    {
        std::vector<BlendTreeConstant*> trees;
        for (const MotionDesc& motion : s.motions)
            trees.push_back(BuildBlendTree(motion, allocator));
        std::vector<TransitionConstant*> transitions = BuildTransitions(s.transitions, allocator);
        // A state carries two name IDs, one of its own name and one of the name prefixed by its
        // machine, such as "Layer0.L0S1". An untagged state gets tag 0.
        StateConstant* state = CreateStateConstant(
            transitions.data(), static_cast<uint32_t>(transitions.size()), s.speed, s.ikOnFeet, s.mirror,
            s.cycleOffset, trees.data(), static_cast<uint32_t>(trees.size()), NameID(s.name),
            NameID(desc.name + "." + s.name), s.tag.empty() ? 0 : NameID(s.tag), s.loop, allocator);
        states.push_back(state);
    }
    std::vector<TransitionConstant*> anyState = BuildTransitions(desc.anyStateTransitions, allocator);
    StateMachineConstant* stateMachine = CreateStateMachineConstant(
        states.data(), static_cast<uint32_t>(states.size()), desc.defaultState, anyState.data(),
        static_cast<uint32_t>(anyState.size()), desc.motionSetCount, allocator);
    return stateMachine;
}

ControllerConstant* BuildController(const ControllerDesc& desc, memory::Allocator& allocator)
{
    std::vector<uint32_t> types;
    for (const ParameterDesc& p : desc.parameters)
        types.push_back(p.type);
    ValueArrayConstant* values = CreateValueArrayConstant(types.data(), static_cast<uint32_t>(types.size()), allocator);
    // The value records are created from types alone, so the IDs are filled in afterwards. Record
    // i belongs to parameter i, which the defaults loop below relies on too.
    for (uint32_t i = 0; i < values->m_Count; ++i)
        values->m_ValueArray[i].m_ID = NameID(desc.parameters[i].name);
    ValueArray* defaults = CreateValueArray(values, allocator);
    for (uint32_t i = 0; i < values->m_Count; ++i)
    {
        const ValueConstant& entry = values->m_ValueArray[i];
        const ParameterDesc& p = desc.parameters[i];
        // m_Index is the slot within the array of the entry's own type, not the parameter's
        // position in the list. Bools and triggers share the bool array. An index outside its
        // array, or a type not handled here, writes nothing.
        if ((entry.m_Type == kBoolType || entry.m_Type == kTriggerType) && entry.m_Index < defaults->m_BoolCount)
            defaults->m_BoolValues[entry.m_Index] = p.defaultBool;
        else if (entry.m_Type == kIntType && entry.m_Index < defaults->m_IntCount)
            defaults->m_IntValues[entry.m_Index] = p.defaultInt;
        else if (entry.m_Type == kFloatType && entry.m_Index < defaults->m_FloatCount)
            defaults->m_FloatValues[entry.m_Index] = p.defaultFloat;
    }

    // Machines are built apart from the layers, which name theirs by index, so several layers can
    // use the same machine.
    std::vector<StateMachineConstant*> stateMachines;
    for (const StateMachineDesc& sm : desc.stateMachines)
        stateMachines.push_back(BuildStateMachine(sm, allocator));
    std::vector<LayerConstant*> layers;
    for (const LayerDesc& l : desc.layers)
    {
        LayerConstant* layer = CreateLayerConstant(l.stateMachineIndex, l.motionSetIndex, allocator);
        layer->m_LayerBlendingMode = l.blendingMode;
        layer->m_DefaultWeight = l.defaultWeight;
        layer->m_IKPass = l.ikPass;
        layer->m_SyncedLayerAffectsTiming = l.syncedLayerAffectsTiming;
        if (l.fullBody)
            InitFullBodyMask(layer->m_BodyMask);
        // Without listed paths the layer's skeleton mask link is left as the layer was created;
        // otherwise each listed path enters the mask by its hash with full weight.
        if (!l.maskedPaths.empty())
        {
            std::vector<uint32_t> hashes;
            std::vector<float> weights;
            for (const std::string& path : l.maskedPaths)
            {
                hashes.push_back(NameID(path));
                weights.push_back(1.0f);
            }
            layer->m_SkeletonMask =
                CreateSkeletonMask(hashes.data(), weights.data(), static_cast<uint32_t>(hashes.size()), allocator);
        }
        layers.push_back(layer);
    }
    return CreateControllerConstant(static_cast<uint32_t>(layers.size()), layers.data(),
                                    static_cast<uint32_t>(stateMachines.size()), stateMachines.data(), values, defaults,
                                    allocator);
}

// Goes from the parts to the whole, because each part is reached through links held in the
// controller, which must therefore go last. Pass the allocator the controller was built with. Null
// is accepted and does nothing.
void DestroyBuiltController(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    for (uint32_t l = 0; l < constant->m_LayerCount; ++l)
    {
        LayerConstant* layer = constant->m_LayerArray[l].Get();
        // The mask is reachable only through its layer, so it is destroyed first.
        if (layer != nullptr)
            DestroySkeletonMask(layer->m_SkeletonMask.Get(), allocator);
        DestroyLayerConstant(layer, allocator);
    }
    // Machines are taken from the controller's own array rather than through the layers, so one
    // shared by several layers is destroyed once.
    for (uint32_t s = 0; s < constant->m_StateMachineCount; ++s)
        DestroyStateMachineConstant(constant->m_StateMachineArray[s].Get(), allocator);
    DestroyValueArray(constant->m_DefaultValues.Get(), allocator);
    DestroyValueArrayConstant(constant->m_Values.Get(), allocator);
    DestroyControllerConstant(constant, allocator);
}

ControllerDesc MakeLayeredControllerDesc(uint32_t layerCount, uint32_t statesPerLayer, uint32_t leavesPerState)
{
    ControllerDesc desc;
    desc.parameters = {{"Speed", kFloatType}, {"Go", kBoolType}, {"Mode", kIntType}};
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        StateMachineDesc sm;
        sm.name = "Layer" + std::to_string(l);
        for (uint32_t s = 0; s < statesPerLayer; ++s)
        {
            StateDesc state;
            state.name = "L" + std::to_string(l) + "S" + std::to_string(s);
            // Clip IDs encode their place: layer 2, state 3, child 1 gives 2000 + 30 + 1 = 2031.
            // They stay distinct up to 10 leaves per state and 100 states per layer; with 11
            // leaves, the last child of state 0 would have the same ID as the first child of state
            // 1.
            const uint32_t base = 1000 * l + 10 * s;
            if (leavesPerState == 1)
            {
                state.motions.push_back(MotionDesc::Clip(base));
            }
            else
            {
                // A leaf count of 0 also comes here and gives a 1D blend without children.
                std::vector<BlendChildDesc> children;
                for (uint32_t c = 0; c < leavesPerState; ++c)
                {
                    BlendChildDesc child;
                    child.clipID = base + c;
                    // Thresholds are 0, 1, 2 and so on, so a "Speed" of 1.5 lies midway between
                    // the second and third child.
                    child.threshold = static_cast<float>(c);
                    children.push_back(child);
                }
                state.motions.push_back(MotionDesc::Blend1D("Speed", std::move(children)));
            }
            if (statesPerLayer > 1)
            {
                TransitionDesc next;
                // The states form a ring: with three of them the destinations are 1, 2 and 0. A
                // lone state would lead to itself, so it gets no transition.
                next.destination = (s + 1) % statesPerLayer;
                next.id = NameID(state.name + " -> next");
                next.duration = 0.25f;
                next.conditions.push_back({kConditionModeIf, "Go", 0.0f, 0.0f});
                state.transitions.push_back(next);
            }
            sm.states.push_back(std::move(state));
        }
        desc.stateMachines.push_back(std::move(sm));
        LayerDesc layer;
        layer.stateMachineIndex = l;
        desc.layers.push_back(layer);
    }
    return desc;
}
} // namespace tarvok::builder
