#pragma once
// PlayerPrefsHooks: held and called by orvel_player (PlayerPrefs.cpp); docs/upcalls.md lists who
// fills it and when.

#include <string>

struct PlayerPrefsHooks
{
    // Each getter answers false when the key holds no value of its type.
    bool (*getInt)(const char* key, int& outValue) = nullptr;
    bool (*getFloat)(const char* key, float& outValue) = nullptr;
    bool (*getString)(const char* key, std::string& outValue) = nullptr;
    bool (*setInt)(const char* key, int value) = nullptr;
    bool (*setFloat)(const char* key, float value) = nullptr;
    bool (*setString)(const char* key, const char* value) = nullptr;
    bool (*hasKey)(const char* key) = nullptr;
    void (*deleteKey)(const char* key) = nullptr;
    void (*deleteAll)() = nullptr;
    // Writes the store to its file; false when the write failed (reported by the store).
    bool (*sync)() = nullptr;
};
// Replaces the table (copied); null empties it.
void SetPlayerPrefsHooks(const PlayerPrefsHooks* hooks);
