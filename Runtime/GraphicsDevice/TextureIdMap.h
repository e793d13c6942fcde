#pragma once
// TextureIdMap: the process-wide map from engine texture identifiers to the API's texture names
// (GL names here), an open-addressing hash table of 8-byte entries (TextureIdHashTable) with the
// keys -1 (empty) and -2 (deleted) reserved. It keeps lookups allocation-free and is resized only
// when an insertion finds it half full, or below a fifth full after an erasure. The device creates
// it on construction; it lives for the process.
//
// Main thread only (texture creation and binding happen there).

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// The table: keys are texture ids, values 32-bit native handles.
//
// - Hash: Robert Jenkins' 32-bit integer mix; the first bucket is hash & (buckets - 1) and the
//   n-th further probe moves n buckets on from the previous one (triangular probing).
// - Buckets: a power of two, at least 32. The entry count includes deleted entries. An insertion
//   first makes room: it shrinks when an erasure asked for it (below: live entries < buckets / 5),
//   then grows when entries + 1 pass buckets / 2, rebuilding into the least power of two whose half
//   holds the live entries + 1. A rebuild drops the deleted entries.
// - Erase marks the bucket deleted (nothing is freed) and lets the next insertion consider
//   shrinking.
class TextureIdHashTable
{
public:
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;
    static constexpr size_t kMinBuckets = 32;

    struct Entry
    {
        int32_t key;
        uint32_t value;
    };

    TextureIdHashTable();

    // The entry of key, or null (end). The reserved keys are never found.
    Entry* Find(int32_t key);
    const Entry* Find(int32_t key) const;
    // Inserts key -> value unless key is present; answers the entry and whether it was inserted
    // (a present entry keeps its value). The reserved keys are refused: (null, false).
    std::pair<Entry*, bool> Insert(int32_t key, uint32_t value);
    // Whether key was present (and is now removed).
    bool Erase(int32_t key);

    size_t GetLiveCount() const { return m_Entries - m_Deleted; }
    size_t GetEntryCount() const { return m_Entries; } // deleted entries included
    size_t GetDeletedCount() const { return m_Deleted; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

    // Calls f(entry) for every live entry (empty and deleted buckets are passed over).
    template <class Function>
    void ForEach(Function&& f) const
    {
        for (const Entry& entry : m_Buckets)
            if (entry.key != kEmptyKey && entry.key != kDeletedKey)
                f(entry);
    }

    static uint32_t Hash(int32_t key);

private:
    // The bucket holding key, or the index of the empty bucket where its probe ends (found false).
    size_t Probe(int32_t key, bool& found) const;
    void MakeRoom(size_t delta);
    void MaybeShrink();
    void Rebuild(size_t bucketCount);

    dynamic_array<Entry> m_Buckets;
    size_t m_Entries = 0;
    size_t m_Deleted = 0;
    size_t m_GrowThreshold = 0;
    size_t m_ShrinkThreshold = 0;
    bool m_ConsiderShrink = false;
};

class TextureIdMap
{
public:
    // Makes sure the process-wide map exists.
    static void Initialize();
    // Frees it (tests; the engine keeps it to the end).
    static void Uninitialize();

    // Inserts or overwrites. Identifiers -1 and -2 are the map's markers and are refused (error).
    static void UpdateTexture(TextureID texture, uintptr_t nativeName);
    static void RemoveTexture(TextureID texture);
    // The native name, or 0 when the identifier is not mapped.
    static uintptr_t QueryNativeTexture(TextureID texture);
    static size_t GetCount();

    // The table itself (made when missing): Find, Insert (keeps a present entry), Erase, ForEach.
    static TextureIdHashTable& GetTable();
};
