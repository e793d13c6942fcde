#pragma once
// The memory overviews: text reports of what the memory manager's allocators and labels hold, for
// the out-of-memory report and the player's memory self-check. Kept apart from MemoryManager.h,
// which nearly every source includes, so that those sources do not all pull in <string>.

#include <string>

class MemoryManager;

// Appends "Memory overview" with one line per allocator of the manager's list.
void PrintMemoryOverview(const MemoryManager& manager, std::string& text);
// Appends "Memory by label" with one line per label that has live blocks: live bytes and block count.
void PrintLabelOverview(const MemoryManager& manager, std::string& text);
