/*
 * Scores every transform at or below a start transform by how well its descendants match a
 * skeleton, and returns the best one. The search first flattens the hierarchy into a list, then
 * scores each entry either by walking skeleton and transforms together, comparing path hashes, or
 * by comparing the names of direct children with a list of ids. The path walk passes its hash
 * state down the recursion, so each step hashes only one more name. Raw transform pointers are
 * held during the search, so the hierarchy must not change meanwhile.
 */
#include "Runtime/Animator/AvatarRootSearch.h"

#include <cstring>

#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace tarvok::animation
{
namespace
{
std::string_view NameOf(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? std::string_view(gameObject->GetName()) : std::string_view();
}
} // namespace

uint32_t AppendPathHash(uint32_t state, std::string_view name)
{
    // CRC32Update continues a finished CRC (the complement of the register).
    uint32_t crc = ~state;
    // The first name gets no separator: from the empty path, "Hips" hashes as "Hips", and
    // extending that state by "Spine" hashes "Hips/Spine".
    if (state != kEmptyPathState)
        crc = CRC32Update(crc, "/", 1);
    crc = CRC32Update(crc, name.data(), name.size());
    return ~crc;
}

uint32_t TransformNameHash(Transform& transform)
{
    const std::string_view name = NameOf(transform);
    return CRC32(name.data(), name.size());
}

Transform* FindChildByPathHash(Transform& parent, uint32_t parentState, uint32_t pathHash, uint32_t& childState,
                               int startIndex)
{
    const int count = parent.GetChildrenCount();
    if (count == 0)
        return nullptr;
    // A negative start would make the remainder below negative. A start past the end is fine: with
    // 4 children and start 2 the order is 2, 3, 0, 1.
    if (startIndex < 0)
        startIndex = 0;
    for (int i = 0; i < count; ++i)
    {
        Transform* child = parent.GetChild((startIndex + i) % count);
        if (child == nullptr)
            continue;
        const uint32_t state = AppendPathHash(parentState, NameOf(*child));
        if (~state == pathHash)
        {
            childState = state;
            return child;
        }
    }
    return nullptr;
}

int CountMatchingSkeletonNodes(Transform& transform, const skeleton::Skeleton& skeleton, int nodeIndex,
                               uint32_t state)
{
    const int nodeCount = static_cast<int>(skeleton.m_Count);
    if (nodeIndex < 0 || nodeIndex >= nodeCount)
        return 0;
    int count = 0;
    int matchedChildren = 0;
    // The scan starts at the node itself, which relies on children being stored after their
    // parent. The node is not counted, only what lies below it.
    for (int n = nodeIndex; n < nodeCount; ++n)
    {
        if (skeleton.m_Node[n].m_ParentId != nodeIndex)
            continue;
        uint32_t childState = 0;
        // Starting at the number of children matched so far finds siblings stored in skeleton
        // order at the first try; wrapping around still finds the others. A node without a
        // transform drops its whole subtree from the count.
        Transform* child = FindChildByPathHash(transform, state, skeleton.m_ID[n], childState, matchedChildren);
        if (child == nullptr)
            continue;
        count += 1 + CountMatchingSkeletonNodes(*child, skeleton, n, childState);
        ++matchedChildren;
    }
    return count;
}

int CountMatchingChildNames(Transform& transform, const uint32_t* nameIDs, uint32_t nameIDCount)
{
    int count = 0;
    for (int i = 0, children = transform.GetChildrenCount(); i < children; ++i)
    {
        Transform* child = transform.GetChild(i);
        if (child == nullptr)
            continue;
        const uint32_t hash = TransformNameHash(*child);
        // No break after a hit: an id that occurs twice in the list counts twice for one child.
        for (uint32_t k = 0; k < nameIDCount; ++k)
            if (nameIDs[k] == hash)
                ++count;
    }
    return count;
}

void CollectTransformHierarchy(Transform& transform, std::vector<Transform*>& list)
{
    list.push_back(&transform);
    for (int i = 0, children = transform.GetChildrenCount(); i < children; ++i)
        if (Transform* child = transform.GetChild(i))
            CollectTransformHierarchy(*child, list);
}

Transform* FindAvatarRoot(const skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount,
                          Transform& root, bool matchPaths)
{
    std::vector<Transform*> candidates;
    candidates.reserve(static_cast<size_t>(skeleton.m_Count) * 2);
    CollectTransformHierarchy(root, candidates);
    const int total = static_cast<int>(candidates.size());
    int best = 0;
    Transform* result = nullptr;
    for (int i = 0; i < total; ++i)
    {
        Transform& candidate = *candidates[static_cast<size_t>(i)];
        const int score = matchPaths ? CountMatchingSkeletonNodes(candidate, skeleton, 0, kEmptyPathState)
                                     : CountMatchingChildNames(candidate, nameIDs, nameIDCount);
        // The strict comparison keeps the earliest of equal candidates, and since best starts at
        // 0, a candidate without any match is not chosen.
        if (score > best)
        {
            best = score;
            result = &candidate;
        }
        // No later candidate can score more than the candidates left.
        if (best >= total - (i + 1))
            break;
    }
    return result;
}
} // namespace tarvok::animation
