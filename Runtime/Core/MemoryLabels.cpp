/*
 * Turns label ids into report names through a table expanded from the list that numbers them.
 */
#include "Runtime/Core/MemoryLabels.h"

namespace
{
const char* const kMemoryLabelNames[] = {
#define ORVEL_MEMORY_LABEL(name) #name,
#include "Runtime/Core/MemoryLabels.def"
#undef ORVEL_MEMORY_LABEL
};
static_assert(sizeof(kMemoryLabelNames) / sizeof(kMemoryLabelNames[0]) == kMemLabelCount);
} // namespace

const char* GetMemoryLabelName(MemoryLabel label)
{
    if (IsBuiltinMemoryLabel(label))
        return kMemoryLabelNames[label];
    // Strictly greater, so 87 is custom while 86 falls through with the negatives.
    if (label > kMemLabelCount)
        return "Custom";
    return "None";
}
