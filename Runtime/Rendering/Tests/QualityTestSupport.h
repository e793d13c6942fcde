#pragma once
// The rendering tests' quality settings: one level made for the test and installed in the manager
// context, replacing (and destroying) the one the test installed before.

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"

#include <vector>

// inOutInstanceID: the test's previous settings (0 for none), then the new ones. Returns them.
inline QualitySettings& InstallTestQualityLevel(int& inOutInstanceID, const QualitySetting& level)
{
    SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
    if (inOutInstanceID != 0)
        Object::DestroyByInstanceID(inOutInstanceID);
    Object* object = Object::Produce(QualitySettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    object->Reset();
    inOutInstanceID = object->GetInstanceID();
    auto* settings = static_cast<QualitySettings*>(object);
    settings->SetQualitySettings(std::vector<QualitySetting>(1, level));
    SetManagerInContext(ManagerContext::kQualitySettings, settings);
    return *settings;
}
