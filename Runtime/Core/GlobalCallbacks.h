#pragma once
// Eight global lists of hook functions that modules attach to engine events. Each list has six
// slots; registration happens on the main thread (mostly from class start-up) and nothing locks.

using GlobalCallbackFunction = void (*)();

struct CallbackList
{
    static constexpr int kSlotCount = 6;

    // Stores the function in the first empty slot. A full list is reported (error) and the
    // function is not registered; a null function is reported and ignored. Returns whether the
    // function was stored. A function may be registered more than once.
    bool Register(GlobalCallbackFunction function);
    // Empties every slot holding the function.
    void Unregister(GlobalCallbackFunction function);
    // Calls every non-empty slot from the first to the last. A callback may unregister itself
    // (or others) while the list runs.
    void Invoke();
    bool Contains(GlobalCallbackFunction function) const;

    GlobalCallbackFunction m_Slots[kSlotCount] = {};
};

struct GlobalCallbacks
{
    static constexpr int kListCount = 8;

    // The lists with a role; the others are free and nothing invokes them.
    enum ListIndex : int
    {
        // Invoked by the player's level switch once the new level is in place.
        kLevelWasLoaded = 0,
        // Attached to by legacy animation; the engine never invokes it.
        kLegacyAnimation = 1,
        // Invoked by the engine's clean-up.
        kEngineCleanup = 2,
        // Invoked once the engine's graphics are initialised.
        kGraphicsInitialized = 5,
    };

    CallbackList& levelWasLoaded() { return lists[kLevelWasLoaded]; }
    CallbackList& legacyAnimation() { return lists[kLegacyAnimation]; }
    CallbackList& engineCleanup() { return lists[kEngineCleanup]; }
    CallbackList& graphicsInitialized() { return lists[kGraphicsInitialized]; }
    CallbackList& list3() { return lists[3]; }
    CallbackList& list4() { return lists[4]; }
    CallbackList& list6() { return lists[6]; }
    CallbackList& list7() { return lists[7]; }

    CallbackList lists[kListCount];
};

GlobalCallbacks& GetGlobalCallbacks();
