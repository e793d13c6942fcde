/*
 * Answers the scripts' C calls from two shared instances, the catalogue and the saved data. A
 * single text is looked up by section, item and field, converted and copied to the heap; a list is
 * first collected as strings, then packed into one block. Saved arrays take their own path and
 * become 32-bit integers. Whatever block reaches a caller belongs to that caller, and null keys
 * are answered here before either instance is asked.
 */
#include "App/Selection/SelectionNatives.h"

#include <cstdlib>
#include <cstring>

#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"

namespace
{
char* SelectionFieldText(const char* section, const char* itemKey, const char* field)
{
    if (itemKey == nullptr || field == nullptr)
        return nullptr;
    const PropertyList& item = CResources00Accessor::sharedInstance().resources(section).Get(itemKey);
    std::string text;
    // The dictionary test comes first, so a field is read only from an item that can hold one. A
    // value with no text form gives null, just as a missing one does.
    if (!item.IsDictionary() || !CatalogueValueAsText(item.Get(field), text))
        return nullptr;
    return CopyNSStringToCString(text);
}

// Passes ownership of the packed block to the caller, or frees it here when there is no buffer to
// receive it. The length is then 0, because no block is left for it to describe.
void SelectionHandOutList(const std::vector<std::string>& strings, char** buffer, int32_t* length)
{
    int32_t size = 0;
    char* block = JoinStringsToBuffer(strings, &size);
    if (buffer != nullptr)
        *buffer = block;
    else
        std::free(block);
    if (length != nullptr)
        *length = buffer != nullptr ? size : 0;
}

// The integer value of one saved element; 0 for a kind without one.
int32_t SavedElementInteger(const PropertyList& element)
{
    switch (element.GetType())
    {
    case PropertyList::kInteger:
    case PropertyList::kBoolean: return static_cast<int32_t>(element.AsInteger());
    case PropertyList::kReal: return static_cast<int32_t>(element.AsReal());
    // Parsing stops at the first character that is not a digit, so "12" gives 12 and "x" gives 0.
    case PropertyList::kString: return static_cast<int32_t>(std::strtol(element.AsString().c_str(), nullptr, 10));
    default: return 0;
    }
}
} // namespace

char* CopyNSStringToCString(std::string_view text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr)
        return nullptr;
    // Copied by size because a string_view need not end in a NUL; the extra byte allocated above
    // takes the terminator.
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

char* JoinStringsToBuffer(const std::vector<std::string>& strings, int32_t* length)
{
    // The first pass only measures: "Ann" and "Bea" need 4 + 4 = 8 bytes. The second pass must
    // write exactly that many.
    size_t size = 0;
    for (const std::string& text : strings)
        size += text.size() + 1;
    // One byte at least, so that an empty list is still a block the scripts can free.
    char* block = static_cast<char*>(std::malloc(size > 0 ? size : 1));
    size_t at = 0;
    if (block != nullptr)
        for (const std::string& text : strings)
        {
            std::memcpy(block + at, text.data(), text.size());
            at += text.size();
            block[at++] = '\0';
        }
    // Counts the bytes really written, so a failed allocation reports 0 along with the null block.
    if (length != nullptr)
        *length = static_cast<int32_t>(at);
    return block;
}

extern "C" {
void GetArrayFromCharacterResouces(const char* field, char** buffer, int32_t* length)
{
    const std::vector<std::string> values =
        field != nullptr ? CResources00Accessor::sharedInstance().getArrayAtCharacterResources(field, true) : std::vector<std::string>();
    SelectionHandOutList(values, buffer, length);
}

void GetArrayFromStageResouces(const char* field, char** buffer, int32_t* length)
{
    const std::vector<std::string> values =
        field != nullptr ? CResources00Accessor::sharedInstance().getArrayAtStageResources(field, true) : std::vector<std::string>();
    SelectionHandOutList(values, buffer, length);
}

char* GetFromCharacterResources(const char* itemKey, const char* field)
{
    return SelectionFieldText(kCharacterResourceSection, itemKey, field);
}

char* GetFromDanceResources(const char* itemKey, const char* field) { return SelectionFieldText(kDanceResourceSection, itemKey, field); }

char* GetFromStageResources(const char* itemKey, const char* field) { return SelectionFieldText(kStageResourceSection, itemKey, field); }

int32_t GetIntFromStageResources(const char* itemKey, const char* field)
{
    if (itemKey == nullptr || field == nullptr)
        return 0;
    return CResources00Accessor::sharedInstance().stageIntegerForKey(itemKey, field);
}

void GetArrayFromSaveData(const char* key, int32_t** list, int32_t* count)
{
    if (list != nullptr)
        *list = nullptr;
    if (count != nullptr)
        *count = 0;
    // Without a list pointer nobody could free the block, so the call ends before allocating and
    // leaves the count at 0.
    if (key == nullptr || list == nullptr)
        return;
    const PropertyList saved = CSaveData::sharedInstance().getSaveData(key);
    if (!saved.IsArray() || saved.Items().empty())
        return;
    const size_t items = saved.Items().size();
    int32_t* block = static_cast<int32_t*>(std::malloc(items * sizeof(int32_t)));
    if (block == nullptr)
        return;
    for (size_t i = 0; i < items; ++i)
        block[i] = SavedElementInteger(saved.Items()[i]);
    *list = block;
    if (count != nullptr)
        *count = static_cast<int32_t>(items);
}

int32_t GetIntFromSaveData(const char* key)
{
    return key != nullptr ? CSaveData::sharedInstance().getSaveDataIntForKey(key) : 0;
}

int32_t GetBoolFromSaveData(const char* key)
{
    return key != nullptr && CSaveData::sharedInstance().getSaveDataBoolForKey(key) ? 1 : 0;
}
}
