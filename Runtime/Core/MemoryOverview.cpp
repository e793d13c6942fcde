/*
 * Appends plain-text reports to a caller's string by reading the manager through its public
 * getters, so earlier text is kept and one string can collect both reports.
 */
#include "Runtime/Core/MemoryOverview.h"

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"

void PrintMemoryOverview(const MemoryManager& manager, std::string& text)
{
    text += "Memory overview\n\n";
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        const BaseAllocator* allocator = manager.GetAllocatorAt(i);
        text += FormatString("\n[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                             allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(), allocator->GetReservedBytes());
    }
}

void PrintLabelOverview(const MemoryManager& manager, std::string& text)
{
    text += "Memory by label\n\n";
    for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
    {
        const MemoryManager::LabelStats stats = manager.GetLabelStats(label);
        // A label is skipped only when both figures are zero. Blocks freed under another label
        // than their own can leave one figure non-zero or negative, and such a label is still
        // printed.
        if (stats.blocks == 0 && stats.bytes == 0)
            continue;
        text += FormatString("[ %s ] live: %lldB in %lld blocks\n", GetMemoryLabelName(label),
                             static_cast<long long>(stats.bytes), static_cast<long long>(stats.blocks));
    }
}
