/*
 * Fallback for sinks without one contiguous memory area: reports an error, returns null.
 */
#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

#include "Runtime/Core/ErrorReporting.h"

void* CacheWriterBase::GetAddressOfMemory()
{
    ORVEL_ERROR("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
