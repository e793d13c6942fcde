#include "Runtime/Serialization/Loading/Tests/UnusedAssetsTestSupport.h"

#include "Runtime/Objects/PPtrTransfer.h"

template <class TransferFunction>
void UnusedTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Bytes, "m_Bytes");
    // The byte array may end at any offset, so the stream is realigned before the pointers.
    transfer.Align();
    transfer.Transfer(m_Strong, "m_Strong", kMetaStrongPointer);
    transfer.Transfer(m_Weak, "m_Weak");
}
IMPLEMENT_OBJECT_SERIALIZE(UnusedTestAsset)

template <class TransferFunction>
void UnusedTestHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Refs, "m_Refs", kMetaStrongPointer);
    transfer.Transfer(m_Other, "m_Other");
}
IMPLEMENT_OBJECT_SERIALIZE(UnusedTestHolder)

template <class TransferFunction>
void UnusedTestScript::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Both vectors share one index, so their lengths must match; SetLayout keeps them equal.
    for (size_t i = 0; i < m_Layout.size(); ++i)
        transfer.Transfer(m_Values[i], m_Layout[i].c_str());
}
IMPLEMENT_OBJECT_SERIALIZE(UnusedTestScript)

template <class TransferFunction>
void UnusedTestManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Held, "m_Held");
}
IMPLEMENT_OBJECT_SERIALIZE(UnusedTestManager)
