/*
 * Connects an animation set's bindings to the live objects below an animator's root, and builds
 * the index maps and default values that go with them. Creation walks the hierarchy into a
 * temporary list, decides how many trailing constant transforms can be dropped, fills the records
 * and the node map, then watches the targets and reads the defaults. The full-hierarchy form keeps
 * one record per transform value, while the flattened form routes transform values to skeleton
 * nodes. Each binding is the user data of its event callbacks, so it has to be released through
 * its destroy function, which unregisters them before freeing memory.
 */
#include "Runtime/Animator/AnimatorSceneBinding.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "Runtime/Animator/AvatarRootSearch.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace tarvok::animation
{
namespace
{
const skeleton::Skeleton* SceneBindingSkeleton(const AvatarConstant* avatar)
{
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

int SceneBindingFindNode(const AvatarConstant* avatar, uint32_t pathHash)
{
    const skeleton::Skeleton* skeleton = SceneBindingSkeleton(avatar);
    return skeleton != nullptr ? skeleton::FindSkeletonNodeByID(*skeleton, pathHash) : -1;
}

// A linear search whose result serves as a node index: CreateFlattenedSceneBinding compares it
// with the result of SceneBindingFindNode, so the id array has to run parallel to the skeleton's
// nodes.
int SceneBindingFindNameID(const AvatarConstant* avatar, uint32_t nameID)
{
    if (avatar == nullptr)
        return -1;
    const uint32_t* ids = avatar->m_SkeletonNameIDArray.Get();
    for (uint32_t i = 0; ids != nullptr && i < avatar->m_SkeletonNameIDCount; ++i)
        if (ids[i] == nameID)
            return int(i);
    return -1;
}

// Watching: the bindings register one event callback per bound object (once per binding).
void WatchTarget(Object* target, ObjectEventCallback callback, void* binding)
{
    // A transform with position, rotation and scale bindings sits in three records, so the same
    // callback and binding can arrive here three times; only the first registers.
    if (target != nullptr && !target->HasEvent(callback, binding))
        target->AddEvent(callback, binding);
}

void UnwatchTarget(Object* target, ObjectEventCallback callback, void* binding)
{
    if (target != nullptr)
        target->RemoveEvent(callback, binding);
}

// Nulls the slots that point at the destroyed object and leaves the counts alone, so node and
// exposed indices held elsewhere keep their meaning.
void AvatarBindingTargetEvent(void* userData, Object* sender, int eventKind)
{
    if (eventKind != kEventDestroyed)
        return;
    AvatarBinding& binding = *static_cast<AvatarBinding*>(userData);
    for (uint32_t i = 0; i < binding.m_NodeCount; ++i)
        if (binding.m_NodeTransforms[i] != nullptr && static_cast<Object*>(binding.m_NodeTransforms[i]) == sender)
            binding.m_NodeTransforms[i] = nullptr;
    for (uint32_t i = 0; i < binding.m_ExposedCount; ++i)
        if (binding.m_ExposedTransforms[i].m_Transform != nullptr &&
            static_cast<Object*>(binding.m_ExposedTransforms[i].m_Transform) == sender)
            binding.m_ExposedTransforms[i].m_Transform = nullptr;
}

// The whole record can be reset here, unlike a transform record, because float and reference
// values are found by their own array index and not by counting kinds.
void ClearRecordsOf(BoundValue* records, uint32_t count, Object* sender)
{
    for (uint32_t i = 0; i < count; ++i)
        if (records[i].target == sender)
            records[i] = BoundValue();
}

void SceneBindingTargetEvent(void* userData, Object* sender, int eventKind)
{
    // A null sender would compare equal to every record that has no target, so it is turned away
    // before the comparisons.
    if (eventKind != kEventDestroyed || sender == nullptr)
        return;
    SceneBinding& binding = *static_cast<SceneBinding*>(userData);
    // A transform record keeps its kind: the writers find each value by counting the records of
    // its kind, and a record without kind would shift every later value of that kind onto the
    // wrong transform.
    for (uint32_t i = 0; i < binding.m_TransformValueCount; ++i)
        if (binding.m_TransformValues[i].target == sender)
            binding.m_TransformValues[i].target = nullptr;
    ClearRecordsOf(binding.m_FloatValues, binding.m_FloatValueCount, sender);
    ClearRecordsOf(binding.m_ObjectReferenceValues, binding.m_ObjectReferenceCount, sender);
}

void WatchRecords(SceneBinding& binding, BoundValue* records, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        WatchTarget(records[i].target, SceneBindingTargetEvent, &binding);
}

void UnwatchRecords(SceneBinding& binding, BoundValue* records, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        UnwatchTarget(records[i].target, SceneBindingTargetEvent, &binding);
}

BoundValue* AllocateBoundValues(uint32_t count, memory::Allocator& allocator)
{
    // Value-initialised: all zeros (kind 0, no value, no binding, no target).
    return allocator.ConstructArray<BoundValue>(count, 4);
}

// Gives 0 for position, 1 for rotation, 2 for scale and -1 for other attributes. This relies on
// the three attribute constants being consecutive in that order; the same numbers index the
// counters, the node map and the default arrays.
int TransformKindIndex(uint32_t attribute)
{
    return attribute >= kTransformPosition && attribute <= kTransformScale ? int(attribute - kTransformPosition) : -1;
}

// Reads local values, as the animation data is relative to the parent. Anything that is neither
// rotation nor position is read as scale, so callers pass transform attributes only.
math::float4 SceneValueOf(Transform& transform, uint32_t attribute)
{
    if (attribute == kTransformRotation)
    {
        const Quaternionf& q = transform.GetLocalRotation();
        return {q.x, q.y, q.z, q.w};
    }
    const Vector3f& v = attribute == kTransformPosition ? transform.GetLocalPosition() : transform.GetLocalScale();
    return {v.x, v.y, v.z, 0.0f};
}

// The counterpart of SceneValueOf for a skeleton pose, with the same fall-through to scale.
math::float4 PoseValueOf(const xform& x, uint32_t attribute)
{
    return attribute == kTransformPosition ? x.t : attribute == kTransformRotation ? x.q : x.s;
}

// The value binding: the set's value constant less the trailing constant transforms not needed.
AnimatorValueBinding* CreateAnimatorValueBinding(const AnimationSetBindings& bindings, uint32_t neededTransforms,
                                                 const AvatarConstant* avatar, const ControllerConstant* controller,
                                                 memory::Allocator& allocator)
{
    AnimatorValueBinding* vb = allocator.Construct<AnimatorValueBinding>(4);
    if (vb == nullptr)
        return nullptr;
    const AnimationSet* set = bindings.m_AnimationSet;
    vb->m_Avatar = avatar;
    vb->m_Controller = controller;
    vb->m_AnimationSet = set;

    const ValueArrayConstant* source = set != nullptr ? set->m_ValueConstant : nullptr;
    // Needs neededTransforms to be no larger than the binding count, or the unsigned subtraction
    // wraps; CountNeededTransformBindings keeps to that limit. With 10 transform bindings of which
    // 7 are needed, 3 are dropped, and a set with 12 values keeps 9.
    const uint32_t dropped = bindings.m_TransformBindingCount - neededTransforms;
    const uint32_t sourceCount = source != nullptr ? source->m_Count : 0;
    const uint32_t keep = sourceCount > dropped ? sourceCount - dropped : 0;
    if (source != nullptr)
        vb->m_ValueConstant = CloneValueArrayConstant(source, keep, allocator);
    else
        vb->m_ValueConstant = CreateUniformValueArrayConstant(kFloatType, 0, allocator);
    // Built from the trimmed constant, not the set's own, so the default arrays have exactly the
    // slots that the kept bindings are numbered for.
    vb->m_DefaultValues = CreateValueArray(vb->m_ValueConstant, allocator);

    if (const skeleton::Skeleton* skeleton = SceneBindingSkeleton(avatar))
    {
        vb->m_NodeCount = skeleton->m_Count;
        // Three slots per node, at node * 3 + kind, each holding an index into the value array of
        // that kind. -1 marks a value that no binding supplies, and ReadSceneDefaults skips it.
        vb->m_NodeValueMap = allocator.ConstructArray<int32_t>(size_t(skeleton->m_Count) * 3, 4);
        for (uint32_t i = 0; vb->m_NodeValueMap != nullptr && i < skeleton->m_Count * 3; ++i)
            vb->m_NodeValueMap[i] = -1;
    }

    const uint32_t layerCount = controller != nullptr ? controller->m_LayerCount : 0;
    vb->m_LayerCount = layerCount;
    vb->m_RootMotionLayers = allocator.ConstructArray<uint8_t>(layerCount, 4);
    if (vb->m_RootMotionLayers != nullptr)
    {
        // Stays 0 when the avatar has no valid root motion bone; a mask entry with path hash 0 is
        // then the one that decides the layer's flag.
        uint32_t rootMotionID = 0;
        const skeleton::Skeleton* skeleton = SceneBindingSkeleton(avatar);
        if (skeleton != nullptr && avatar->m_RootMotionBoneIndex >= 0 &&
            uint32_t(avatar->m_RootMotionBoneIndex) < skeleton->m_Count)
            rootMotionID = skeleton->m_ID[avatar->m_RootMotionBoneIndex];
        for (uint32_t l = 0; l < layerCount; ++l)
        {
            vb->m_RootMotionLayers[l] = 0;
            const LayerConstant* layer = controller->GetLayer(l);
            const SkeletonMask* mask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
            for (uint32_t e = 0; mask != nullptr && e < mask->m_Count; ++e)
            {
                if (mask->m_Data[e].m_PathHash == rootMotionID)
                {
                    // The first entry with the matching hash decides: a weight of 0.5 gives 1 and
                    // a weight of 0 gives 0. A layer without a mask, or whose mask lacks the bone,
                    // keeps the 0 set above.
                    vb->m_RootMotionLayers[l] = mask->m_Data[e].m_Weight > 0.0f ? 1 : 0;
                    break;
                }
            }
        }
    }
    return vb;
}

// Frees the arrays made by CreateAnimatorValueBinding and the struct itself. The avatar,
// controller and animation set are only referenced, so they are left alone and have to outlive the
// binding.
void DestroyAnimatorValueBinding(AnimatorValueBinding* vb, memory::Allocator& allocator)
{
    if (vb == nullptr)
        return;
    DestroyValueArray(vb->m_DefaultValues, allocator);
    DestroyValueArrayConstant(vb->m_ValueConstant, allocator);
    allocator.Deallocate(vb->m_NodeValueMap);
    allocator.Deallocate(vb->m_RootMotionLayers);
    allocator.Deallocate(vb);
}

// For transform binding i below needed, its node (nodeOf) takes the binding's index within its kind.
template <class NodeOf>
void FillNodeValueMap(const AnimationSetBindings& bindings, uint32_t needed, AnimatorValueBinding& vb, NodeOf nodeOf)
{
    if (vb.m_NodeValueMap == nullptr)
        return;
    int32_t counters[3] = {0, 0, 0};
    for (uint32_t i = 0; i < needed; ++i)
    {
        const int kind = TransformKindIndex(bindings.m_TransformBindings[i].m_Attribute);
        if (kind < 0)
            continue;
        // Counts the binding before its node is known, because an unmatched binding still occupies
        // a slot in the value array. For three position bindings where the second finds no node,
        // the third must still get index 2, not 1.
        const int32_t index = counters[kind]++;
        const int node = nodeOf(i);
        // If two bindings of one kind reach the same node, the later one overwrites the earlier
        // index.
        if (node >= 0 && uint32_t(node) < vb.m_NodeCount)
            vb.m_NodeValueMap[node * 3 + kind] = index;
    }
}

// Binds each float and object-reference binding through the registry on the transform transformOf
// gives (null: the path named nothing, and the record stays unbound).
template <class TransformOf>
void BindFloatAndReferenceValues(const AnimationSetBindings& bindings, SceneBinding& binding, TransformOf transformOf)
{
    // Without a cache nothing is bound and the records stay as allocated; the binding itself
    // remains usable.
    AnimationBindingCache* cache = GetAnimationBindingCache();
    for (uint32_t i = 0; i < binding.m_FloatValueCount; ++i)
    {
        Transform* transform = transformOf(bindings.m_FloatBindings[i].path);
        if (transform != nullptr && cache != nullptr)
            BindGenericValue(*cache, bindings.m_FloatBindings[i], transform, binding.m_FloatValues[i]);
    }
    for (uint32_t i = 0; i < binding.m_ObjectReferenceCount; ++i)
    {
        Transform* transform = transformOf(bindings.m_ObjectReferenceBindings[i].path);
        if (transform != nullptr && cache != nullptr)
            BindGenericPPtr(*cache, bindings.m_ObjectReferenceBindings[i], transform,
                            binding.m_ObjectReferenceValues[i]);
    }
}

SceneBinding* AllocateSceneBinding(const AnimationSetBindings& bindings, memory::Allocator& allocator)
{
    SceneBinding* binding = allocator.Construct<SceneBinding>(4);
    if (binding == nullptr)
        return nullptr;
    binding->m_FloatValueCount = bindings.m_FloatBindingCount;
    binding->m_FloatValues = AllocateBoundValues(bindings.m_FloatBindingCount, allocator);
    binding->m_ObjectReferenceCount = bindings.m_ObjectReferenceBindingCount;
    binding->m_ObjectReferenceValues = AllocateBoundValues(bindings.m_ObjectReferenceBindingCount, allocator);
    // An array that could not be allocated gets a count of 0, so the later loops that bind, watch,
    // read and release records pass over it instead of indexing null.
    if ((binding->m_FloatValueCount != 0 && binding->m_FloatValues == nullptr) ||
        (binding->m_ObjectReferenceCount != 0 && binding->m_ObjectReferenceValues == nullptr))
    {
        binding->m_FloatValueCount = binding->m_FloatValues != nullptr ? binding->m_FloatValueCount : 0;
        binding->m_ObjectReferenceCount = binding->m_ObjectReferenceValues != nullptr ? binding->m_ObjectReferenceCount : 0;
    }
    return binding;
}

// The last step of both scene binding builders. Targets must already be in the records, since they
// are what gets watched, and the node map must be filled, since the flattened defaults are stored
// through it.
void FinishSceneBinding(SceneBinding& binding, const AvatarConstant* avatar, bool fullHierarchy)
{
    WatchRecords(binding, binding.m_TransformValues, binding.m_TransformValueCount);
    WatchRecords(binding, binding.m_FloatValues, binding.m_FloatValueCount);
    WatchRecords(binding, binding.m_ObjectReferenceValues, binding.m_ObjectReferenceCount);
    if (binding.m_ValueBinding != nullptr)
        ReadSceneDefaults(binding, avatar, fullHierarchy, *binding.m_ValueBinding);
}
} // namespace

// Walks depth first and adds each parent before its children, so the given transform is entry 0
// and siblings keep their order. Call it with kEmptyPathState for the root, whose own name then
// takes no part in the paths.
void CollectTransforms(Transform& transform, uint32_t state, TransformWalkList& list, const AvatarConstant* avatar,
                       bool matchNodePaths)
{
    TransformWalkEntry entry;
    // The entry stores the complement of the running state, which is the finished hash that
    // binding paths are compared with. The raw state is what goes down to the children, because
    // only that can be extended with another name.
    entry.m_PathHash = ~state;
    entry.m_Transform = &transform;
    // Both look-ups take the path hash. In name mode a transform matches only when the hash of its
    // whole path below the root is among the avatar's name ids.
    entry.m_NodeIndex = matchNodePaths ? SceneBindingFindNode(avatar, entry.m_PathHash)
                                       : SceneBindingFindNameID(avatar, entry.m_PathHash);
    list.push_back(entry);
    const int childCount = transform.GetChildrenCount();
    for (int i = 0; i < childCount; ++i)
    {
        Transform* child = transform.GetChild(i);
        if (child == nullptr)
            continue;
        GameObject* gameObject = child->GetGameObjectPtr();
        // A child without a game object is still walked, with an empty name, so its own
        // descendants are not lost.
        const std::string_view name = gameObject != nullptr ? std::string_view(gameObject->GetName()) : std::string_view();
        CollectTransforms(*child, AppendPathHash(state, name), list, avatar, matchNodePaths);
    }
}

// Returns the first match in walk order. Two siblings with the same name have the same path hash,
// so bindings to that path always reach the earlier sibling.
int FindWalkEntryByPath(const TransformWalkList& list, uint32_t pathHash)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].m_PathHash == pathHash)
            return int(i);
    return -1;
}

// Returns null only when the binding itself cannot be allocated. With no skeleton, an empty one,
// or a failed slot array, the caller gets a binding with a node count of 0.
AvatarBinding* CreateAvatarBinding(Transform& root, const AvatarConstant* avatar, memory::Allocator& allocator)
{
    AvatarBinding* binding = allocator.Construct<AvatarBinding>(4);
    if (binding == nullptr)
        return nullptr;
    const skeleton::Skeleton* skeleton = SceneBindingSkeleton(avatar);
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return binding;

    TransformWalkList walk(kMemTempAlloc);
    CollectTransforms(root, kEmptyPathState, walk, avatar, true);

    const uint32_t nodeCount = skeleton->m_Count;
    binding->m_NodeTransforms = allocator.ConstructArray<Transform*>(nodeCount, 4);
    if (binding->m_NodeTransforms == nullptr)
        return binding;
    // Set only once the array exists, since the event callback and DestroyAvatarBinding index the
    // array up to this count.
    binding->m_NodeCount = nodeCount;

    // The nodes that take a transform: the hips with every ancestor, and each other human bone.
    dynamic_array<uint8_t> required(nodeCount, 0, kMemTempAlloc);
    const int32_t* humanIndices = avatar->m_HumanSkeletonIndexArray.Get();
    const uint32_t humanCount = humanIndices != nullptr ? avatar->m_HumanSkeletonIndexCount : 0;
    // For an avatar without human data nothing is marked, so none of its nodes takes a transform.
    if (!avatar->m_Human.IsNull() && humanCount > 0)
    {
        uint32_t steps = 0;
        // Climbs the parent links from the first human bone: a chain of 3, 1, 0 and then -1 marks
        // those three nodes. The step count ends the climb even if the parent links form a loop.
        for (int32_t node = humanIndices[0]; node >= 0 && uint32_t(node) < nodeCount && steps <= nodeCount; ++steps)
        {
            required[node] = 1;
            node = skeleton->m_Node[node].m_ParentId;
        }
        for (uint32_t i = 1; i < humanCount; ++i)
            if (humanIndices[i] >= 0 && uint32_t(humanIndices[i]) < nodeCount)
                required[humanIndices[i]] = 1;
    }

    for (const TransformWalkEntry& entry : walk)
    {
        // The first transform walked for a node keeps the slot. Testing for a negative index first
        // also protects the read of the required array.
        if (entry.m_NodeIndex < 0 || !required[entry.m_NodeIndex] || binding->m_NodeTransforms[entry.m_NodeIndex] != nullptr)
            continue;
        binding->m_NodeTransforms[entry.m_NodeIndex] = entry.m_Transform;
        // Only position and rotation are flagged, and only if at least one node found its
        // transform.
        binding->m_TransformChangedMask = TransformChangedPosition | TransformChangedRotation;
    }
    // Runs after the slots are final; nodes that found no transform are null and WatchTarget skips
    // them.
    for (uint32_t i = 0; i < nodeCount; ++i)
        WatchTarget(binding->m_NodeTransforms[i], AvatarBindingTargetEvent, binding);
    return binding;
}

// The form for a flattened hierarchy: in place of one slot per node it lists the root's direct
// children that follow a skeleton node.
AvatarBinding* CreateFlattenedAvatarBinding(Transform& root, const AvatarConstant* avatar,
                                            memory::Allocator& allocator)
{
    AvatarBinding* binding = allocator.Construct<AvatarBinding>(4);
    if (binding == nullptr)
        return nullptr;
    TransformWalkList walk(kMemTempAlloc);
    CollectTransforms(root, kEmptyPathState, walk, avatar, false);

    const skeleton::Skeleton* skeleton = SceneBindingSkeleton(avatar);
    dynamic_array<ExposedTransform> kept(kMemTempAlloc);
    for (const TransformWalkEntry& entry : walk)
    {
        // The walk also returns the root and deeper descendants. Neither has the root as its
        // parent, so both drop out here.
        if (entry.m_Transform->GetParent() != &root)
            continue;
        ExposedTransform candidate;
        candidate.m_Transform = entry.m_Transform;
        candidate.m_SkeletonIndex = entry.m_NodeIndex;
        // Both indices start as the child's own node. A skinned mesh with a known root bone
        // changes only the pose index, so the two can differ afterwards.
        candidate.m_PoseIndex = entry.m_NodeIndex;
        GameObject* gameObject = entry.m_Transform->GetGameObjectPtr();
        auto* renderer = gameObject != nullptr ? static_cast<SkinnedMeshRenderer*>(
                                                     gameObject->GetComponentDerivedFrom(kSkinnedMeshRendererClassID))
                                               : nullptr;
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0 && skeleton != nullptr)
        {
            const int node = skeleton::FindSkeletonNodeByID(*skeleton, mesh->GetRootBoneNameHash());
            if (node >= 0)
                candidate.m_PoseIndex = node;
        }
        // The pose index decides, not the skeleton index. A skinned mesh whose name matches no
        // node but whose root bone is node 5 is kept, with skeleton index -1 and pose index 5.
        if (candidate.m_PoseIndex != -1)
            kept.push_back(candidate);
    }
    if (!kept.empty())
    {
        binding->m_ExposedTransforms = allocator.ConstructArray<ExposedTransform>(kept.size(), 4);
        if (binding->m_ExposedTransforms != nullptr)
        {
            binding->m_ExposedCount = uint32_t(kept.size());
            // The collected list is temporary memory that ends with this function, so the entries
            // are copied into the binding's own array. The bytewise copy requires ExposedTransform
            // to stay a plain data type.
            std::memcpy(static_cast<void*>(binding->m_ExposedTransforms), kept.data(), kept.size() * sizeof(ExposedTransform));
        }
    }
    for (uint32_t i = 0; i < binding->m_ExposedCount; ++i)
        WatchTarget(binding->m_ExposedTransforms[i].m_Transform, AvatarBindingTargetEvent, binding);
    return binding;
}

void DestroyAvatarBinding(AvatarBinding* binding, memory::Allocator& allocator)
{
    if (binding == nullptr)
        return;
    // Unregister before freeing: the callbacks hold this binding's address and would write to
    // released memory if a target were destroyed later. Slots already cleared by the callback are
    // null and are skipped.
    for (uint32_t i = 0; i < binding->m_NodeCount; ++i)
        UnwatchTarget(binding->m_NodeTransforms[i], AvatarBindingTargetEvent, binding);
    for (uint32_t i = 0; i < binding->m_ExposedCount; ++i)
        UnwatchTarget(binding->m_ExposedTransforms[i].m_Transform, AvatarBindingTargetEvent, binding);
    allocator.Deallocate(binding->m_NodeTransforms);
    allocator.Deallocate(binding->m_ExposedTransforms);
    allocator.Deallocate(binding);
}

// Returns the length of the leading run of bindings to keep: all animated ones, then the constants
// up to the last that differs from the scene. With 4 animated out of 10, if only binding 7
// differs, the result is 8: bindings 4 to 6 stay although they match, and 8 and 9 go. Pass found
// transforms to compare with the scene, or null to compare with the avatar's skeleton pose.
uint32_t CountNeededTransformBindings(const AnimationSetBindings& bindings, Transform* const* transforms,
                                      const AvatarConstant* avatar)
{
    const uint32_t count = bindings.m_TransformBindingCount;
    const uint32_t animated = bindings.m_AnimatedTransformCount < count ? bindings.m_AnimatedTransformCount : count;
    const skeleton::SkeletonPose* pose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    uint32_t result = animated;
    uint32_t cursor = 0;
    for (uint32_t i = animated; i < count; ++i)
    {
        const TransformBinding& binding = bindings.m_TransformBindings[i];
        // The constants are packed without padding, four floats for a rotation and three
        // otherwise, so a position, a rotation and a scale start at 0, 3 and 7.
        const uint32_t size = binding.m_Attribute == kTransformRotation ? 4 : 3;
        const uint32_t at = cursor;
        // Advanced before any of the exits below, so a skipped binding does not shift the
        // constants of those after it.
        cursor += size;
        // Constants the set does not hold cannot be compared: keep the binding.
        if (bindings.m_ConstantValues == nullptr || cursor > bindings.m_ConstantValueCount)
        {
            result = i + 1;
            continue;
        }
        math::float4 scene;
        if (transforms != nullptr)
        {
            // A constant whose path names no transform has nothing to be written to, so it does
            // not extend the kept run.
            if (transforms[i] == nullptr)
                continue;
            scene = SceneValueOf(*transforms[i], binding.m_Attribute);
        }
        else
        {
            const int node = SceneBindingFindNode(avatar, binding.m_Path);
            // The same rule for the pose: a constant for an unknown node, or one outside the pose,
            // does not extend the run.
            if (node < 0 || pose == nullptr || uint32_t(node) >= pose->m_Count)
                continue;
            scene = PoseValueOf(pose->m_X[node], binding.m_Attribute);
        }
        const float* constant = bindings.m_ConstantValues + at;
        for (uint32_t c = 0; c < size; ++c)
        {
            // Written as a negated less-than so that NaN counts as a difference and keeps the
            // binding. Rotations are compared by component, so a quaternion and its negation also
            // count as different, although they mean the same rotation.
            if (!(std::fabs(scene[int(c)] - constant[c]) < 1e-5f))
            {
                result = i + 1;
                break;
            }
        }
    }
    return result;
}

// The full-hierarchy form: each kept transform binding gets a record in binding order, and its
// place among the records of its kind is its index in the value arrays.
SceneBinding* CreateSceneBinding(const AnimationSetBindings& bindings, Transform& root, const AvatarConstant* avatar,
                                 const ControllerConstant* controller, bool allowConstantOptimization,
                                 memory::Allocator& allocator)
{
    SceneBinding* binding = AllocateSceneBinding(bindings, allocator);
    if (binding == nullptr)
        return nullptr;
    TransformWalkList walk(kMemTempAlloc);
    CollectTransforms(root, kEmptyPathState, walk, avatar, true);

    const uint32_t transformCount = bindings.m_TransformBindingCount;
    // The walk entry is remembered along with the transform because the node map below needs the
    // entry's node index as well.
    dynamic_array<int> entries(transformCount, -1, kMemTempAlloc);
    dynamic_array<Transform*> found(transformCount, nullptr, kMemTempAlloc);
    for (uint32_t i = 0; i < transformCount; ++i)
    {
        entries[i] = FindWalkEntryByPath(walk, bindings.m_TransformBindings[i].m_Path);
        found[i] = entries[i] >= 0 ? walk[entries[i]].m_Transform : nullptr;
    }

    const uint32_t needed =
        allowConstantOptimization ? CountNeededTransformBindings(bindings, found.data(), avatar) : transformCount;
    // True when no constant had to be kept, which includes a set that has none. Without the
    // optimization it is false, even if all constants happen to match.
    binding->m_ConstantsMatch = allowConstantOptimization && needed == bindings.m_AnimatedTransformCount;

    binding->m_TransformValues = AllocateBoundValues(needed, allocator);
    binding->m_TransformValueCount = binding->m_TransformValues != nullptr ? needed : 0;
    int32_t counters[3] = {0, 0, 0};
    int32_t* rootIndices[3] = {&binding->m_RootPositionIndex, &binding->m_RootRotationIndex,
                               &binding->m_RootScaleIndex};
    for (uint32_t i = 0; i < binding->m_TransformValueCount; ++i)
    {
        const uint32_t attribute = bindings.m_TransformBindings[i].m_Attribute;
        const int kind = TransformKindIndex(attribute);
        BoundValue& record = binding->m_TransformValues[i];
        // Set even when the path found nothing, because writers and ReadSceneDefaults count
        // records by kind to find each value's index.
        record.kind = int32_t(attribute);
        record.target = found[i];
        if (kind < 0)
            continue;
        // Advances before the test for a missing transform, in step with FillNodeValueMap and
        // ReadSceneDefaults; all three must number the values alike.
        const int32_t index = counters[kind]++;
        if (found[i] == nullptr)
            continue;
        // A scale binding flags all three changes, while a position or rotation binding flags only
        // those two.
        binding->m_TransformChangedMask |= attribute == kTransformScale ? int32_t(TransformChangedPositionRotationScale)
                                                                        : int32_t(TransformChangedPosition | TransformChangedRotation);
        // Remembers where the root's own values lie in each value array. Only kinds that have a
        // binding on the root are written.
        if (found[i] == &root)
            *rootIndices[kind] = index;
    }

    BindFloatAndReferenceValues(bindings, *binding, [&](uint32_t path) -> Transform* {
        const int entry = FindWalkEntryByPath(walk, path);
        return entry >= 0 ? walk[entry].m_Transform : nullptr;
    });

    // Takes the same needed count as the records, so the value arrays and the records agree in
    // length and numbering.
    binding->m_ValueBinding = CreateAnimatorValueBinding(bindings, needed, avatar, controller, allocator);
    if (binding->m_ValueBinding != nullptr)
        FillNodeValueMap(bindings, needed, *binding->m_ValueBinding,
                         [&](uint32_t i) { return entries[i] >= 0 ? walk[entries[i]].m_NodeIndex : -1; });
    FinishSceneBinding(*binding, avatar, true);
    return binding;
}

// The flattened form makes no transform records. Its transform values reach the skeleton through
// the node map alone, and only floats and object references are bound to live objects.
SceneBinding* CreateFlattenedSceneBinding(const AnimationSetBindings& bindings, Transform& root,
                                          const AvatarConstant* avatar, const ControllerConstant* controller,
                                          bool allowConstantOptimization, memory::Allocator& allocator)
{
    SceneBinding* binding = AllocateSceneBinding(bindings, allocator);
    if (binding == nullptr)
        return nullptr;
    TransformWalkList walk(kMemTempAlloc);
    CollectTransforms(root, kEmptyPathState, walk, avatar, false);

    const uint32_t transformCount = bindings.m_TransformBindingCount;
    // Passing null compares the constants with the avatar's skeleton pose, since the bones need
    // not exist as transforms here.
    const uint32_t needed =
        allowConstantOptimization ? CountNeededTransformBindings(bindings, nullptr, avatar) : transformCount;
    binding->m_ConstantsMatch = allowConstantOptimization && needed == bindings.m_AnimatedTransformCount;

    // A path that names no skeleton node binds nothing: the node look-up's −1 must not select the
    // walked transforms that carry no node (the animator's own transform first).
    BindFloatAndReferenceValues(bindings, *binding, [&](uint32_t path) -> Transform* {
        const int node = SceneBindingFindNode(avatar, path);
        if (node < 0)
            return nullptr;
        // Joins two look-ups: the binding's path gives a node in the skeleton, and the walk tagged
        // transforms with a node through the name ids. The first transform with the same node is
        // taken.
        for (const TransformWalkEntry& entry : walk)
            if (entry.m_NodeIndex == node)
                return entry.m_Transform;
        return nullptr;
    });

    binding->m_ValueBinding = CreateAnimatorValueBinding(bindings, needed, avatar, controller, allocator);
    if (binding->m_ValueBinding != nullptr)
        FillNodeValueMap(bindings, needed, *binding->m_ValueBinding, [&](uint32_t i) {
            // Resolved in the avatar and not in the walk, so a bone without a transform still
            // receives its value index.
            return SceneBindingFindNode(avatar, bindings.m_TransformBindings[i].m_Path);
        });
    FinishSceneBinding(*binding, avatar, false);
    return binding;
}

void DestroySceneBinding(SceneBinding* binding, memory::Allocator& allocator)
{
    if (binding == nullptr)
        return;
    // As in DestroyAvatarBinding, the callbacks go first, while the records still name the targets
    // to unregister from.
    UnwatchRecords(*binding, binding->m_TransformValues, binding->m_TransformValueCount);
    UnwatchRecords(*binding, binding->m_FloatValues, binding->m_FloatValueCount);
    UnwatchRecords(*binding, binding->m_ObjectReferenceValues, binding->m_ObjectReferenceCount);
    DestroyAnimatorValueBinding(binding->m_ValueBinding, allocator);
    allocator.Deallocate(binding->m_TransformValues);
    allocator.Deallocate(binding->m_FloatValues);
    allocator.Deallocate(binding->m_ObjectReferenceValues);
    allocator.Deallocate(binding);
}

// Fills the default values from the state at the time of the call: scene transforms for the full
// hierarchy, the avatar's skeleton pose for the flattened one, and bound properties for floats and
// references.
void ReadSceneDefaults(const SceneBinding& binding, const AvatarConstant* avatar, bool fullHierarchy,
                       AnimatorValueBinding& valueBinding)
{
    ValueArray* defaults = valueBinding.m_DefaultValues;
    if (defaults == nullptr)
        return;
    // Ignores negative indices, which mark unmapped nodes, and any index past the end of the array
    // for its kind, so callers need no range checks of their own.
    auto store = [&](int kind, int32_t index, const math::float4& value) {
        if (index < 0)
            return;
        if (kind == 0 && uint32_t(index) < defaults->m_PositionCount)
            defaults->m_PositionValues[index] = value;
        else if (kind == 1 && uint32_t(index) < defaults->m_QuaternionCount)
            defaults->m_QuaternionValues[index] = value;
        else if (kind == 2 && uint32_t(index) < defaults->m_ScaleCount)
            defaults->m_ScaleValues[index] = value;
    };

    if (fullHierarchy)
    {
        int32_t counters[3] = {0, 0, 0};
        for (uint32_t i = 0; i < binding.m_TransformValueCount; ++i)
        {
            const BoundValue& record = binding.m_TransformValues[i];
            const int kind = TransformKindIndex(uint32_t(record.kind));
            if (kind < 0)
                continue;
            // Recounts the index as the records were numbered. A record without a target uses up
            // its index but leaves that default as it was.
            const int32_t index = counters[kind]++;
            if (record.target != nullptr)
                store(kind, index, SceneValueOf(*static_cast<Transform*>(record.target), uint32_t(record.kind)));
        }
    }
    else if (valueBinding.m_NodeValueMap != nullptr && avatar != nullptr)
    {
        const skeleton::SkeletonPose* pose = avatar->m_AvatarSkeletonPose.Get();
        // Stops at the smaller of the two node counts, since the map is sized by the skeleton and
        // the pose carries its own count.
        for (uint32_t n = 0; pose != nullptr && n < valueBinding.m_NodeCount && n < pose->m_Count; ++n)
        {
            const xform& x = pose->m_X[n];
            store(0, valueBinding.m_NodeValueMap[n * 3 + 0], x.t);
            store(1, valueBinding.m_NodeValueMap[n * 3 + 1], x.q);
            store(2, valueBinding.m_NodeValueMap[n * 3 + 2], x.s);
        }
    }

    // Record i belongs to float default i, with no counting by kind. Unbound records are skipped,
    // so their defaults keep the value they were created with.
    for (uint32_t i = 0; i < binding.m_FloatValueCount && i < defaults->m_FloatCount; ++i)
        if (binding.m_FloatValues[i].kind != kBoundKindUnbound)
            defaults->m_FloatValues[i] = GetBoundFloat(binding.m_FloatValues[i]);
    // Object references share the integer values of the array, again matched by index.
    for (uint32_t i = 0; i < binding.m_ObjectReferenceCount && i < defaults->m_IntCount; ++i)
        if (binding.m_ObjectReferenceValues[i].kind != kBoundKindUnbound)
            defaults->m_IntValues[i] = GetBoundPPtr(binding.m_ObjectReferenceValues[i]);

    // A parameter that a clip curve animates starts at the controller's default.
    const ControllerConstant* controller = valueBinding.m_Controller;
    const AnimationSet* set = valueBinding.m_AnimationSet;
    // Runs last so that a linked parameter's default replaces what was read for the same slot
    // above. The links map the controller's values one to one, so they are used only when both
    // counts agree.
    if (controller != nullptr && set != nullptr && set->m_ParameterLinks != nullptr &&
        controller->m_Values.Get() != nullptr && controller->m_DefaultValues.Get() != nullptr &&
        set->m_ParameterCount == controller->m_Values->m_Count)
        CopyValuesBySourceMap(controller->m_Values.Get(), controller->m_DefaultValues.Get(),
                              valueBinding.m_ValueConstant, defaults, set->m_ParameterLinks);
}
} // namespace tarvok::animation
