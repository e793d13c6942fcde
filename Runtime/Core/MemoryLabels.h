#pragma once
// Memory labels: every engine allocation names one. Ids 0..85 are the built-in labels of
// MemoryLabels.def; kMemLabelCount (86) stands for no label at all; ids above it are custom labels.

#include <cstdint>

using MemoryLabel = int32_t;

namespace MemoryLabelIds
{
enum : int32_t
{
#define ORVEL_MEMORY_LABEL(name) name,
#include "Runtime/Core/MemoryLabels.def"
#undef ORVEL_MEMORY_LABEL
    Count
};
}

#define ORVEL_MEMORY_LABEL(name) inline constexpr MemoryLabel kMem##name = MemoryLabelIds::name;
#include "Runtime/Core/MemoryLabels.def"
#undef ORVEL_MEMORY_LABEL

inline constexpr MemoryLabel kMemLabelCount = MemoryLabelIds::Count;
static_assert(kMemLabelCount == 86, "the built-in label table has 86 entries");

// The label's name for reports: the built-in name, "Custom" for ids above the built-in range,
// and "None" for kMemLabelCount or a negative id.
const char* GetMemoryLabelName(MemoryLabel label);

inline bool IsBuiltinMemoryLabel(MemoryLabel label) { return label >= 0 && label < kMemLabelCount; }
