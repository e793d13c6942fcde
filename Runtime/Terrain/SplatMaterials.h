#pragma once
// SplatMaterials: one terrain renderer's materials: up to 32 pass materials (pass b blends layers
// 4b..4b+3 through alpha texture b; the first pass with the first-pass shader, the others with
// the add-pass shader) and the base-map material of far patches. The shaders come from the
// template material (its shader and that shader's "AddPassShader" and "BaseMapShader"
// dependencies) or by name; a template whose shader is not tagged "SplatCount" = "4" gets one
// pass without layer textures. Materials are made hidden (flags 13) and destroyed here.
//
// Main thread only.

#include "Runtime/Core/Vector2f.h"

class Material;
class Shader;
class TerrainData;

class SplatMaterials
{
public:
    static constexpr int kMaxPasses = 32;

    explicit SplatMaterials(TerrainData* terrainData) : m_TerrainData(terrainData) {}
    ~SplatMaterials() { Cleanup(); }
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    Material* GetBaseMapMaterial(Material* templateMaterial);
    // The pass materials in order; outCount is their number.
    Material** GetSplatMaterials(Material* templateMaterial, int& outCount);
    // Forgets the shaders and destroys every material.
    void Cleanup();

private:
    void ResolveShaders(Material* templateMaterial);
    void SetLayerTextures(Material& material, int slot, int layer, bool withNormals);

    TerrainData* m_TerrainData;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Material* m_Passes[kMaxPasses] = {};
    Material* m_BaseMapMaterial = nullptr;
    Material* m_Template = nullptr;
    bool m_TemplateKnown = false;
};
