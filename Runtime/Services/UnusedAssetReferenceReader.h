#pragma once
// RegisterUnusedAssetReferenceReader (one per class id): held and called by orvel_loading
// (UnloadUnusedAssets.cpp); docs/upcalls.md lists who fills it and when.

class GenerateIDFunctor;
class Object;

// A class-specific reference reader: marks every reference the object holds besides its
// game-object link (the collector marks that itself for components) by handing each instance id
// to marker.RemapInstanceID (the meta flags are ignored; the answer may be discarded).
using UnusedAssetReferenceReader = void (*)(Object& object, GenerateIDFunctor& marker);
// Enters the reader for objects of exactly this class id (null removes it). Ids outside [0, 236)
// are reported and ignored. Game objects and transforms have built-in fast paths that a reader
// does not replace, and objects of leaf classes (textures, meshes, script assets, bundles, the
// resource manager, preload data, ...) are never followed, so readers for those are never called.
void RegisterUnusedAssetReferenceReader(int classID, UnusedAssetReferenceReader reader);
