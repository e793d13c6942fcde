/*
 * Maps texture ids to native names through one process-wide hash table, made on first use. Lookups
 * and insertions follow the same probe sequence from the hashed bucket, and erasures leave a
 * marker so that the sequence stays unbroken. Resizing happens inside insertions alone: an erasure
 * just sets a flag, and the next insertion first considers shrinking and then growing. Each
 * rebuild moves the live entries to new buckets, so entry pointers do not survive it.
 */
#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

#include <algorithm>
#include <cstdint>

namespace
{
bool IsReservedTextureKey(int32_t key)
{
    return key == TextureIdHashTable::kEmptyKey || key == TextureIdHashTable::kDeletedKey;
}

// The thresholds: half and a fifth of the bucket count, truncated.
size_t GrowThresholdOf(size_t buckets) { return static_cast<size_t>(static_cast<double>(buckets) * 0.5); }
// For 32 buckets the two thresholds are 16 and 6; for 2048 they are 1024 and 409.
size_t ShrinkThresholdOf(size_t buckets) { return static_cast<size_t>(static_cast<double>(buckets) * 0.2); }

// The least power of two, at least 32, whose half is above count.
size_t BucketsToHold(size_t count)
{
    size_t buckets = TextureIdHashTable::kMinBuckets;
    // The comparison includes equality: 15 entries fit in 32 buckets, but 16 already ask for 64.
    while (static_cast<double>(count) >= static_cast<double>(buckets) * 0.5)
        buckets *= 2;
    return buckets;
}

// Null until first needed. Removing, querying and counting treat null as an empty map and do not
// create the table.
TextureIdHashTable* s_Table = nullptr;
} // namespace

uint32_t TextureIdHashTable::Hash(int32_t key)
{
    // Unsigned arithmetic wraps modulo 2^32, which the mix depends on; signed overflow would be
    // undefined.
    uint32_t k = static_cast<uint32_t>(key);
    k = k + 0x7ed55d16u + (k << 12);
    k = k ^ 0xc761c23cu ^ (k >> 19);
    k = k + 0x165667b1u + (k << 5);
    k = (k + 0xd3a2646cu) ^ (k << 9);
    k = k + 0xfd7046c5u + (k << 3);
    k = k ^ 0xb55a4f09u ^ (k >> 16);
    return k;
}

TextureIdHashTable::TextureIdHashTable() : m_Buckets(kMemSTL)
{
    Rebuild(kMinBuckets);
}

// The loop has no other exit than a match or an empty bucket. It ends because entries, deleted
// ones included, fill at most half the table, and growing steps over a power of two reach every
// bucket.
size_t TextureIdHashTable::Probe(int32_t key, bool& found) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = Hash(key) & mask;
    for (size_t n = 1;; ++n)
    {
        const int32_t held = m_Buckets[bucket].key;
        if (held == key)
        {
            found = true;
            return bucket;
        }
        if (held == kEmptyKey)
        {
            found = false;
            return bucket;
        }
        bucket = (bucket + n) & mask;
    }
}

const TextureIdHashTable::Entry* TextureIdHashTable::Find(int32_t key) const
{
    if (GetLiveCount() == 0 || IsReservedTextureKey(key))
        return nullptr;
    bool found = false;
    const size_t bucket = Probe(key, found);
    return found ? &m_Buckets[bucket] : nullptr;
}

TextureIdHashTable::Entry* TextureIdHashTable::Find(int32_t key)
{
    return const_cast<Entry*>(static_cast<const TextureIdHashTable*>(this)->Find(key));
}

std::pair<TextureIdHashTable::Entry*, bool> TextureIdHashTable::Insert(int32_t key, uint32_t value)
{
    if (IsReservedTextureKey(key))
        return {nullptr, false};
    // Room is made before the mask and bucket are computed, since a rebuild changes both. This
    // runs even if the key turns out to be present, so any insertion can invalidate earlier entry
    // pointers.
    MakeRoom(1);
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = Hash(key) & mask;
    size_t firstDeleted = SIZE_MAX;
    for (size_t n = 1;; ++n)
    {
        Entry& entry = m_Buckets[bucket];
        if (entry.key == key)
            return {&entry, false};
        if (entry.key == kEmptyKey)
            break;
        // The first deleted bucket is only remembered here. The search must go on to an empty
        // bucket, because the key may sit further along and would otherwise be stored twice.
        if (entry.key == kDeletedKey && firstDeleted == SIZE_MAX)
            firstDeleted = bucket;
        bucket = (bucket + n) & mask;
    }
    if (firstDeleted != SIZE_MAX)
    {
        bucket = firstDeleted;
        // The reused bucket is already part of m_Entries, so lowering the deleted count alone
        // raises the live count by one.
        --m_Deleted;
    }
    else
        ++m_Entries;
    m_Buckets[bucket] = {key, value};
    return {&m_Buckets[bucket], true};
}

bool TextureIdHashTable::Erase(int32_t key)
{
    Entry* entry = Find(key);
    if (entry == nullptr)
        return false;
    *entry = {kDeletedKey, 0};
    // The bucket was marked deleted, not empty, because an empty one would end the probe for keys
    // stored beyond it.
    ++m_Deleted;
    m_ConsiderShrink = true;
    return true;
}

void TextureIdHashTable::MakeRoom(size_t delta)
{
    if (m_ConsiderShrink)
        MaybeShrink();
    const size_t needed = m_Entries + delta;
    if (needed <= m_GrowThreshold)
        return;
    if (m_Buckets.size() >= BucketsToHold(needed))
        return;
    // Deleted entries count towards triggering the rebuild but not towards its size, so a table
    // crowded with them may be rebuilt at the same size just to drop them.
    Rebuild(BucketsToHold(needed - m_Deleted));
}

void TextureIdHashTable::MaybeShrink()
{
    const size_t live = GetLiveCount();
    if (live < m_ShrinkThreshold && m_Buckets.size() > kMinBuckets)
    {
        size_t size = m_Buckets.size() / 2;
        while (size > kMinBuckets && static_cast<double>(live) < static_cast<double>(size) * 0.2)
            size /= 2;
        Rebuild(size);
    }
    // Cleared even when nothing shrank, so the question is not asked again until another erasure.
    m_ConsiderShrink = false;
}

void TextureIdHashTable::Rebuild(size_t bucketCount)
{
    const size_t live = GetLiveCount();
    size_t size = std::max(bucketCount, kMinBuckets);
    // Enlarges a requested size that the live entries would fill to half or more, whatever the
    // caller passed.
    while (static_cast<double>(live) >= static_cast<double>(size) * 0.5)
        size *= 2;
    const dynamic_array<Entry> old(std::move(m_Buckets));
    m_Buckets = dynamic_array<Entry>(kMemSTL);
    m_Buckets.resize_initialized(size, Entry{kEmptyKey, 0});
    const size_t mask = size - 1;
    for (const Entry& entry : old)
    {
        if (IsReservedTextureKey(entry.key))
            continue;
        size_t bucket = Hash(entry.key) & mask;
        // No keys are compared: live keys are unique and the new buckets hold no deleted markers,
        // so the first empty one is right.
        for (size_t n = 1; m_Buckets[bucket].key != kEmptyKey; ++n)
            bucket = (bucket + n) & mask;
        m_Buckets[bucket] = entry;
    }
    m_Entries = live;
    m_Deleted = 0;
    m_GrowThreshold = GrowThresholdOf(size);
    m_ShrinkThreshold = ShrinkThresholdOf(size);
}

// ---------------------------------------------------------------------------------------------

void TextureIdMap::Initialize()
{
    if (s_Table == nullptr)
        s_Table = new TextureIdHashTable();
}

void TextureIdMap::Uninitialize()
{
    delete s_Table;
    s_Table = nullptr;
}

TextureIdHashTable& TextureIdMap::GetTable()
{
    Initialize();
    return *s_Table;
}

void TextureIdMap::UpdateTexture(TextureID texture, uintptr_t nativeName)
{
    // Must come before the insertion, which answers a null entry for these keys that the last line
    // would dereference.
    if (IsReservedTextureKey(texture.m_ID))
    {
        ORVEL_ERROR("Texture identifier %d cannot be mapped", texture.m_ID);
        return;
    }
    const std::pair<TextureIdHashTable::Entry*, bool> inserted = GetTable().Insert(texture.m_ID, static_cast<uint32_t>(nativeName));
    // Insert leaves a present entry's value alone, so this write is what makes an update
    // overwrite.
    inserted.first->value = static_cast<uint32_t>(nativeName);
}

void TextureIdMap::RemoveTexture(TextureID texture)
{
    if (s_Table != nullptr)
        s_Table->Erase(texture.m_ID);
}

uintptr_t TextureIdMap::QueryNativeTexture(TextureID texture)
{
    if (s_Table == nullptr)
        return 0;
    const TextureIdHashTable::Entry* entry = s_Table->Find(texture.m_ID);
    return entry != nullptr ? entry->value : 0;
}

size_t TextureIdMap::GetCount()
{
    return s_Table != nullptr ? s_Table->GetLiveCount() : 0;
}
