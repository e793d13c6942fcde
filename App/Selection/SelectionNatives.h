#pragma once
// Interface of the selection screens' native functions for the scripts (App/Selection): the
// catalogue of characters, dances and stages, and the saved data. Buffers handed to the scripts
// are malloc'd and freed by the scripts through FreeIntPtr (App/Main). The catalogue holds no
// entries (the data carries no selection content): the text look-ups answer null, the arrays no
// item, the integers 0; the saved-data functions read CSaveData.

#include <cstdint>

extern "C" {
// Every character's (stage's) field as a buffer of NUL-terminated texts; *length = bytes.
char* GetArrayFromCharacterResouces(const char* field, int32_t* length);
char* GetArrayFromStageResouces(const char* field, int32_t* length);
// One field of one item as a malloc'd text, null when missing.
char* GetFromCharacterResources(const char* itemKey, const char* field);
char* GetFromDanceResources(const char* itemKey, const char* field);
char* GetFromStageResources(const char* itemKey, const char* field);
int32_t GetIntFromStageResources(const char* itemKey, const char* field);
// The integers of a saved array (a malloc'd buffer, *count items; null and 0 when none).
int32_t* GetArrayFromSaveData(const char* key, int32_t* count);
int32_t GetIntFromSaveData(const char* key);
int32_t GetBoolFromSaveData(const char* key);
}
