#pragma once
// The internal calls of the managed AssetBundle, AssetBundleCreateRequest and of
// Resources.UnloadUnusedAssets: opening bundle files, loading their assets by name and type,
// unloading them, the request's bundle and its compatibility switch, and the queued unload of
// unused assets. (Resources.Load and UnloadAsset are in the subsystem's own table,
// MonoInternalCalls.cpp.)

#include "Runtime/Mono/MonoRuntime.h"

ScriptingInternalCallTable GetAssetBundleInternalCalls();
