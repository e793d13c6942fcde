/*
 * Runs a camera's image filters in two stages, after the opaque geometry and at the end, and
 * provides the full-screen blit they draw with. Prepare takes the two intermediate targets from
 * the render buffer manager, DoRender then passes the image from filter to filter through
 * temporaries, and the end stage gives the targets back. During a filter call s_BlitState names
 * its source and destination, which lets the target set-up lend the source's depth surface to the
 * destination. Prepare has to run before the stages, since they take their source from the targets
 * it made.
 */
#include "Runtime/Rendering/ImageFilters.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// What a filter call is drawing from and into: a destination of the source's size draws with the
// source's depth surface (the camera's depth stays available to the filter's draws).
struct BlitState
{
    // True from just before the destination is discarded until the filter function returns; depth
    // is lent during that time and at no other.
    bool inFilter = false;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
};
BlitState s_BlitState;

bool s_ReportedUnsupported = false;
int s_BlitMaterial = 0; // instance id: the material may be unloaded under us

// Looked up per blit, not kept: the shader runtime's clean-up forgets its names, and the name gets
// another id when the runtime starts again.
int MainTexID() { return FastPropertyName("_MainTex").index; }

// The component's position on its game object, which InsertFilter sorts by. Null, an object that
// is not a component and a component without a game object all give -1, so they sort ahead of the
// rest.
int ComponentIndex(const Object* object)
{
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Component::kClassID))
        return -1;
    const auto* component = static_cast<const Component*>(object);
    GameObject* gameObject = component->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}


void GiveBack(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
        manager->ReleaseTempBuffer(texture);
}

// The surfaces a target draws into (see SetBlitRenderTarget).
void GetRenderTargetSurfaces(RenderTexture* texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    GfxDevice& device = GetGfxDevice();
    if (texture == nullptr)
    {
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return;
    }
    // The surface handles are read after this, so a texture not yet created has to be created
    // first.
    if (!texture->IsCreated())
        texture->Create();
    color = texture->GetColorSurfaceHandle();
    depth = texture->GetDepthSurfaceHandle();
    const RenderTexture* source = s_BlitState.source;
    // Depth is lent to the current filter's own destination and to no other texture, and both
    // sizes must match because colour and depth are bound together.
    if (s_BlitState.inFilter && texture == s_BlitState.destination && source != nullptr &&
        source->GetWidth() == texture->GetWidth() && source->GetHeight() == texture->GetHeight())
    {
        // A source without depth has none to lend: the destination keeps its own.
        if (source->GetDepthSurfaceHandle() != nullptr)
            depth = source->GetDepthSurfaceHandle();
    }
}

void DiscardDestination(RenderTexture* destination)
{
    if (destination == nullptr)
        return;
    // Relies on s_BlitState being set for this filter already: the same lookup as the later draw
    // decides which depth surface is meant.
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    GetRenderTargetSurfaces(destination, color, depth);
    // The filter overwrites the whole destination: its old contents need not be loaded, except the
    // back buffer's and a depth surface borrowed from the source, which are still read.
    if (color != nullptr && color != device.GetBackBufferColorSurface())
        device.DiscardContents(color);
    const RenderSurfaceHandle borrowed = s_BlitState.source != nullptr ? s_BlitState.source->GetDepthSurfaceHandle() : nullptr;
    if (depth != nullptr && depth != device.GetBackBufferDepthSurface() && depth != borrowed)
        device.DiscardContents(depth);
}
} // namespace

// --- The filter lists ------------------------------------------------------------------------------

ImageFilters::~ImageFilters()
{
    ReleaseTarget(m_PrimaryTarget);
    ReleaseTarget(m_SecondaryTarget);
}

void ImageFilters::InsertFilter(const ImageFilter& filter)
{
    // Keeps the list in ascending component order. The search runs from the back and inserts
    // behind the last entry whose index is not greater, so equal indices keep their order of
    // insertion: with 1, 3, 3, 5 a new 3 goes between the second 3 and the 5. When no entry
    // qualifies, the filter goes to the front.
    std::vector<ImageFilter>& list = filter.afterOpaque ? m_AfterOpaque : m_End;
    const int index = ComponentIndex(filter.component);
    auto at = list.begin();
    for (auto it = list.end(); it != list.begin();)
    {
        --it;
        if (ComponentIndex(it->component) <= index)
        {
            at = it + 1;
            break;
        }
    }
    list.insert(at, filter);
}

void ImageFilters::RemoveFilter(const ImageFilter& filter)
{
    // Component and function identify a filter; its afterOpaque flag is not compared, so both
    // lists are searched and duplicates go as well.
    const auto same = [&filter](const ImageFilter& entry) {
        return entry.component == filter.component && entry.function == filter.function;
    };
    m_AfterOpaque.erase(std::remove_if(m_AfterOpaque.begin(), m_AfterOpaque.end(), same), m_AfterOpaque.end());
    m_End.erase(std::remove_if(m_End.begin(), m_End.end(), same), m_End.end());
}

RenderTexture* ImageFilters::GetSourceTarget(bool usesFilters, bool toBackBuffer) const
{
    // Reduces to usesFilters, or end filters present and not toBackBuffer, given that after-opaque
    // filters exist. DoRender sends the after-opaque stage into the secondary target under the
    // same condition, so the two tests must change together or the end stage reads a target nobody
    // filled.
    if (!m_AfterOpaque.empty() && (!m_End.empty() || usesFilters) && (usesFilters || !toBackBuffer))
        return m_SecondaryTarget;
    return m_PrimaryTarget;
}

// --- Intermediate targets --------------------------------------------------------------------------

bool ImageFiltersSupported()
{
    return RenderTexture::IsEnabled() && gGraphicsCaps.renderTextures && gGraphicsCaps.npotRenderTextures > 0;
}

RenderTexture* GetImageFilterTempTexture(bool withDepth, bool hdr, bool linear, int antiAliasing)
{
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    if (manager == nullptr || !IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    int format = device.GetDefaultRenderTextureFormat();
    if (hdr)
    {
        const int hdrFormat = device.GetDefaultHDRRenderTextureFormat();
        // The format indexes the caps table, so its range is checked first; an unsupported HDR
        // format falls back to the default one.
        const bool supported = hdrFormat >= 0 && hdrFormat < GraphicsCaps::kRenderTextureFormatCount &&
                               gGraphicsCaps.renderTextureFormats[hdrFormat];
        format = supported ? hdrFormat : device.GetDefaultRenderTextureFormat();
    }
    // sRGB conversion applies to LDR targets in linear colour space; an HDR target is always taken
    // as linear. An antiAliasing of 0 is raised to 1 sample below.
    const int readWrite = linear && !hdr ? kRTReadWriteSRGB : kRTReadWriteLinear;
    RenderTexture* texture = manager->GetTempBuffer(-1, -1, withDepth ? kDepthFormat24 : kDepthFormatNone, format, 0,
                                                    readWrite, std::max(antiAliasing, 1));
    if (texture != nullptr)
        texture->CorrectVerticalTexelSize(true);
    return texture;
}

void ImageFilters::Prepare(bool force, bool hdr, int antiAliasing)
{
    if (IsEmpty() && !force)
        return;
    if (!ImageFiltersSupported())
    {
        // Prepare may be called for many renders, so the error is reported once.
        if (!s_ReportedUnsupported)
        {
            s_ReportedUnsupported = true;
            ORVEL_ERROR("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        }
        return;
    }
    // Targets of a render that never reached its end stage go back before new ones are taken.
    ReleaseTarget(m_PrimaryTarget);
    ReleaseTarget(m_SecondaryTarget);
    const bool linear = IsActiveColorSpaceLinear();
    // The secondary target receives the output of the after-opaque stage, so one filter there that
    // turns the image to LDR is enough to make it LDR. The primary keeps the requested format, as
    // it holds the image before the filters.
    bool secondaryHDR = hdr;
    for (const ImageFilter& filter : m_AfterOpaque)
        if (filter.transformsToLDR)
            secondaryHDR = false;
    m_PrimaryTarget = GetImageFilterTempTexture(true, hdr, linear, antiAliasing);
    m_SecondaryTarget = GetImageFilterTempTexture(false, secondaryHDR, linear, antiAliasing);
    // Kept for ReplaceWithLDRTarget, so that a replacement gets the same colour space as the
    // target it stands in for.
    m_PreparedLinear = linear;
}

void ImageFilters::ReplaceWithLDRTarget(RenderTexture*& spare)
{
    if (spare == nullptr)
        return;
    // The spare may be one of the intermediate targets. The member is then moved to the new
    // texture, since it would otherwise go on naming one that was given back. If no texture can be
    // had, the spare becomes null and DoRender asks for a fresh temporary.
    RenderTexture* ldr = GetImageFilterTempTexture(false, false, m_PreparedLinear, 1);
    if (m_PrimaryTarget == spare)
        m_PrimaryTarget = ldr;
    if (m_SecondaryTarget == spare)
        m_SecondaryTarget = ldr;
    GiveBack(spare);
    spare = ldr;
}

void ImageFilters::ReleaseTarget(RenderTexture*& texture)
{
    // texture may be one of the members cleared here: the pointer is taken first.
    RenderTexture* given = texture;
    if (given == nullptr)
        return;
    texture = nullptr;
    // Clearing the members that name the texture keeps it from being given back a second time by a
    // later release.
    if (m_PrimaryTarget == given)
        m_PrimaryTarget = nullptr;
    if (m_SecondaryTarget == given)
        m_SecondaryTarget = nullptr;
    if (m_CurrentTarget == given)
        m_CurrentTarget = nullptr;
    GiveBack(given);
}

// --- A stage of filters ----------------------------------------------------------------------------

void ImageFilters::DoRender(RenderTexture* finalTarget, bool usesFilters, bool afterOpaque, bool toBackBuffer, bool hdr)
{
    if (!ImageFiltersSupported())
        return;
    // Stays the active target when the stage draws nothing; otherwise it becomes the final target
    // below.
    m_CurrentTarget = RenderTexture::GetActive();
    RenderTexture* source = nullptr;
    if (afterOpaque)
    {
        source = m_PrimaryTarget;
        // When a later step still needs the image, the caller's target is set aside and the stage
        // ends in the secondary target, where GetSourceTarget finds it.
        if ((!m_End.empty() && !toBackBuffer) || usesFilters)
            finalTarget = m_SecondaryTarget;
    }
    else
        source = GetSourceTarget(usesFilters, toBackBuffer);

    // Saved and put back at the end, so that a stage started from inside a filter function leaves
    // the outer filter's state intact.
    const BlitState saved = s_BlitState;
    s_BlitState = BlitState{false, source, finalTarget};

    // A filter may remove itself (or others) while it runs: the stage walks a copy.
    const std::vector<ImageFilter> filters = afterOpaque ? m_AfterOpaque : m_End;
    // hdr drops to false at the first LDR filter, so the starting value is kept apart for the test
    // after the filter call.
    const bool stageBeganHDR = hdr;
    const bool linear = IsActiveColorSpaceLinear();
    RenderTexture* spare = nullptr;
    const size_t count = filters.size();
    for (size_t i = 0; i < count; ++i)
    {
        const ImageFilter& filter = filters[i];
        const bool last = i + 1 == count;
        RenderTexture* destination = finalTarget;
        if (!last)
        {
            // The change to LDR takes effect on this filter's destination, so an HDR spare cannot
            // serve. With HDR filters A, B, C of which B goes to LDR: A draws P into T, B's spare
            // P is swapped for an LDR texture L, B draws T into L, T is released, and C reads L. A
            // last filter skips this, as its destination is fixed.
            if (filter.transformsToLDR && hdr)
            {
                ReplaceWithLDRTarget(spare);
                hdr = false;
            }
            // Two textures are enough for a chain of one format, because the input of the previous
            // filter is free again. For three filters from P to F: the first draws P into a new T,
            // the second T into P, the third P into F.
            if (spare != nullptr)
            {
                destination = spare;
                spare = nullptr;
            }
            else
                destination = GetImageFilterTempTexture(false, hdr, linear, 1);
        }
        s_BlitState.source = source;
        s_BlitState.destination = destination;
        s_BlitState.inFilter = true;
        // Comes after the state is set, since the discard must recognise a depth surface borrowed
        // from the source and leave its contents alone.
        DiscardDestination(destination);
        if (filter.function != nullptr)
            filter.function(filter.component, source, destination);
        s_BlitState.inFilter = false;

        // The last filter's input stays the stage's last source: the final target is no one's
        // temporary.
        if (last)
            break;
        RenderTexture* previous = source;
        source = destination;
        if (filter.transformsToLDR && stageBeganHDR && !hdr)
        {
            // The HDR texture this filter read is of no use to the LDR rest of the chain.
            ReleaseTarget(previous);
        }
        else if (previous != nullptr)
        {
            previous->CorrectVerticalTexelSize(true);
            spare = previous;
        }
    }

    // With no end filter to carry the image across, a plain copy brings the source to the final
    // target.
    if (!afterOpaque && usesFilters && count == 0)
    {
        Blit(source, finalTarget);
        m_CurrentTarget = finalTarget;
    }
    else if (count != 0)
        m_CurrentTarget = finalTarget;

    // The stage's own temporaries go back; the intermediate targets stay for the next stage, and
    // the final target is the caller's.
    const auto giveBackTemporary = [this, finalTarget](RenderTexture* texture) {
        // After an even number of swaps the source or spare may be an intermediate target itself,
        // which the after-opaque stage has to leave alive for the end stage.
        if (texture != nullptr && texture != m_PrimaryTarget && texture != m_SecondaryTarget && texture != finalTarget)
            GiveBack(texture);
    };
    giveBackTemporary(spare);
    // A texture held under both names must go back once.
    if (source != spare)
        giveBackTemporary(source);
    if (!afterOpaque)
    {
        // Both intermediate targets go back; a current target among them would dangle.
        if (m_CurrentTarget == m_SecondaryTarget || m_CurrentTarget == m_PrimaryTarget)
            m_CurrentTarget = nullptr;
        ReleaseTarget(m_PrimaryTarget);
        ReleaseTarget(m_SecondaryTarget);
    }
    s_BlitState = saved;
}

// --- Blit ------------------------------------------------------------------------------------------

Material* GetBlitMaterial()
{
    // The id no longer resolves once the material was unloaded, and the class check guards the
    // cast; in either case a new material is made below.
    if (s_BlitMaterial != 0)
        if (Object* object = Object::IDToPointer(s_BlitMaterial); object != nullptr && object->GetClassID() == Material::kClassID)
            return static_cast<Material*>(object);
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    Material* material = Material::CreateWithShader(shader, Material::kHideFlagsEngineObject);
    s_BlitMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void SetBlitRenderTarget(RenderTexture* texture, uint32_t flags)
{
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    // A null texture selects the back buffer. Inside a filter, its destination may come with the
    // source's depth surface here.
    GetRenderTargetSurfaces(texture, color, depth);
    RenderTexture::SetActiveSurfaces(1, &color, depth, texture, 0, -1, flags);
    RenderTexture::SetSRGBWriteForTarget(texture);
}

void DrawFullScreenQuad(bool flipped, float u, float v)
{
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Flipping swaps the v of the two edges: with v = 1 the bottom edge reads 1 and the top edge
    // 0. Positions run from 0 to 1, so the caller has to load a matching full-screen projection
    // first.
    const float bottom = flipped ? v : 0.0f;
    const float top = flipped ? 0.0f : v;
    device.ImmediateTexCoordAll(0.0f, bottom, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, top, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(u, top, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(u, bottom, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void Blit(Texture* source, RenderTexture* destination)
{
    // Pass -1 draws all passes of the copy material.
    BlitWithMaterial(source, destination, GetBlitMaterial(), -1, true);
}

void BlitWithMaterial(Texture* source, RenderTexture* destination, Material* material, int pass, bool setTarget)
{
    if (material == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Looked at before the target changes: a multisampled active target forces the switch to the
    // destination even when the caller passed setTarget as false.
    const RenderTexture* active = RenderTexture::GetActive();
    const bool multisampled = active != nullptr && active->GetAntiAliasing() > 1;
    if (multisampled || setTarget)
        SetBlitRenderTarget(destination, multisampled ? 2 : 0);
    bool flipped = false;
    if (source != nullptr)
    {
        const int mainTex = MainTexID();
        if (material->HasProperty(mainTex))
            material->SetTexture(mainTex, source);
        // A negative texel height marks a source whose rows run the other way, so the quad's v is
        // turned round to keep the image upright.
        flipped = source->GetTexelSizeY() < 0.0f;
    }
    const int passCount = material->GetPassCount();
    // Accepts -1 for all passes, or an index from 0 to passCount - 1.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        ORVEL_ERROR("Invalid pass number for Graphics.Blit");
        return;
    }
    // Takes the matrices before the full-screen projection replaces them; Restore puts them back
    // after the last pass.
    SavedDeviceMatrices savedMatrices(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    // A half-open range: pass 2 gives 2 to 3 and draws once, while -1 with three passes gives 0 to
    // 3.
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? passCount : pass + 1;
    for (int i = first; i < end; ++i)
    {
        material->SetPass(i);
        DrawFullScreenQuad(flipped, 1.0f, 1.0f);
    }
    savedMatrices.Restore();
}

