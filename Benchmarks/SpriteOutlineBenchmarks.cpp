// Tracing and simplifying the outlines of a 1024 × 1024 alpha mask: the sprite outline generator
// (GenerateSpriteOutline, outlines only, holes kept, vertex removal at detail 0.25) against OpenCV's
// findContours (two-level hierarchy: outer boundaries and holes, every boundary pixel) followed by
// approxPolyDP (epsilon 1 pixel, closed) on the same mask, in the same run. The counter "vertices"
// is the total of the polygons' vertices, "polygons" their number.
//
// Ours starts from the texture (reading its RGBA pixels, growing the solid area by one pixel,
// pushing the outline outwards so that it covers every solid pixel); the peer starts from a
// ready 8-bit mask and gives polygons through pixel centres, which do not cover the pixels. The
// mask: 40 discs of radius 20 to 120 from a fixed seed, every fourth with a hole of half its
// radius, and a ring of 1-pixel noise on the discs' edges.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/SpriteOutline.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kMaskSide = 1024;

const std::vector<uint8_t>& OutlineMask()
{
    static const std::vector<uint8_t> s_Mask = [] {
        std::vector<uint8_t> mask(static_cast<size_t>(kMaskSide) * kMaskSide, 0);
        std::mt19937 random(77);
        std::uniform_int_distribution<int> centre(100, kMaskSide - 100), radius(20, 120), noise(0, 3);
        for (int disc = 0; disc < 40; ++disc)
        {
            const int cx = centre(random), cy = centre(random), r = radius(random);
            const bool hole = disc % 4 == 0;
            for (int y = std::max(0, cy - r - 1); y < std::min(kMaskSide, cy + r + 2); ++y)
                for (int x = std::max(0, cx - r - 1); x < std::min(kMaskSide, cx + r + 2); ++x)
                {
                    const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    const int edge = r + (noise(random) == 0 ? 1 : 0);
                    if (d2 <= edge * edge && !(hole && d2 < (r / 2) * (r / 2)))
                        mask[static_cast<size_t>(y) * kMaskSide + x] = 255;
                }
        }
        return mask;
    }();
    return s_Mask;
}

void BM_SpriteOutline_Mask1024(benchmark::State& state)
{
    GfxNullDevice device;
    const bool ownDevice = !IsGfxDevice();
    if (ownDevice)
        SetGfxDevice(&device);
    if (Object::ClassIDToClassRecord(Texture2D::kClassID) == nullptr)
    {
        RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
    }
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    texture->InitTexture(kMaskSide, kMaskSide, kTexFormatRGBA32);
    std::vector<uint8_t> rgba;
    rgba.reserve(OutlineMask().size() * 4);
    for (uint8_t alpha : OutlineMask())
        rgba.insert(rgba.end(), {255, 255, 255, alpha});
    texture->SetPixels32(0, rgba.data(), OutlineMask().size());

    SpriteOutlinePaths outlines;
    const SpriteOutlineRect rect{0, 0, kMaskSide, kMaskSide};
    for (auto _ : state)
    {
        GenerateSpriteOutline(texture, 100.0f, rect, Vector2f(0, 0), 0.25f, 0, true, 0, kSpriteOutlineVertexRemoval, &outlines);
        benchmark::DoNotOptimize(outlines.data());
    }
    size_t vertices = 0;
    for (const std::vector<Vector2f>& outline : outlines)
        vertices += outline.size();
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["polygons"] = static_cast<double>(outlines.size());
    Object::DestroySingleObject(texture);
    if (ownDevice)
        SetGfxDevice(nullptr);
}
BENCHMARK(BM_SpriteOutline_Mask1024)->Unit(benchmark::kMillisecond);

void BM_OpenCVContoursPeer_Mask1024(benchmark::State& state)
{
    const cv::Mat mask(kMaskSide, kMaskSide, CV_8UC1, const_cast<uint8_t*>(OutlineMask().data()));
    std::vector<std::vector<cv::Point>> polygons;
    for (auto _ : state)
    {
        // findContours may change its input.
        cv::Mat work = mask.clone();
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(work, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        polygons.resize(contours.size());
        for (size_t i = 0; i < contours.size(); ++i)
            cv::approxPolyDP(contours[i], polygons[i], 1.0, true);
        benchmark::DoNotOptimize(polygons.data());
    }
    size_t vertices = 0;
    for (const std::vector<cv::Point>& polygon : polygons)
        vertices += polygon.size();
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["polygons"] = static_cast<double>(polygons.size());
}
BENCHMARK(BM_OpenCVContoursPeer_Mask1024)->Unit(benchmark::kMillisecond);
} // namespace
