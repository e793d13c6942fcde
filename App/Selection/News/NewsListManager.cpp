/*
 * Loads the bundled news list into a process-wide cache and tracks which items have been read as
 * bits of one saved integer. Lookups go through CNewsListAccessor::resources(), which fills the
 * cache on first use; reset() empties it. readBit() turns an item's id into a bit position, and
 * isNewNews(), setNewsReaded() and readCount() all rely on it, so they agree on which items can be
 * marked. References to items point into the cache and do not outlive a reset().
 */
#include "App/Selection/News/NewsListManager.h"

#include <optional>
#include <set>

#include "App/Selection/SaveData.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
// The optional separates "not read yet" from "read, but empty", so a missing or damaged file is
// not tried again on each call.
std::optional<std::vector<PropertyList>>& Cache()
{
    static std::optional<std::vector<PropertyList>> items;
    return items;
}

std::vector<PropertyList> ReadNewsList()
{
    std::vector<PropertyList> items;
    const std::string path = GetMainBundle().PathForResource("NewsList", "plist");
    if (path.empty())
        return items;
    PropertyList list;
    const PropertyListReadResult read = ReadPropertyListFile(path, list);
    if (!read.ok || !list.IsArray())
    {
        ORVEL_ERROR("News list '%s': not a list of news items", path.c_str());
        return items;
    }
    std::set<int64_t> ids;
    for (size_t index = 0; index < list.Items().size(); ++index)
    {
        const PropertyList& item = list.Items()[index];
        if (!item.IsDictionary() || item.Get("id").GetType() != PropertyList::kInteger)
        {
            ORVEL_ERROR("News list '%s': item %zu has no integer \"id\"; left out", path.c_str(), index);
            continue;
        }
        if (!ids.insert(item.Get("id").AsInteger()).second)
        {
            ORVEL_ERROR("News list '%s': item %zu repeats the id %lld; left out", path.c_str(), index,
                        static_cast<long long>(item.Get("id").AsInteger()));
            continue;
        }
        items.push_back(item);
    }
    return items;
}
} // namespace

const std::vector<PropertyList>& CNewsListAccessor::resources()
{
    if (!Cache().has_value())
        Cache() = ReadNewsList();
    return *Cache();
}

void CNewsListAccessor::reset() { Cache().reset(); }

CNewsListManager& CNewsListManager::sharedInstance()
{
    static CNewsListManager shared;
    return shared;
}

const PropertyList& CNewsListManager::getNewsIndex(int index) const
{
    static const PropertyList none;
    const std::vector<PropertyList>& items = CNewsListAccessor::resources();
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : none;
}

// The remainder by 256 is taken first and must then be below 32: id 5 gives bit 5, id 40 gives -1,
// and id 261 gives bit 5 as well.
int CNewsListManager::readBit(const PropertyList& item)
{
    const int64_t id = item.Get("id").AsInteger(-1);
    if (id < 0)
        return -1;
    const int64_t bit = id % 256;
    return bit < 32 ? static_cast<int>(bit) : -1;
}

bool CNewsListManager::isNewNews(const PropertyList& item) const
{
    const CSaveData& save = CSaveData::sharedInstance();
    const int bit = readBit(item);
    const uint32_t read = static_cast<uint32_t>(save.getSaveDataIntForKey(kSaveDataNewsReadIdKey));
    // The test for a missing bit comes first because shifting by -1 is undefined.
    const bool unread = bit < 0 || (read & (1u << bit)) == 0;
    return unread && item.Get("version").AsString() == save.getSaveDataStringForKey(kSaveDataNewsLastVersionKey);
}

void CNewsListManager::setNewsReaded(const PropertyList& item)
{
    const int bit = readBit(item);
    if (bit < 0)
        return;
    CSaveData& save = CSaveData::sharedInstance();
    const uint32_t read = static_cast<uint32_t>(save.getSaveDataIntForKey(kSaveDataNewsReadIdKey)) | (1u << bit);
    // With bit 31 set the saved integer is negative; the readers cast it back to uint32_t and get
    // the same bits.
    save.setSaveData(PropertyList::Integer(static_cast<int32_t>(read)), kSaveDataNewsReadIdKey);
}

int CNewsListManager::readCount() const
{
    const uint32_t read = static_cast<uint32_t>(CSaveData::sharedInstance().getSaveDataIntForKey(kSaveDataNewsReadIdKey));
    int count = 0;
    for (const PropertyList& item : CNewsListAccessor::resources())
    {
        const int bit = readBit(item);
        if (bit >= 0 && (read & (1u << bit)) != 0)
            ++count;
    }
    return count;
}
