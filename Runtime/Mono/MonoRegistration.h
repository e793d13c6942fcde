#pragma once
// The managed runtime's registration with the services below it (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone right
// after the class cleanup callbacks:
// - ScriptingBridge, ScriptingObjectHooks, MonoManagerReloadHooks, AwakeFromLoadQueueHooks: the
//   script behaviours' entries (RegisterMonoBehaviourBridgeEntries), added to the bridge and the
//   object hooks the runtime's start-up made;
// - MonoBehaviourHooks: the script fields in every transfer pass (RegisterScriptFieldSerialization);
// - PreloadManagerHooks: the loading thread's attachment to the runtime
//   (RegisterPreloadThreadAttachHooks);
// - IAnimationBinding: the "m_Enabled" curves of script behaviours (MonoBehaviourPropertyBinding);
// - UnloadUnusedAssetsScriptingHooks: the walk of the managed heap (RegisterUnusedAssetsManagedWalk).
// The tables that several fill keep the other fillers' entries. A script world of a test, a
// benchmark or a fuzz target that starts the classes itself calls RegisterMonoServices beside the
// class init it runs (e.g. as TestWorldHooks::beforeClassInit).

void RegisterMonoServices();
// Takes the script behaviours' entries, the property binding and the managed walk out again; the
// field transfer and the loading thread's attachment stay, as their fills are idempotent and keep
// no state.
void UnregisterMonoServices();
