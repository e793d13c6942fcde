#pragma once
// Interface of the selection screens' native functions for the scripts (App/Selection): the
// catalogue of characters, dances and stages (CResources00Accessor) and the saved data
// (CSaveData). Texts and lists handed to the scripts are fresh malloc'd blocks the scripts free
// through FreeIntPtr (App/Main): a text is NUL-terminated UTF-8 (null when missing); a text list is
// every text followed by one NUL byte, no terminator after the last, its byte length in an out
// parameter (an empty list: a block of length 0); an integer list is count 32-bit integers.
// Out parameters may be null; every non-null out parameter is written on every call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
// Every available character's (every stage's) field in ascending "ID" order, as a text list.
void GetArrayFromCharacterResouces(const char* field, char** buffer, int32_t* length);
void GetArrayFromStageResouces(const char* field, char** buffer, int32_t* length);
// One field of one item as a text, null when the item or field is missing.
char* GetFromCharacterResources(const char* itemKey, const char* field);
char* GetFromDanceResources(const char* itemKey, const char* field);
char* GetFromStageResources(const char* itemKey, const char* field);
// The field read as an integer; 0 when missing.
int32_t GetIntFromStageResources(const char* itemKey, const char* field);
// The saved array under the key as integers: element i is the integer value of element i (an
// integer, a boolean, a real cut toward zero, a text of digits; any other element 0). Both out
// parameters are 0 first; a missing or non-array value gives the count 0 and no block.
void GetArrayFromSaveData(const char* key, int32_t** list, int32_t* count);
int32_t GetIntFromSaveData(const char* key);
int32_t GetBoolFromSaveData(const char* key);
}

// The scripts' buffers: one text as a fresh NUL-terminated block; a list as one block of the
// texts each followed by a NUL byte (never null, even empty), its length into *length.
char* CopyNSStringToCString(std::string_view text);
char* JoinStringsToBuffer(const std::vector<std::string>& strings, int32_t* length);
