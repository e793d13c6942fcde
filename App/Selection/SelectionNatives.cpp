#include "App/Selection/SelectionNatives.h"

#include "App/Selection/SaveData.h"

// The catalogue of the selection screens holds no entries: every look-up answers its empty value,
// and the out counts are set to 0 so that a script never reads a stale one.

namespace
{
void SetZero(int32_t* out)
{
    if (out != nullptr)
        *out = 0;
}
} // namespace

extern "C" {
char* GetArrayFromCharacterResouces(const char*, int32_t* length)
{
    SetZero(length);
    return nullptr;
}

char* GetArrayFromStageResouces(const char*, int32_t* length)
{
    SetZero(length);
    return nullptr;
}

char* GetFromCharacterResources(const char*, const char*) { return nullptr; }
char* GetFromDanceResources(const char*, const char*) { return nullptr; }
char* GetFromStageResources(const char*, const char*) { return nullptr; }
int32_t GetIntFromStageResources(const char*, const char*) { return 0; }

int32_t* GetArrayFromSaveData(const char*, int32_t* count)
{
    // The saved data holds no arrays yet (the selection screens write none).
    SetZero(count);
    return nullptr;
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
