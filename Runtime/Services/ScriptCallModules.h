#pragma once
// What script behaviours ask of the modules that sit above the script runtime: the cameras' image
// effects, the immediate-mode GUI state, the script audio filters and the managed collision
// records of the two physics modules. The script runtime links none of them; each module
// implements its interface and stores one instance in its holder when it starts (and clears it at
// its cleanup). A getter answers the stored pointer or null, and every caller here skips the work
// when the holder is empty: without a camera module no image effect is registered, without a GUI
// module OnGUI runs without GUI state, without an audio module no filter is made.
//
// The holders are plain pointers written on the main thread at module start-up and teardown.

#include <cstdint>

#include "Runtime/Services/ScriptingTypes.h"

class Component;
class Object;
class MonoBehaviour;
// The modules' own records; the script runtime only stores and hands back pointers to them.
// Deleting the GUI state and the audio filter a behaviour owns goes through MonoBehaviourHooks
// (Runtime/Services/MonoBehaviourHooks.h), which the same modules register.
class ObjectGUIState;
class AudioCustomFilter;
struct AudioFilterDSP;

// The camera's image-effect callback: the behaviour, the source and the destination render
// texture (either may be null: the back buffer). The render textures come as engine objects: their
// class lives in the texture library above this one, and a script only needs their wrappers.
using ImageFilterCallback = void (*)(Object* behaviour, Object* source, Object* destination);

// One image effect in a camera's list.
struct ScriptImageEffect
{
    Object* behaviour = nullptr;
    ImageFilterCallback callback = nullptr;
    // The effect turns high-dynamic-range input into low-dynamic-range output.
    uint8_t transformsToLDR = 0;
    // The effect runs after the opaque geometry, before the transparent one.
    uint8_t afterOpaque = 0;
};

// The cameras (class 20) and their image-effect lists.
class IScriptCameraModule
{
public:
    virtual void InsertImageFilter(Component& camera, const ScriptImageEffect& filter) = 0;
    // Removes the entries with this behaviour and callback.
    virtual void EraseImageFilter(Component& camera, Object* behaviour, ImageFilterCallback callback) = 0;

protected:
    ~IScriptCameraModule() = default;
};

// The immediate-mode GUI state that brackets a behaviour's OnGUI.
class IScriptGUIModule
{
public:
    // The GUI clip state for the current event.
    virtual void BeginGUIClip() = 0;
    // After OnGUI returned normally, and after it left with an exception.
    virtual void EndGUIClip() = 0;
    virtual void EndGUIClipAfterException() = 0;
    // A behaviour's own GUI state (control ids, windows), made on its first OnGUI and deleted with
    // the behaviour.
    virtual ObjectGUIState* CreateObjectGUIState() = 0;
    // Makes the state current (GUI colours white, enabled on, changed off, depth 1) / lets it go.
    virtual void SetCurrentObjectGUIState(ObjectGUIState& state) = 0;
    virtual void ReleaseCurrentObjectGUIState() = 0;
    // Whether the current GUI event was used (its type is 12).
    virtual bool IsCurrentEventUsed() = 0;

protected:
    ~IScriptGUIModule() = default;
};

// The script audio filters ("OnAudioFilterRead").
class IScriptAudioModule
{
public:
    // A filter that reads the behaviour's "OnAudioFilterRead" (on the mixing thread, attached to
    // the runtime for the call).
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour& behaviour) = 0;
    virtual AudioFilterDSP* GetOrCreateAudioCustomFilterDSP(AudioCustomFilter& filter) = 0;
    // Null while the filter has no DSP.
    virtual AudioFilterDSP* GetAudioCustomFilterDSP(AudioCustomFilter& filter) = 0;
    virtual void SetDSPBypass(AudioFilterDSP& dsp, bool bypass) = 0;

protected:
    ~IScriptAudioModule() = default;
};

// The managed records of collision messages, made from the physics modules' native records.
class IScriptCollisionModule
{
public:
    virtual ScriptingObjectPtr CreateManagedCollision(void* collision) = 0;
    virtual ScriptingObjectPtr CreateManagedCollision2D(void* collision) = 0;

protected:
    ~IScriptCollisionModule() = default;
};

IScriptCameraModule* GetScriptCameraModule();
void SetScriptCameraModule(IScriptCameraModule* module);
IScriptGUIModule* GetScriptGUIModule();
void SetScriptGUIModule(IScriptGUIModule* module);
IScriptAudioModule* GetScriptAudioModule();
void SetScriptAudioModule(IScriptAudioModule* module);
IScriptCollisionModule* GetScriptCollisionModule();
void SetScriptCollisionModule(IScriptCollisionModule* module);
