/*
 * Passes registration straight on to the terrain module's start and stop.
 */
#include "Runtime/Terrain/TerrainRegistration.h"

#include "Runtime/Terrain/TerrainManager.h"

void RegisterTerrainServices() { StartTerrainModule(); }

void UnregisterTerrainServices() { StopTerrainModule(); }
