#pragma once
// The news items of the bundle's property list "NewsList" (an array of dictionaries: "id",
// "version", "title", "heading", "text") and their read marks. CNewsListAccessor reads the file
// once per run; CNewsListManager answers for the items and keeps the read set in the saved data:
// "news_readed_id" holds one bit per item id (0 to 31) for the app version in
// "news_last_version". An item is new while its bit is clear and its "version" is that version.
//
// Damaged lists are read as far as they make sense: an entry that is no dictionary, or whose "id"
// is no integer, is left out, and so is an entry whose id an earlier one already has (both would
// share one read bit), each with an error. Ids below 0 or of 32 and more have no bit: such an item
// stays new while its version matches (a shift of 32 or more never happens).
//
//   CNewsListManager& news = CNewsListManager::sharedInstance();
//   for (int i = 0; i < news.getNewsCount(); ++i) if (news.isNewNews(news.getNewsIndex(i))) ...

#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

class CNewsListAccessor
{
public:
    // The items of the file (read on first use; none for a missing or damaged file).
    static const std::vector<PropertyList>& resources();
    // Reads the file again on next use (tests, a new bundle).
    static void reset();
};

class CNewsListManager
{
public:
    static CNewsListManager& sharedInstance();
    int getNewsCount() const { return static_cast<int>(CNewsListAccessor::resources().size()); }
    int getNewsListCount() const { return getNewsCount(); }
    // The item at the index (none out of range).
    const PropertyList& getNewsIndex(int index) const;
    bool isNewNews(const PropertyList& item) const;
    void setNewsReaded(const PropertyList& item);
    // Items whose bit is set (the run's summary).
    int readCount() const;
    // The item's bit in the read set; -1 for none.
    static int readBit(const PropertyList& item);
};
