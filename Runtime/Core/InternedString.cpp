/*
 * Text is first looked up in a small table that the start-up callbacks build, and copied to the
 * heap only when it is not there. Bit 0 of the handle then steers everything else: when it is
 * clear, releasing does nothing and the handle is the text's address; when it is set, the header
 * in front of the text is counted up and down atomically. Before the table is built, and after its
 * cleanup, the lookup finds nothing and each created text gets a heap copy.
 */
#include "Runtime/Core/InternedString.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
// The text of a heap copy starts right after its 32-bit header.
constexpr size_t kHeaderSize = sizeof(uint32_t);

struct InternedStringTable
{
    dynamic_array<const char*> entries{kMemDynamicArray};
};

// Null outside the span between the init and cleanup callbacks, so every use tests it first.
InternedStringTable* s_Table = nullptr;

// The order matters: InitEmpty takes entry 0 as the empty text.
const char* const kTableTexts[] = {"", "TextMesh"};

void InitInternedStringTable()
{
    if (s_Table != nullptr)
        return;
    InternedStringTable* table = ORVEL_NEW(kMemString, InternedStringTable)();
    for (const char* text : kTableTexts)
    {
        const size_t size = strlen(text) + 1;
        // The 16-byte alignment keeps bit 0 of the entry's address clear; an odd address would be
        // taken for a heap copy and its text for a header.
        char* copy = static_cast<char*>(MallocWithLabel(size, 16, kMemStaticString, kAllocateOptionNone, "", __LINE__));
        memcpy(copy, text, size);
        table->entries.push_back(copy);
    }
    s_Table = table;
}

// A handle that still points at an entry must not read its text after this; releasing it remains
// harmless, as that touches only the handle.
void CleanupInternedStringTable()
{
    if (s_Table == nullptr)
        return;
    for (const char* entry : s_Table->entries)
        FreeWithLabel(const_cast<char*>(entry), kMemStaticString);
    ORVEL_DELETE(s_Table, kMemString);
    s_Table = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_TableCallbacks(InitInternedStringTable, CleanupInternedStringTable);

inline uint32_t* HeaderOf(uintptr_t handle)
{
    return reinterpret_cast<uint32_t*>(handle & ~uintptr_t(1));
}

inline std::atomic_ref<uint32_t> HeaderRef(uintptr_t handle)
{
    return std::atomic_ref<uint32_t>(*HeaderOf(handle));
}

// A new heap copy of text (length bytes) with count 1; returns its handle.
uintptr_t MakeHeapCopy(const char* text, size_t length, MemoryLabel label)
{
    // The alignment leaves bit 0 free for the heap mark and suits the atomic access to the 32-bit
    // header.
    char* block = static_cast<char*>(
        MallocWithLabel(length + kHeaderSize + 1, 16, label, kAllocateOptionNone, "", 79));
    // Label 5 gives 0x00050001: the label above, a count of 1 below.
    const uint32_t header = (static_cast<uint32_t>(label) << 16) | 1u;
    memcpy(block, &header, sizeof(header));
    memcpy(block + kHeaderSize, text, length);
    block[kHeaderSize + length] = '\0';
    return reinterpret_cast<uintptr_t>(block) | 1;
}

const char* FindTableEntry(const char* text)
{
    if (s_Table == nullptr)
        return nullptr;
    for (const char* entry : s_Table->entries)
    {
        if (strcmp(entry, text) == 0)
            return entry;
    }
    return nullptr;
}
} // namespace

void InternedString::Create(const char* text, MemoryLabel label)
{
    // The new text is taken before the old one is released: text may point into this handle's
    // own copy.
    uintptr_t handle = 0;
    if (text != nullptr)
    {
        if (const char* entry = FindTableEntry(text))
        {
            handle = reinterpret_cast<uintptr_t>(entry);
        }
        else
        {
            // A larger label would lose its upper bits in the shift, and the copy would later be
            // freed under another label. Table entries ignore the label, so only this path checks
            // it.
            if (label < 0 || label > 0xFFFF)
            {
                ORVEL_ERROR("InternedString: memory label %d does not fit a string header; using String", label);
                label = kDefaultLabel;
            }
            handle = MakeHeapCopy(text, strlen(text), label);
        }
    }
    Release();
    m_Handle = handle;
}

void InternedString::Assign(const InternedString& other)
{
    // Handles that are already equal share one copy, and each has its own reference, so the count
    // stays as it is.
    if (this == &other || m_Handle == other.m_Handle)
        return;
    uintptr_t handle = other.m_Handle;
    if (handle & 1)
    {
        std::atomic_ref<uint32_t> header = HeaderRef(handle);
        uint32_t current = header.load(std::memory_order_relaxed);
        for (;;)
        {
            if ((current & 0xFFFF) >= kMaxReferenceCount)
            {
                // Incrementing would wrap the count into the label bits, and the copy would be
                // freed while still in use. A private copy costs one allocation instead.
                handle = MakeHeapCopy(other.c_str(), strlen(other.c_str()), static_cast<MemoryLabel>(current >> 16));
                break;
            }
            // Compare-and-exchange ties the limit check to the increment, which a plain add could
            // not do. On failure current is reloaded and checked again. Relaxed order is enough
            // because other's own reference keeps the copy alive.
            if (header.compare_exchange_weak(current, current + 1, std::memory_order_relaxed))
                break;
        }
    }
    Release();
    m_Handle = handle;
}

void InternedString::Release()
{
    const uintptr_t handle = m_Handle;
    m_Handle = 0;
    if ((handle & 1) == 0)
        return;
    // The acquire-release order makes other threads' earlier use of the copy complete before the
    // last holder frees it. The label comes from the value returned here, since the header may be
    // gone once another thread drops its reference.
    const uint32_t previous = HeaderRef(handle).fetch_sub(1, std::memory_order_acq_rel);
    if ((previous & 0xFFFF) == 1)
        FreeWithLabel(HeaderOf(handle), static_cast<MemoryLabel>(previous >> 16));
}

void InternedString::InitEmpty()
{
    Release();
    if (s_Table != nullptr && !s_Table->entries.empty())
        m_Handle = reinterpret_cast<uintptr_t>(s_Table->entries[0]);
    else
        m_Handle = MakeHeapCopy("", 0, kDefaultLabel);
}

const char* InternedString::c_str() const
{
    if (m_Handle == 0)
        return "";
    if (m_Handle & 1)
        return reinterpret_cast<const char*>(HeaderOf(m_Handle)) + kHeaderSize;
    return reinterpret_cast<const char*>(m_Handle);
}

size_t InternedString::length() const
{
    return strlen(c_str());
}

uint32_t InternedString::GetReferenceCount() const
{
    if ((m_Handle & 1) == 0)
        return 0;
    return HeaderRef(m_Handle).load(std::memory_order_relaxed) & 0xFFFF;
}

MemoryLabel InternedString::GetCopyLabel() const
{
    if ((m_Handle & 1) == 0)
        return kMemLabelCount;
    return static_cast<MemoryLabel>(HeaderRef(m_Handle).load(std::memory_order_relaxed) >> 16);
}

bool operator==(const InternedString& a, const InternedString& b)
{
    // Equal handles settle it without reading text, but unequal ones prove nothing: two heap
    // copies can hold the same text.
    return a.m_Handle == b.m_Handle || strcmp(a.c_str(), b.c_str()) == 0;
}

bool operator==(const InternedString& a, const char* b)
{
    return strcmp(a.c_str(), b != nullptr ? b : "") == 0;
}

bool operator<(const InternedString& a, const InternedString& b)
{
    // The order is strcmp's byte order, independent of handle addresses.
    return strcmp(a.c_str(), b.c_str()) < 0;
}

int GetInternedStringTableSize()
{
    return s_Table != nullptr ? static_cast<int>(s_Table->entries.size()) : 0;
}

const char* GetInternedStringTableEntry(int index)
{
    if (s_Table == nullptr || index < 0 || index >= static_cast<int>(s_Table->entries.size()))
        return nullptr;
    return s_Table->entries[index];
}
