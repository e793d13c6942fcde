#pragma once
// Path hashes of transforms and the search by which an animator finds, below its game object, the
// transform that stands for the root of its avatar's skeleton.
//
// A path hash is the CRC-32 of the names from a reference transform down to a transform joined by
// "/", built incrementally from the CRC register before its final complement (the state): the
// empty path has the state 0xFFFFFFFF and the hash 0, and a hash is the complement of its state.

#include <cstdint>
#include <string_view>
#include <vector>

class Transform;

namespace tarvok::skeleton
{
struct Skeleton;
}

namespace tarvok::animation
{
constexpr uint32_t kEmptyPathState = 0xFFFFFFFFu;

// The state of the path extended by name: "/" first unless state is the empty path's.
uint32_t AppendPathHash(uint32_t state, std::string_view name);

// The CRC-32 of a transform's game-object name (0 for one without a game object).
uint32_t TransformNameHash(Transform& transform);

// The child of parent whose path hash (parentState extended by its name, complemented) is
// pathHash, trying the children from startIndex on and wrapping around; its state goes to
// childState. Null when none matches.
Transform* FindChildByPathHash(Transform& parent, uint32_t parentState, uint32_t pathHash, uint32_t& childState,
                               int startIndex);

// How many skeleton nodes below nodeIndex are found at the same places below transform.
int CountMatchingSkeletonNodes(Transform& transform, const skeleton::Skeleton& skeleton, int nodeIndex,
                               uint32_t state);

// How many (direct child, name id) pairs match: a child's name hash against every entry of nameIDs
// (nameIDCount of them, one per skeleton node).
int CountMatchingChildNames(Transform& transform, const uint32_t* nameIDs, uint32_t nameIDCount);

// transform, then each child's hierarchy in child order.
void CollectTransformHierarchy(Transform& transform, std::vector<Transform*>& list);

// The transform at or below root that matches the skeleton best (by node paths when matchPaths,
// else by child names), the first met in pre-order among equals; null when nothing matches.
Transform* FindAvatarRoot(const skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount,
                          Transform& root, bool matchPaths);
} // namespace tarvok::animation
