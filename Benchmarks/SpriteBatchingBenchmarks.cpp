// 10,000 sprites a frame: 10,000 sprite renderers of one quad sprite (4 vertices, 6 indices), each
// with its own world matrix and tint, handed one by one to a batch renderer and flushed. The
// sprite renderers' multi-draw splits them into batches of at most 2,048 indices (341 sprites)
// and each batch goes through the device's dynamic batching (GfxDeviceBatching) into a dynamic
// buffer in memory that keeps what was written (the null device draws nothing): positions
// transformed, the packed tint and the texture coordinates copied, indices offset. The counters
// give the batches a frame; items_per_second counts sprites.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/TestSupport/BatchingTestDevice.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Textures/Sprite.h"

namespace
{
constexpr int kSprites = 10000;

struct SpriteScene
{
    Sprite* sprite = nullptr;
    std::vector<GameObject*> gameObjects;
    std::vector<SpriteRenderer*> renderers;
    std::vector<Matrix4x4f> matrices;
    VertexChannelBindings channels;

    SpriteScene()
    {
        EnsureEngineObjectsStarted();
        sprite = static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.vertices = {{{-0.5f, -0.5f, 0.0f}, 0.0f, 0.0f}, {{0.5f, -0.5f, 0.0f}, 1.0f, 0.0f},
                       {{0.5f, 0.5f, 0.0f}, 1.0f, 1.0f}, {{-0.5f, 0.5f, 0.0f}, 0.0f, 1.0f}};
        rd.indices = {0, 2, 1, 0, 3, 2};
        for (int i = 0; i < kSprites; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Sprite", {"Transform", "SpriteRenderer"});
            gameObjects.push_back(gameObject);
            auto* renderer = static_cast<SpriteRenderer*>(gameObject->GetComponentExactClassID(SpriteRenderer::kClassID));
            renderer->SetSprite(PPtr<Sprite>(sprite));
            const float f = static_cast<float>(i);
            renderer->SetColor(ColorRGBAf(std::fmod(f * 0.37f, 1.0f), 0.5f, 1.0f, 1.0f));
            renderers.push_back(renderer);
            Matrix4x4f matrix;
            matrix.SetTRS(Vector3f(f * 0.01f, std::sin(f), 0.0f), AxisAngleToQuaternion({0.0f, 0.0f, 1.0f}, 0.001f * f), Vector3f(1, 1, 1));
            matrices.push_back(matrix);
        }
        channels.Bind(kShaderChannelVertex, kVertexInputVertex);
        channels.Bind(kShaderChannelColor, kVertexInputColor);
        channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
    }
    // Made and destroyed by each row, so that no later row draws or culls these renderers.
    ~SpriteScene()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyObjectChecked(gameObject);
        DestroyObjectChecked(sprite);
    }
    SpriteScene(const SpriteScene&) = delete;
    SpriteScene& operator=(const SpriteScene&) = delete;
};

void BM_SpriteBatching_SpriteRenderers(benchmark::State& state)
{
    SpriteScene scene;
    BatchingTestDevice device;
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    BatchRenderer batch;
    for (auto _ : state)
    {
        device.dynamicVBO.drawn.clear();
        for (int i = 0; i < kSprites; ++i)
            batch.Add(scene.renderers[i], 0, &scene.channels, scene.matrices[i], 2);
        batch.Flush();
        benchmark::DoNotOptimize(device.dynamicVBO.vertices.data());
        benchmark::ClobberMemory();
    }
    uint32_t batches = 0, indices = 0;
    for (const auto& drawn : device.dynamicVBO.drawn)
    {
        ++batches;
        indices += drawn.indexCount;
    }
    if (indices != uint32_t(kSprites) * 6)
        state.SkipWithError("not every sprite went through a batch");
    state.counters["batches"] = batches;
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
    SetGfxDevice(previous);
}
BENCHMARK(BM_SpriteBatching_SpriteRenderers)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
