#pragma once
// Navigation's registration with the services below it (Runtime/Services), called by the start-up
// (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone right after
// the class cleanup callbacks:
// - ModuleCallbackTable::navigationStep: the NavMeshManager's update of the agents, obstacles and
//   links once the NavMeshSettings class init has made the manager.

void RegisterNavigationServices();
void UnregisterNavigationServices();
