#pragma once
// Avatar (class id 90, base NamedObject, concrete): the asset that describes a character's
// skeleton, its poses and, for a humanoid, its human description, as one avatar constant
// (AvatarConstant.h) carved from the avatar's own chained allocator (blocks of 4096 bytes). The
// constant is never freed piecewise: the allocator's Reset frees it whole when the avatar goes.
//
// Stored form: "m_Name"; "m_AvatarSize" (unsigned int: the bytes the constant takes in memory,
// reserved as one block before a first read); "m_Avatar" ("AvatarConstant", version 3); "m_TOS"
// (map of unsigned int to string, the table of strings: each path hash with the path it was made
// from, written in ascending key order; a repeated stored key keeps its first string). A missing
// constant or link is made with its defaults before it is written or read, so an avatar written
// without a constant reads back as one with every default.
//
// A stored m_AvatarSize is only a hint: it is reserved when it is no more than a few times what
// the rest of the stream could describe, so a damaged size cannot ask for more memory than the
// record could ever fill (the records are then carved from ordinary blocks).
//
// Users (the animators bound to the avatar) link into its user list; after every load and when
// the avatar is destroyed, each of them is sent "OnDidModifyAvatar" (before the constant's memory
// goes).
//
// Main thread only, but for the read pass, which may run on the loading thread before the avatar
// is visible to anyone else.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/ObjectLinkList.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

class Avatar : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Avatar, NamedObject)

    static constexpr size_t kAllocatorBlockSize = 4096;
    using TOSMap = std::map<uint32_t, std::string>;

    Avatar(MemoryLabel label, ObjectCreationMode mode);
    ~Avatar() override;

    DECLARE_OBJECT_SERIALIZE()
    // Sends "OnDidModifyAvatar" to every user.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Rebuilds m_HumanSkeletonIndexArray when its length is not the human skeleton's node count.
    void CheckConsistency() override;

    // The constant, or null before it is read or set.
    tarvok::animation::AvatarConstant* GetAsset() const { return m_Avatar; }
    // The allocator that owns the constant: builders carve a new constant from it, then set it.
    tarvok::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    // Takes a constant carved from GetAllocator(); m_AvatarSize becomes its measured size.
    void SetAsset(tarvok::animation::AvatarConstant* constant);
    uint32_t GetAvatarSize() const { return m_AvatarSize; }

    const TOSMap& GetTOS() const { return m_TOS; }
    void SetTOS(const TOSMap& tos) { m_TOS = tos; }

    // True when the constant exists, it has a human and the human's skeleton has a node.
    bool IsHuman() const;
    // 0 unless IsHuman(); else the length of the axes of the node bound to the left foot.
    float GetLeftFeetBottomHeight() const;
    // The human skeleton node bound to human bone 0 … 53, or -1 (a bone outside that range, no
    // human, or a finger of a hand the human does not have). The avatar must have a constant.
    int GetSkeletonIndexFromHumanBone(int bone) const;

    // The animators bound to the avatar.
    ObjectLinkList& GetUsers() { return m_Users; }

private:
    // The constant exists (a new one with defaults when there was none).
    tarvok::animation::AvatarConstant& EnsureConstant();

    tarvok::memory::ChainedAllocator m_Allocator;
    tarvok::animation::AvatarConstant* m_Avatar = nullptr;
    TOSMap m_TOS;
    uint32_t m_AvatarSize = 0;
    ObjectLinkList m_Users;
};
