/*
 * Forwards both calls to the navigation step's install and remove functions.
 */
#include "Runtime/Navigation/Components/NavigationRegistration.h"

#include "Runtime/Navigation/Components/NavMeshManager.h"

void RegisterNavigationServices() { InstallNavigationStep(); }

void UnregisterNavigationServices() { RemoveNavigationStep(); }
