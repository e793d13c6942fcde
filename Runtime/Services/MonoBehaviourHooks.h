#pragma once
// MonoBehaviourHooks: held and called by orvel_mono (MonoBehaviour.cpp (destructor, behaviour
// managers, Transfer)); docs/upcalls.md lists who fills it and when.

class BehaviourList;
class ObjectGUIState;
class AudioCustomFilter;
class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class MonoBehaviour;

// What the behaviour needs of subsystems above this one (the GUI and render managers' behaviour
// lists, and deleting the GUI and audio state it owns). Registered by the layers that have them;
// a null entry (or no table) skips its step.
struct MonoBehaviourHooks
{
    // The immediate-mode GUI manager's list of behaviours with OnGUI.
    BehaviourList* (*getGUIBehaviourList)() = nullptr;
    // The render manager's list of behaviours with OnRenderObject.
    BehaviourList* (*getRenderObjectBehaviourList)() = nullptr;
    // Deletes a behaviour's object GUI state / audio custom filter (when the behaviour goes).
    void (*deleteObjectGUIState)(ObjectGUIState* state) = nullptr;
    void (*deleteAudioCustomFilter)(AudioCustomFilter* filter) = nullptr;
    // The script's own fields in each pass, after the behaviour's native fields (called only when
    // the behaviour has a script instance).
    void (*transferScriptFieldsWrite)(MonoBehaviour& behaviour, BinaryWriteTransfer& transfer) = nullptr;
    void (*transferScriptFieldsRead)(MonoBehaviour& behaviour, BinaryReadTransfer& transfer) = nullptr;
    void (*transferScriptFieldsRemap)(MonoBehaviour& behaviour, PPtrRemapTransfer& transfer) = nullptr;
    void (*transferScriptFieldsTypeTree)(MonoBehaviour& behaviour, TypeTreeBuildTransfer& transfer) = nullptr;
};
// Registers the table (copied); null removes it.
void SetMonoBehaviourHooks(const MonoBehaviourHooks* hooks);
const MonoBehaviourHooks& GetMonoBehaviourHooks();
