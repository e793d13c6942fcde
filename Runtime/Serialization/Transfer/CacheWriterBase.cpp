#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

#include "Runtime/Core/ErrorReporting.h"

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
