#include "Runtime/Mono/MonoRegistration.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/ScriptingThreadAttach.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Mono/UnusedAssetsManagedWalk.h"

void RegisterMonoServices()
{
    RegisterMonoBehaviourBridgeEntries();
    // The script's own fields in every transfer pass.
    RegisterScriptFieldSerialization();
    // Script behaviours are read, and their instances made, on the loading thread: it runs attached
    // to the runtime.
    RegisterPreloadThreadAttachHooks();
    // Animation curves of "m_Enabled" switch script behaviours on and off.
    InitializeMonoBehaviourPropertyBinding();
    // Unloading unused assets keeps what the managed heap still references.
    RegisterUnusedAssetsManagedWalk();
}

void UnregisterMonoServices()
{
    UnregisterUnusedAssetsManagedWalk();
    CleanupMonoBehaviourPropertyBinding();
    UnregisterMonoBehaviourBridgeEntries();
}
