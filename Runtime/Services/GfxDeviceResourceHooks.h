#pragma once
// GfxDeviceResourceHooks: held and called by orvel_gfx (GfxDevice.cpp (ReloadGraphicsResources,
// InsertCustomMarker)); docs/upcalls.md lists who fills it and when.

// Services of higher subsystems that device operations call: texture and shader reloading after
// a lost context, and the render-plugin list. A null member is skipped. Registered by the
// subsystems that own them (SetGfxDeviceResourceHooks).
struct GfxDeviceResourceHooks
{
    void (*reloadAllTextures)() = nullptr; // bit 4 of ReloadGraphicsResources
    void (*reloadAllShaders)() = nullptr; // bit 2
    void (*recreateAllRenderTextures)() = nullptr; // bit 1
    // Calls callback(eventId) for every registered render plugin with an event callback;
    // InsertCustomMarker brackets each plugin's call with Before/AfterPluginRender through it.
    void (*forEachRenderPluginEvent)(void (*perPlugin)(void (*pluginCallback)(int), int eventId), int eventId) = nullptr;
};
void SetGfxDeviceResourceHooks(const GfxDeviceResourceHooks& hooks);
const GfxDeviceResourceHooks& GetGfxDeviceResourceHooks();
