#pragma once
// The class ids of the navigation module's classes (the engine's table, ClassIDs.h, names the
// classes the core layers test for; these only the module and the shell's registration name).

inline constexpr int kNavMeshLayersClassID = 126;
inline constexpr int kOffMeshLinkClassID = 191;
inline constexpr int kNavMeshClassID = 194;
inline constexpr int kNavMeshAgentClassID = 195;
inline constexpr int kNavMeshSettingsClassID = 196;
inline constexpr int kNavMeshObstacleClassID = 208;
