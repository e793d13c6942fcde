#pragma once
// How persistent references go through the transfer passes. A reference is stored as two 4-byte
// values, m_FileID then m_PathID:
// - with kTransferFileLocalPointers, the serialized file's local pair, converted to and from the
//   instance id by the persistent manager (instance id 0 is always (0, 0));
// - without it, (instance id, 0); reading takes m_FileID as the instance id and drops m_PathID.
// The remap pass hands the instance id to its functor and stores the answer back when it writes
// back. The type tree describes a reference as "PPtr<ClassName>" with the two "int" children.
//
// PointerOrID links (the component lists and a component's game-object link) go through the same
// paths: their identity is the id of a tagged word or the id of the object at an address, and
// whatever comes back is stored as the tagged id, to be resolved on first use.
//
// Include this header (after SerializeUtility.h) in the .cpp files whose field transfers hold
// references.

#include <cstdint>
#include <string>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

// The type name of a reference to T, built once: "PPtr<" + T::kClassName + ">".
template <class T>
const char* GetPPtrTypeString()
{
    static const std::string s_TypeString = std::string("PPtr<") + T::kClassName + ">";
    return s_TypeString.c_str();
}

// Moves one reference, given as its instance id, through a pass.
template <class TransferFunction>
void TransferPPtrInstanceID(int& instanceID, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        const int remapped = transfer.RemapInstanceID(instanceID);
        if (transfer.IsWritingBack())
            instanceID = remapped;
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        int fileID = instanceID;
        int pathID = 0;
        if (transfer.NeedsInstanceIDRemapping())
            InstanceIDToFileIDAndPathID(instanceID, fileID, pathID);
        transfer.Transfer(fileID, "m_FileID", kMetaHideInEditor);
        transfer.Transfer(pathID, "m_PathID", kMetaHideInEditor);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int fileID = 0;
        int pathID = 0;
        transfer.Transfer(fileID, "m_FileID", kMetaHideInEditor);
        transfer.Transfer(pathID, "m_PathID", kMetaHideInEditor);
        instanceID = transfer.NeedsInstanceIDRemapping() ? FileIDAndPathIDToInstanceID(fileID, pathID) : fileID;
    }
    else
    {
        int fileID = 0;
        int pathID = 0;
        transfer.Transfer(fileID, "m_FileID", kMetaHideInEditor);
        transfer.Transfer(pathID, "m_PathID", kMetaHideInEditor);
    }
}

template <class T>
struct SerializeTraits<PPtr<T>>
{
    static const char* GetTypeString() { return GetPPtrTypeString<T>(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    static constexpr size_t kMinimalByteSize = 8;

    template <class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int instanceID = data.GetInstanceID();
        TransferPPtrInstanceID(instanceID, transfer);
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
            data.SetInstanceID(instanceID);
    }
};

template <class T>
struct SerializeTraits<PointerOrID<T>>
{
    static const char* GetTypeString() { return GetPPtrTypeString<T>(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    static constexpr size_t kMinimalByteSize = 8;

    template <class TransferFunction>
    static void Transfer(PointerOrID<T>& data, TransferFunction& transfer)
    {
        int instanceID = data.GetInstanceID();
        TransferPPtrInstanceID(instanceID, transfer);
        if constexpr (TransferFunction::IsReading())
        {
            data.SetInstanceID(instanceID);
        }
        else if constexpr (TransferFunction::IsRemapPPtrTransfer())
        {
            if (transfer.IsWritingBack())
                data.SetInstanceID(instanceID);
        }
    }
};
