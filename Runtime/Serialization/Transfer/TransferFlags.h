#pragma once
// The two flag words of a field transfer.
//
// Transfer flags: one word given to a pass when it is made, readable by every class transfer. Only
// the bits below change what the passes or the classes do; callers may set others for the class
// transfers they concern.
//
// Meta flags: one word per field, given by the class transfer with the field and kept in the
// field's type-tree node. The type-tree pass and the remap pass accumulate them from the enclosing
// fields. Bits not named here are carried unchanged and change no pass.

#include <cstdint>

enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    // References are stored as the serialized file's local pair (m_FileID, m_PathID), converted
    // through the persistent manager; without it m_FileID holds the instance id and m_PathID 0.
    kTransferFileLocalPointers = 0x1,
    // In the type-tree pass, fields carrying kMetaUnindexed take no index.
    kTransferSkipUnindexed = 0x20,
    // Set on every read from a serialized file.
    kTransferReadFromSerializedFile = 0x100,
    // Data is to be written in the other byte order (the blob writer).
    kTransferSwapEndian = 0x200,
    // Objects are copied inside memory: links between a game object and its components are left
    // out in every pass, meshes transfer uncompressed.
    kTransferMemoryCopy = 0x4000,
    // An object read on the loading thread.
    kTransferLoadingThread = 0x800000,
};

enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    kMetaHideInEditor = 0x1,
    // A UInt8 field that holds a boolean (animation binds it as one).
    kMetaTreatIntegerValueAsBoolean = 0x100,
    // A reference the object depends on; the id collector follows only these.
    kMetaStrongPointer = 0x40,
    // A field the inspector shows in its simple form; carried in the type tree, no pass acts on it.
    kMetaSimpleEditor = 0x800,
    kMetaUnindexed = 0x1000,
    // Set by the type-tree pass on the field after which the stream is aligned to 4.
    kMetaAlignAfter = 0x4000,
    // Set by the type-tree pass on every node holding an aligned field anywhere below it.
    kMetaChildAligned = 0x8000,
    // The math records mark their own node with it.
    kMetaFlowMappingStyle = 0x200000,
    // A field that animation never binds (the fields nested in it are judged by their own flags).
    kMetaDontAnimate = 0x800000,
};
