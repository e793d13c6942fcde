#pragma once
// The terrain's registration with the services below it (Runtime/Services), called by the start-up
// (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone right after
// the class cleanup callbacks:
// - ITerrainManager: the terrain module's manager (StartTerrainModule makes it and puts it in the
//   holder; StopTerrainModule takes it out, deletes it and drops the shared patch index strips).
// Registering again while the manager exists keeps it.

void RegisterTerrainServices();
void UnregisterTerrainServices();
