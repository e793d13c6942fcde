#pragma once
// Image filters and blits.
//
// Image filters: script behaviours with an "OnRenderImage" method, registered on a camera,
// post-process its picture. Each camera's render loop holds an ImageFilters object: the filters
// that run right after the opaque part and those that run at the end of the camera, ordered by the
// filter component's index on its game object, and the intermediate render textures the camera
// draws into while filters are present (Prepare makes them, the end stage gives them back).
//
// Blit: a texture copied into a render texture (or the back buffer) by a full-screen quad drawn
// with a material; the built-in copy uses "Hidden/BlitCopy".
//
// Main thread only.

#include <cstdint>
#include <vector>

class Material;
class Object;
class RenderTexture;
class Texture;

// What a filter calls: (component, source, destination), the render textures as engine objects
// (null: the back buffer). The script runtime's image-effect callback has this very type (it sits
// beneath the texture library), so a script behaviour's callback is stored as it comes.
using ImageFilterFunction = void (*)(Object* component, Object* source, Object* destination);

// One filter of a camera. The layout is the one the script runtime hands over for an
// "OnRenderImage" behaviour (its ScriptCallModules.h record), member for member.
struct ImageFilter
{
    Object* component = nullptr; // the script behaviour (a Component)
    ImageFilterFunction function = nullptr;
    // The filter's output is low dynamic range.
    uint8_t transformsToLDR = 0;
    // The filter runs after the opaque part, before the transparent one.
    uint8_t afterOpaque = 0;
};

class ImageFilters
{
public:
    ImageFilters() = default;
    // Gives back any intermediate target still held.
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Into the after-opaque list when the filter says so, else the end list: after the last entry
    // whose component index is not greater than the filter's own, or at the front.
    void InsertFilter(const ImageFilter& filter);
    // Every entry of both lists with the filter's component and function.
    void RemoveFilter(const ImageFilter& filter);
    bool IsEmpty() const { return m_AfterOpaque.empty() && m_End.empty(); }
    const std::vector<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const std::vector<ImageFilter>& GetEndFilters() const { return m_End; }

    // The intermediate target with a depth buffer (what the camera draws into first).
    RenderTexture* GetPrimaryTarget() const { return m_PrimaryTarget; }
    // The intermediate target without a depth buffer (the after-opaque stage's output).
    RenderTexture* GetSecondaryTarget() const { return m_SecondaryTarget; }
    // The target rendering continues into after a filter stage.
    RenderTexture* GetCurrentTarget() const { return m_CurrentTarget; }
    // The texture a stage's first filter reads: the secondary target when the after-opaque stage
    // wrote into it (after-opaque filters and then end filters or usesFilters, unless the camera
    // draws into the back buffer without usesFilters), else the primary target.
    RenderTexture* GetSourceTarget(bool usesFilters, bool toBackBuffer) const;
    // Takes the intermediate targets from the render buffer manager (the camera's pixel size)
    // when there are filters or force is set. Without usable render textures an error is reported
    // once per run and no target is made.
    void Prepare(bool force, bool hdr, int antiAliasing);
    // Runs one stage's filters (afterOpaque: the after-opaque list, else the end list), each from
    // the previous one's output, the last into finalTarget (null: the back buffer). The end stage
    // gives both intermediate targets back.
    void DoRender(RenderTexture* finalTarget, bool usesFilters, bool afterOpaque, bool toBackBuffer, bool hdr);

private:
    // The spare swapped for a non-HDR temporary (the primary or secondary pointer follows it).
    void ReplaceWithLDRTarget(RenderTexture*& spare);
    // Gives a temporary back (the primary or secondary pointer cleared with it) and nulls it.
    void ReleaseTarget(RenderTexture*& texture);

    std::vector<ImageFilter> m_AfterOpaque;
    std::vector<ImageFilter> m_End;
    RenderTexture* m_PrimaryTarget = nullptr;
    RenderTexture* m_SecondaryTarget = nullptr;
    RenderTexture* m_CurrentTarget = nullptr;
    bool m_PreparedLinear = false;
};

// A temporary render texture of the current camera's pixel size for the filters: depth when
// withDepth; the device's HDR format when hdr (its default format when it has none), else its
// default render-texture format; sRGB when linear and not hdr. Null when none can be had.
RenderTexture* GetImageFilterTempTexture(bool withDepth, bool hdr, bool linear, int antiAliasing);
// Render textures can be drawn into here (the npot render textures the filters need included).
bool ImageFiltersSupported();

// Copies the source (null: none) into the destination (null: the back buffer) with the built-in
// blit material, every pass.
void Blit(Texture* source, RenderTexture* destination);
// pass -1: every pass in order; another pass outside the material's reports
// "Invalid pass number for Graphics.Blit" and draws nothing. setTarget makes the destination the
// active target first (as does a multisampled active target). A null material draws nothing.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Material* material, int pass, bool setTarget);
// The material Blit draws with: "Hidden/BlitCopy" (no shader when that is missing), made on first
// use with hide flags 13.
Material* GetBlitMaterial();
// A full-screen quad in immediate mode at depth 0.1 in the 0..1 orthographic projection.
void DrawFullScreenQuad(bool flipped, float u, float v);
// The render texture's surfaces as a filter's destination sees them (the source's depth surface
// borrowed for a destination of the source's size), made active with the sRGB write for it.
void SetBlitRenderTarget(RenderTexture* texture, uint32_t flags);

