#pragma once
// TransferBase: what every transfer pass starts with, the transfer flags the pass was made with and
// the user data pointer (null unless a caller sets it: the animation assets set it to the allocator
// of their relocatable constants while they transfer them), and the operations that only some
// passes act on, as nothing.
// A pass that acts on one declares its own, which hides this one.

#include <cstdint>

#include "Runtime/Serialization/Transfer/TransferFlags.h"

class TransferBase
{
public:
    explicit TransferBase(uint32_t flags) : m_Flags(flags) {}

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    // References are stored as the serialized file's local pair rather than as instance ids.
    bool NeedsInstanceIDRemapping() const { return HasFlag(kTransferFileLocalPointers); }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    // Layout versions and meta flags matter to the type-tree pass, the meta-flag stack to the remap
    // pass; the byte passes ignore all of them.
    void SetVersion(int) {}
    void AddMetaFlag(uint32_t) {}
    void PushMetaFlag(uint32_t) {}
    void PopMetaFlag() {}

protected:
    uint32_t m_Flags;
    void* m_UserData = nullptr;
};
