#pragma once
// The manager context: one process-wide table of the engine's singleton managers, indexed by a
// fixed slot number. Every manager class reaches its own instance through its slot (a one-line
// accessor beside the class), and other subsystems reach each other's managers the same way.
//
// Slots 0-16 hold the global managers, read once from "mainData" at start-up and alive until
// shut-down; slots 17-21 hold the level managers of the current scene, refilled on every level
// load that replaces the scene. Each slot expects one class, named in the table below and resolved
// to a class id by name once the classes are registered; a slot whose class is not registered has
// class id -1 and stays empty (slot 13 always: its class does not exist in this system).
//
// Main thread only; the table is not locked.

#include <string>

class GameManager;
template <class T> class dynamic_array;
class AwakeAfterLoadQueue;

struct ManagerContext
{
    enum Slot : int
    {
        kPlayerSettings = 0,
        kInputManager = 1,
        kTagManager = 2,
        kAudioManager = 3,
        kScriptMapper = 4,
        kMonoManager = 5,
        kGraphicsSettings = 6,
        kTimeManager = 7,
        kDelayedCallManager = 8,
        kPhysicsManager = 9,
        kBuildSettings = 10,
        kQualitySettings = 11,
        kResourceManager = 12,
        kNetworkManager = 13,
        kMasterServerInterface = 14,
        kNavMeshLayers = 15,
        kPhysics2DSettings = 16,
        kGlobalManagerCount = 17,
        kSceneSettings = 17,
        kRenderSettings = 18,
        kHaloManager = 19,
        kLightmapSettings = 20,
        kNavMeshSettings = 21,
        kManagerCount = 22,
    };

    GameManager* m_Managers[kManagerCount];
    int m_ManagerClassIDs[kManagerCount];

    // Sets every class id to -1, then looks each slot's class name up in the class registry. Run
    // once the classes are registered and their derived-from matrix is built.
    static void InitializeClassIDs();
    // The class name a slot expects ("" outside 0-21).
    static const char* GetSlotClassName(int slot);
    static bool IsGlobalSlot(int slot) { return slot >= 0 && slot < kGlobalManagerCount; }
};

// The slot's manager, or null when it is empty. An index outside 0-21 is reported and gives null.
GameManager* GetManagerFromContext(int index);
// Stores the manager (or null) into the slot. An index outside 0-21 is reported and ignored.
void SetManagerInContext(int index, GameManager* manager);
// The whole table, for code that scans every slot.
const ManagerContext& GetManagerContext();
// The same as GetManagerFromContext; the name the game-manager bases use.
inline GameManager* GetManagerFromContextByIndex(int index) { return GetManagerFromContext(index); }

// Reads the five managers that the start-up needs before graphics exist (slots 0, 1, 10, 6, 11 in
// that order) from the serialized file at path. Returns an error text, empty on success; stops at
// the first slot that stays empty or holds a manager of the wrong class.
std::string PreloadGlobalManagers(const char* path);
// Fills the global slots 0-16 from the file at path: each class found in the file is loaded, a
// class that is missing is created from code with its defaults (and said on the console). Then
// checks the slots with CollectGlobalManagers and, when they hold, reserves the instance-id ranges
// of the loaded world. Returns an error text, empty on success.
std::string PlayerLoadGlobalManagers(const char* path);
// Refills every slot from the live managers: exactly one object deriving from the slot's class is
// stored, otherwise the slot stays empty. Returns " Missing <name>" and " Too many instances of
// <name>" entries for the global slots that fail, empty when every global slot is filled.
std::string CollectGlobalManagers();
// After a level that replaces the scene has been read and registered: wakes the queue's managers
// (mode 3), then fills every slot from the live managers of its exact class, creating missing ones
// from code; several of a class are reported and the first in address order is kept.
void CollectLevelGameManagers(AwakeAfterLoadQueue& awakeQueue);
// Destroys the managers in the context that derive from LevelGameManager (their destructors clear
// their slots).
void DestroyLevelGameManagers();
// Appends, in slot order, the instance ids of the non-empty slots holding level managers.
void GetLevelGameManagerInstanceIDs(dynamic_array<int>& outInstanceIDs);

// The engine-wide play flag: true from process start and never cleared in the player.
bool IsWorldPlaying();

// One line per slot, "slot: class name: state", for diagnostics and the player's report of what
// it loaded (state: the manager's instance id, "empty", or "class not registered").
std::string DescribeManagerContext();
