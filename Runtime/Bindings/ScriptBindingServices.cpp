/*
 * Hashes a name in one CRC pass over the view's length, needing no terminator.
 */
#include "Runtime/Bindings/ScriptBindingServices.h"

#include "Runtime/Serialization/WebFile.h"

uint32_t StringToHash(std::string_view name)
{
    return CRC32End(CRC32Update(CRC32Begin(), name.data(), name.size()));
}
