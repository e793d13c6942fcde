#pragma once
// The skinned dancer's skirt: a flared ring of cloth round the dancer's hips (DemoMeshesBuild's
// stand-in), skinned to the "Hips" bone alone and drawn by a skinned mesh renderer of its own on a
// child game object of the dancer, which carries a SkinnedCloth. Its waist ring is tied to the
// skinning (maximum distance 0); each ring below may swing further from its skinned place, so the
// hem flares and trails as the hips turn and the dancer moves. A light draught keeps it alive.
// Nothing when the skinned cloth class or the dancer's hips are missing.

#include <vector>

class Object;
class SerializedFileWriter;
class Shader;

// The dancer is found among made (AddSkinnedDancer's objects); the skirt's mesh, material and game
// object are added to the file and to made.
void AddDancerSkirt(SerializedFileWriter& writer, Shader* diffuse, std::vector<Object*>& made);

inline constexpr const char* kDancerSkirtName = "Dancer Skirt";
// Rings from the waist to the hem, and vertices round each ring (plus one seam copy).
inline constexpr int kDancerSkirtRings = 5;
inline constexpr int kDancerSkirtSegments = 16;
