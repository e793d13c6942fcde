#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"

#include "Runtime/Core/ErrorReporting.h"

PPtrRemapTransfer::PPtrRemapTransfer(uint32_t flags, GenerateIDFunctor* functor, bool writeBack)
    : TransferBase(flags), m_Functor(functor), m_MetaFlagStack(kMemTempAlloc), m_WriteBack(writeBack)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(0);
}

void PPtrRemapTransfer::PushMetaFlag(uint32_t flags)
{
    m_CurrentMetaFlags = flags | m_MetaFlagStack.back();
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
}

void PPtrRemapTransfer::PopMetaFlag()
{
    // The seed entry stays: an unbalanced pop is a class transfer's fault, and the functor keeps
    // getting defined flags.
    if (m_MetaFlagStack.size() <= 1)
    {
        ORVEL_ERROR("PopMetaFlag without a matching PushMetaFlag");
        return;
    }
    m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}
