#pragma once
// The classes the data builder writes, registered once per test program on top of the scene and
// manager classes: asset bundles, the build settings, the resource manager and lights.

#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Tools/Tests/DefaultResourcesTestSupport.h"

inline void EnsureDataBuildClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    EnsureManagerClassesRegistered();
    // The shell may register these itself; enter them only where it has not.
    if (Object::ClassIDToClassRecord(AssetBundle::kClassID) == nullptr)
        AssetBundle::RegisterClassID();
    if (Object::ClassIDToClassRecord(BuildSettings::kClassID) == nullptr)
        RegisterClassCallbacks(BuildSettings::kClassID, &BuildSettings::RegisterClass, nullptr, nullptr, nullptr);
    if (Object::ClassIDToClassRecord(ResourceManager::kClassID) == nullptr)
        RegisterClassCallbacks(ResourceManager::kClassID, &ResourceManager::RegisterClass, nullptr, nullptr, nullptr);
    if (Object::ClassIDToClassRecord(Light::kClassID) == nullptr)
        Light::RegisterClassID();
    RegisterDefaultResourceClasses();
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
    // The script mapper's slot resolves only now that its class exists.
    ManagerContext::InitializeClassIDs();
}
