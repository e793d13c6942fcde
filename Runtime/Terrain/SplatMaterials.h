#pragma once
// SplatMaterials: one terrain renderer's materials: up to 32 pass materials (pass b blends layers
// 4b..4b+3 through alpha texture b; the first pass with the first-pass shader, the others with
// the add-pass shader) and the base-map material of far patches. The shaders come from the
// template material (its shader and that shader's "AddPassShader" and "BaseMapShader"
// dependencies) or by name; a template whose shader is not tagged "SplatCount" = "4" gets one
// pass without layer textures. Materials are made hidden (flags 13) and destroyed here.
// Each material takes a copy of the template's properties when it is made and again only after
// the template's properties changed (its properties version), not each time it is asked for:
// every camera that draws the terrain asks each frame.
//
// Main thread only.

#include <cstdint>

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
    // The template's properties and the version they were copied at, for one material.
    struct CopiedTemplate
    {
        int templateID = 0;
        uint32_t version = 0;
        bool made = false;
    };
    // Copies the template's properties into material unless they are the ones copied last time.
    static void CopyTemplateProperties(Material& material, Material& templateMaterial, CopiedTemplate& copied);

    TerrainData* m_TerrainData;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Material* m_Passes[kMaxPasses] = {};
    Material* m_BaseMapMaterial = nullptr;
    CopiedTemplate m_PassCopies[kMaxPasses];
    CopiedTemplate m_BaseMapCopy;
    Material* m_Template = nullptr;
    bool m_TemplateKnown = false;
};
