/*
 * Logs what the transfer templates cannot store while reading: an error for a missing allocator, a
 * warning for surplus fixed-array elements.
 */
#include "Runtime/Animator/Foundation/TarvokTransfer.h"

#include <atomic>

#include "Runtime/Core/ErrorReporting.h"

namespace tarvok::transferdetail
{
void ReportMissingTransferAllocator(const char* fieldName)
{
    static std::atomic<bool> s_Reported{false};
    // The exchange returns the old value, so among racing threads just one logs, naming its own
    // field.
    if (!s_Reported.exchange(true))
        ORVEL_ERROR("The animation data field '%s' was read without an allocator to hold it; its elements were skipped",
                    fieldName);
}

void ReportStaticArrayOverflow(const char* fieldName, int32_t storedCount, size_t capacity)
{
    ORVEL_WARNING("The stored fixed array '%s' holds %d elements where it has room for %zu; the surplus was skipped",
                  fieldName, storedCount, capacity);
}
} // namespace tarvok::transferdetail
