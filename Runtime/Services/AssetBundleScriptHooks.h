#pragma once
// AssetBundleScriptHooks: held and called by orvel_loading (AssetBundle.cpp (CheckCompatibility));
// docs/upcalls.md lists who fills it and when.

#include <cstdint>
#include <string>

struct AssetBundleScriptInfo;

// What the bundle's script test asks of the script runtime.
struct AssetBundleScriptHooks
{
    // True when a script of that class name, name space and assembly is loaded; its properties
    // hash is stored in outHash and its full name ("NameSpace.ClassName", or the class name alone
    // without a name space) in outFullName.
    bool (*findLoadedScript)(const AssetBundleScriptInfo& script, uint32_t& outHash, std::string& outFullName) = nullptr;
};
void SetAssetBundleScriptHooks(const AssetBundleScriptHooks* hooks);
const AssetBundleScriptHooks* GetAssetBundleScriptHooks();
