#pragma once
// SetDontDestroyOnLoadRootsProvider: held and called by orvel_loading (UnloadUnusedAssets.cpp);
// docs/upcalls.md lists who fills it and when.

template <class T> class dynamic_array;

// Appends the instance ids of the objects the level state keeps across level loads.
using DontDestroyOnLoadRootsProvider = void (*)(dynamic_array<int>& outInstanceIDs);
// Registers the provider (null removes it).
void SetDontDestroyOnLoadRootsProvider(DontDestroyOnLoadRootsProvider provider);
