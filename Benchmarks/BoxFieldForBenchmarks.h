#pragma once
// The field of boxes the culling benchmarks cull: boxes spread over a 1,000 × 40 × 1,000 slab with
// extents of 0.25 to 2 (the same field from the same seed every run), each a scene node of one
// renderer that draws nothing, in layers 0 to 3.

#include <random>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/SceneNode.h"

class BoxFieldRenderer : public BaseRenderer
{
public:
    BoxFieldRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

inline void MakeBoxField(int count, BaseRenderer& renderer, std::vector<AABB>& boxes, std::vector<SceneNode>& nodes)
{
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> horizontal(-500.0f, 500.0f);
    std::uniform_real_distribution<float> vertical(-20.0f, 20.0f);
    std::uniform_real_distribution<float> extent(0.25f, 2.0f);
    boxes.reserve(static_cast<size_t>(count));
    nodes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        boxes.emplace_back(Vector3f(horizontal(engine), vertical(engine), horizontal(engine)),
                           Vector3f(extent(engine), extent(engine), extent(engine)));
        nodes.emplace_back(&renderer, i % 4);
    }
}
