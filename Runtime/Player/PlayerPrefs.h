#pragma once
// PlayerPrefs: the player's typed preferences (integers, floats and texts under string keys), kept
// by the shell's preference store. The store lives above the player, so the player reaches it
// through this hook table, which the shell fills at start-up. Until it does (and in tests that set
// none), every read gives its default, every write stores nothing and reports false, and Sync does
// nothing.
//
// Every key reaches the store with each "@" written "_" (KeyToStoreKey), so "a@b" and "a_b" name
// one entry.
//
// A key holds one value of one type; reading it as another type gives the default (an integer
// stored under "OrvelGraphicsQuality" is not a float).
//
// Main thread only (the store locks for itself where it is shared).

#include <string>

#include "Runtime/Services/PlayerPrefsHooks.h"

class PlayerPrefs
{
public:
    // The stored value, or defaultValue when the key holds none of the type (or no store exists).
    // A null key is reported and gives the default.
    static int GetInt(const char* key, int defaultValue = 0);
    static float GetFloat(const char* key, float defaultValue = 0.0F);
    static std::string GetString(const char* key, const char* defaultValue = "");
    // True when stored. A null key (or value) is reported and stores nothing.
    static bool SetInt(const char* key, int value);
    static bool SetFloat(const char* key, float value);
    static bool SetString(const char* key, const char* value);
    static bool HasKey(const char* key);
    static void DeleteKey(const char* key);
    static void DeleteAll();
    // Writes the store; true without a store (there is nothing to write).
    static bool Sync();
    // The name the store keeps a key under: every "@" becomes "_" ("a@b" and "a_b" are one key).
    static std::string KeyToStoreKey(const char* key);
};
