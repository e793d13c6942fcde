#pragma once
// InternedString: the handle that holds object names. One pointer-sized word that either points
// at the text of an entry of the shared interned-string table (never freed while the engine
// runs), or holds the address of a private, reference-counted heap copy with bit 0 set. A heap
// copy is a 32-bit header followed by the text and its terminating zero: the header's low 16 bits
// are the reference count, its high 16 bits the memory label the copy was allocated under (so the
// last release frees it under the right label without the handle storing it). A null handle holds
// no text and reads as "".
//
// Reference counts change atomically, so a heap copy may be shared by handles on several threads;
// a single handle is not itself thread-safe. A count never wraps: a handle that would take a copy
// past 0xFFFF references gets a fresh private copy instead.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"

class InternedString
{
public:
    // The label of copies made without one (InitEmpty before the table exists, or a label that
    // does not fit the header).
    static constexpr MemoryLabel kDefaultLabel = kMemString;
    static constexpr uint32_t kMaxReferenceCount = 0xFFFF;

    InternedString() : m_Handle(0) {}
    InternedString(const char* text, MemoryLabel label) : m_Handle(0) { Create(text, label); }
    InternedString(const InternedString& other) : m_Handle(0) { Assign(other); }
    InternedString& operator=(const InternedString& other)
    {
        Assign(other);
        return *this;
    }
    ~InternedString() { Release(); }

    // Releases the old text. A text equal (byte-wise) to a table entry shares that entry and
    // allocates nothing; any other text gets a heap copy under label with count 1. A null text
    // leaves the handle null. A label outside 0..0xFFFF is reported and kDefaultLabel used.
    void Create(const char* text, MemoryLabel label);
    // Releases the old text and shares other's (adding one reference to a heap copy).
    void Assign(const InternedString& other);
    // Drops this handle's reference; the last reference frees the copy. The handle becomes null.
    void Release();
    // Releases and points at the table's empty text (a heap copy of "" when the table is not
    // built yet).
    void InitEmpty();

    const char* c_str() const;
    size_t length() const;
    bool empty() const { return c_str()[0] == '\0'; }
    bool IsNull() const { return m_Handle == 0; }
    bool IsHeapCopy() const { return (m_Handle & 1) != 0; }
    // The copy's reference count, 0 for a table entry or a null handle.
    uint32_t GetReferenceCount() const;
    // The label of the heap copy; kMemLabelCount (no label) for a table entry or null handle.
    MemoryLabel GetCopyLabel() const;
    uintptr_t GetHandle() const { return m_Handle; }

    // Comparisons are by text; a null handle compares as "".
    friend bool operator==(const InternedString& a, const InternedString& b);
    friend bool operator==(const InternedString& a, const char* b);
    friend bool operator<(const InternedString& a, const InternedString& b);

private:
    uintptr_t m_Handle;
};

inline bool operator!=(const InternedString& a, const InternedString& b) { return !(a == b); }
inline bool operator!=(const InternedString& a, const char* b) { return !(a == b); }

// The shared table, built by an init callback with "" and "TextMesh" (in that order) and freed
// by its cleanup callback. Exposed for tests and diagnostics.
int GetInternedStringTableSize();
const char* GetInternedStringTableEntry(int index);
