/*
 * Installs the player module's input and build-settings hooks, and removes them in the reverse
 * order of installation.
 */
#include "Runtime/Player/PlayerRegistration.h"

#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"

void RegisterPlayerServices()
{
    InputManager::InstallPlayerLoopInput();
    BuildSettings::InstallBuildSettingsHooks();
}

void UnregisterPlayerServices()
{
    BuildSettings::RemoveBuildSettingsHooks();
    InputManager::RemovePlayerLoopInput();
}
