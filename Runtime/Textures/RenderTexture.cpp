/*
 * Gives render textures their device surfaces and makes a texture, or the back buffer, the target
 * of drawing. The description (size, formats, dimension, samples) is set first, and the setters
 * refuse to change it once surfaces exist; Create checks it against the device, makes the surfaces
 * and applies the sampling settings, and Release takes the surfaces away. SetActive creates a
 * texture on demand and hands its surfaces to SetActiveSurfaces, which resolves the multisampled
 * target being left before it binds the new one. Textures join a linked list in AwakeAfterLoad and
 * leave it in the destructor, and a byte total follows creation and destruction.
 */
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"

namespace
{
// Texture dimensions.
constexpr int kDimension2D = 2;
constexpr int kDimensionVolume = 3;
constexpr int kDimensionCube = 4;

// The engine's callbacks, empty until SetRenderTextureCalls fills them; each use here tests the
// pointer first.
RenderTextureCalls s_Calls;

// The live render textures, first linked first (ReleaseAll walks them in that order).
RenderTexture* s_LiveFirst = nullptr;
RenderTexture* s_LiveLast = nullptr;
int s_LiveCount = 0;

// The bytes that the surfaces of every created render texture take.
int64_t s_RenderTextureMemory = 0;

// Bytes per pixel of each colour format (index = format number); formats past the table count 4.
constexpr int kColorFormatBytes[] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4};
// Taken from the table itself, so a new entry moves the bound that ColorFormatBytes checks.
constexpr int kColorFormatCount = static_cast<int>(sizeof(kColorFormatBytes) / sizeof(kColorFormatBytes[0]));

// Depth surface creation flag: the depth buffer is only ever sampled, never kept for later draws.
constexpr uint32_t kSurfaceCreateSampleOnlyDepth = 0x20;
// Keep-mask and value of the surface flags that textures made from script get (the devices may
// use them to keep the contents across frames).
constexpr uint32_t kScriptSurfaceFlags = 2;
constexpr uint32_t kScriptSurfaceKeepMask = ~3u;

bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

int ColorFormatBytes(int format)
{
    if (format < 0 || format >= kColorFormatCount)
        return 4;
    return kColorFormatBytes[format];
}

// Any other depth format counts as no depth storage, so it adds nothing to the memory size.
int DepthFormatBytes(int format)
{
    if (format == kDepthFormat16)
        return 2;
    if (format == kDepthFormat24)
        return 4;
    return 0;
}

// The depth buffer itself is the texture: no colour storage exists for these formats.
bool DepthBufferIsTheTexture(int colorFormat)
{
    return (colorFormat == kRTFormatDepth && gGraphicsCaps.depthTextures) ||
           (colorFormat == kRTFormatShadowMap && gGraphicsCaps.shadowSamplers);
}

// Without the callback the project counts as not linear, and then no texture stores sRGB.
bool IsLinearColorSpace() { return s_Calls.isLinearColorSpace != nullptr && s_Calls.isLinearColorSpace(); }

// The range is tested before the lookup, since the format may come from stored data and would
// index past the table.
bool IsSupportedColorFormat(int format)
{
    return format >= 0 && format < GraphicsCaps::kRenderTextureFormatCount && gGraphicsCaps.renderTextureFormats[format];
}

// Counts halvings of the longer side down to 1: 64 x 32 goes 64, 32, 16, 8, 4, 2, 1 and gives 7.
int MipLevelCount(int width, int height)
{
    int size = std::max(width, height);
    int count = 1;
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}

// Takes the handle by reference and clears it, so a second call does nothing.
void DestroySurface(GfxDevice& device, RenderSurfaceHandle& surface)
{
    if (surface != nullptr)
        device.DestroyRenderSurface(surface);
    surface = nullptr;
}
} // namespace

// --- Construction and the live list --------------------------------------------------------------

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The same wrap mode that AwakeAfterLoad falls back to for sizes that are not powers of two.
    m_TextureSettings.m_WrapMode = 1;
    // A second texture name, under which Create makes the depth buffer readable beside the colour;
    // the texture's own name is taken by the colour then.
    if (IsGfxDevice())
        m_SecondaryTextureID = GetGfxDevice().CreateTextureID();
}

// The surfaces go first, while the texture is still whole, because Release may have to bind the
// back buffer. Then the neighbours are joined; where there is no neighbour, the list's first or
// last pointer is moved instead.
RenderTexture::~RenderTexture()
{
    Release();
    if (m_Linked)
    {
        (m_LivePrevious != nullptr ? m_LivePrevious->m_LiveNext : s_LiveFirst) = m_LiveNext;
        (m_LiveNext != nullptr ? m_LiveNext->m_LivePrevious : s_LiveLast) = m_LivePrevious;
        m_LivePrevious = m_LiveNext = nullptr;
        m_Linked = false;
        --s_LiveCount;
    }
    // The map entry is removed even without a device; only giving the name back needs one.
    if (m_SecondaryTextureID.m_ID != 0)
    {
        TextureIdMap::RemoveTexture(m_SecondaryTextureID);
        if (IsGfxDevice())
            GetGfxDevice().FreeTextureID(m_SecondaryTextureID);
        m_SecondaryTextureID = TextureID();
    }
}

int RenderTexture::GetLiveCount() { return s_LiveCount; }

// --- Stored form ---------------------------------------------------------------------------------

template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the layout of the binary form, for reading and writing alike, so
    // moving or inserting a field makes stored textures unreadable.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // The flags before this do not fill whole words; the padding brings the settings back to an
    // aligned offset.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

template void RenderTexture::Transfer(BinaryWriteTransfer&);
// The template's body is in this file only, so each transfer type used from elsewhere needs its
// instantiation here.
template void RenderTexture::Transfer(BinaryReadTransfer&);
template void RenderTexture::Transfer(PPtrRemapTransfer&);
template void RenderTexture::Transfer(TypeTreeBuildTransfer&);

// Brings loaded or freshly set values into a usable range before the texture joins the live list.
// It makes no surfaces; that waits for Create.
void RenderTexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    const bool depthFormat = IsDepthRTFormat(m_ColorFormat);
    if (depthFormat)
        m_MipMap = false;
    // Cube faces are square, and the width wins over a different height.
    if (m_Dimension == kDimensionCube)
        m_Height = m_Width;
    // Wrap mode 0 is not kept for a size such as 100 x 64, where a side is not a power of two.
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (depthFormat)
        m_TextureSettings.m_WrapMode = 1;
    const bool pointFiltered = depthFormat || m_ColorFormat == kRTFormatARGBHalf || m_ColorFormat == kRTFormatRGHalf ||
                               m_ColorFormat == kRTFormatRHalf;
    // These formats need a device capability for linear filtering; without it the filter drops to
    // mode 0.
    if (pointFiltered && !gGraphicsCaps.halfFloatLinearFiltering)
        m_TextureSettings.m_FilterMode = 0;

    // Appended at the end, moved there when already linked.
    if (m_Linked)
    {
        (m_LivePrevious != nullptr ? m_LivePrevious->m_LiveNext : s_LiveFirst) = m_LiveNext;
        (m_LiveNext != nullptr ? m_LiveNext->m_LivePrevious : s_LiveLast) = m_LivePrevious;
        // Balances the increment below, so a texture that wakes a second time is still counted
        // once.
        --s_LiveCount;
    }
    m_LivePrevious = s_LiveLast;
    m_LiveNext = nullptr;
    (s_LiveLast != nullptr ? s_LiveLast->m_LiveNext : s_LiveFirst) = this;
    s_LiveLast = this;
    m_Linked = true;
    ++s_LiveCount;
    // Has to come after the clamping above, since it is computed from the final size.
    UpdateTexelSize();
}

int64_t RenderTexture::GetMemoryUsage() const { return GetRuntimeMemorySize(); }

// --- The description -----------------------------------------------------------------------------

void RenderTexture::SetWidth(int width)
{
    // The surfaces keep the size they were made with, so a changed width would no longer describe
    // them. Release the texture first to resize it.
    if (IsCreated())
    {
        ORVEL_ERROR("Resizing of render texture that is loaded not supported!");
        return;
    }
    // Stored without a range check: AwakeAfterLoad raises values below 1, and Create refuses them.
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ORVEL_ERROR("Resizing of render texture that is loaded not supported!");
        return;
    }
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetDepthFormat(int format)
{
    if (IsCreated())
    {
        ORVEL_ERROR("Setting depth of render texture that is loaded not supported!");
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (IsCreated())
    {
        ORVEL_ERROR("Changing format of render texture that is loaded not supported!");
        return;
    }
    // Resolved at once, so that GetColorFormat reports a real format, which the pool of temporary
    // textures compares. kRTFormatDefaultHDR is not resolved here; the pool does that before it
    // calls.
    if (format == kRTFormatDefault)
        format = IsGfxDevice() ? GetGfxDevice().GetDefaultRenderTextureFormat() : kRTFormatARGB32;
    m_ColorFormat = format;
    if (IsDepthRTFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(int dimension)
{
    // Setting the dimension it already has is accepted on a created texture too.
    if (IsCreated() && dimension != m_Dimension)
    {
        ORVEL_ERROR("Setting dimension of already created render texture is not supported!");
        return;
    }
    m_Dimension = dimension;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    // Comes before the checks, so repeating the current value raises no error on a created
    // texture.
    if (samples == m_AntiAliasing)
        return;
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ORVEL_ERROR("Invalid antiAliasing value (must be 1, 2, 4 or 8)");
        return;
    }
    if (IsCreated())
    {
        ORVEL_ERROR("Setting anti-aliasing of already created render texture is not supported!");
        return;
    }
    m_AntiAliasing = samples;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    // No device here forbids mip chains on cube or volume targets, so only the general support
    // counts.
    const bool effective = mipMap && gGraphicsCaps.renderTextureMipmaps;
    if (effective == m_MipMap)
        return;
    if (IsCreated())
    {
        ORVEL_ERROR("Setting mipmap mode of render texture that is loaded not supported!");
        return;
    }
    m_MipMap = effective;
}

void RenderTexture::SetSRGBReadWrite(bool srgb)
{
    if (IsCreated())
    {
        ORVEL_ERROR("Changing srgb mode of render texture that is loaded not supported!");
        return;
    }
    // Depends on the colour format at this moment, so the format has to be set first;
    // SetColorFormat does not compute the flag again.
    const int hdrFormat = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRenderTextureFormat() : kRTFormatARGBHalf;
    m_SRGB = srgb && IsLinearColorSpace() && m_ColorFormat != hdrFormat;
}

// --- Device storage ------------------------------------------------------------------------------

bool RenderTexture::IsEnabled() { return IsGfxDevice() && gGraphicsCaps.renderTextures; }

// Starts by destroying the surfaces of an earlier call, so it can be repeated, and a failure
// leaves the texture without any. All checks on the description come before the first surface is
// made. A size that the device refuses may be reduced, which changes the stored width and height.
bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    DestroySurfaces();
    GfxDevice& device = GetGfxDevice();

    if (m_Width < 1 || m_Height < 1)
    {
        ORVEL_ERROR("RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    const bool cube = m_Dimension == kDimensionCube;
    if (cube && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height) || m_Width != m_Height))
    {
        ORVEL_ERROR("RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    if (!device.SupportsRenderTextureSize(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
    {
        // Only sizes that are powers of two are reduced; others are refused outright.
        if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
        {
            ORVEL_ERROR("RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // The reduction below stops at 4, so a maximum of 3 or less can never be met.
        if (gGraphicsCaps.maxRenderTextureSize <= 3)
        {
            ORVEL_ERROR("RenderTexture.Create failed: maxRenderTextureSize is too small");
            return false;
        }
        // Both sides halve together, so the aspect survives until one side reaches 4; the texture
        // keeps the size it fitted at.
        while (!device.SupportsRenderTextureSize(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
        {
            // On a device that takes at most 1024, 4096 x 1024 becomes 2048 x 512 and then 1024 x
            // 256. A side stops at 4, so 16 x 4 becomes 8 x 4.
            const int width = std::max(m_Width / 2, 4);
            const int height = std::max(m_Height / 2, 4);
            if (width == m_Width && height == m_Height)
            {
                // A device that refuses even 4 × 4 (its answer does not follow its maximum):
                // without this the loop would never end.
                ORVEL_ERROR("RenderTexture.Create failed: requested size is too large.");
                return false;
            }
            m_Width = width;
            m_Height = height;
        }
    }
    if (!IsSupportedColorFormat(m_ColorFormat))
    {
        ORVEL_ERROR("RenderTexture.Create failed: format unsupported.");
        return false;
    }
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && gGraphicsCaps.npotRenderTextures == 0)
    {
        ORVEL_ERROR("RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    if (cube && (!gGraphicsCaps.cubemapRenderTextures || IsDepthRTFormat(m_ColorFormat)))
    {
        ORVEL_ERROR("RenderTexture.Create failed: cubemap not supported.");
        return false;
    }
    if (m_Dimension == kDimensionVolume && !(gGraphicsCaps.textures3D && gGraphicsCaps.volumeRenderTextures))
    {
        ORVEL_ERROR("RenderTexture.Create failed: volume texture not supported.");
        return false;
    }

    // Only 2D targets on capable devices get several samples. The reduced number is local;
    // m_AntiAliasing keeps the requested one.
    int samples = std::clamp(m_AntiAliasing, 1, 8);
    if (!gGraphicsCaps.multisampleRenderTargets || m_Dimension != kDimension2D)
        samples = 1;
    // A mip chain needs both sides to be powers of two and a single sample; otherwise the texture
    // is still created, just without levels.
    const bool mip = m_MipMap && gGraphicsCaps.renderTextureMipmaps && IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height) &&
                     samples < 2;

    // The surface that receives the texture's own name is the one that shaders sample. A name left
    // empty means that the surface is drawn to but not read as a texture.
    TextureID colorName;
    TextureID depthName;
    bool needsResolve = false;
    if (DepthBufferIsTheTexture(m_ColorFormat))
    {
        depthName = TextureID(m_TextureID);
        m_DepthSampled = false;
    }
    else
    {
        // With 4 samples on a device that cannot render such a target straight into a texture, the
        // colour surface stays nameless and a second surface with one sample takes the name.
        // Leaving the target copies the first into the second.
        needsResolve = samples >= 2 && !gGraphicsCaps.multisampleRenderToTexture;
        if (!needsResolve)
            colorName = TextureID(m_TextureID);
        // The depth can be read beside the colour only for 2D textures with one sample that have a
        // depth buffer.
        m_DepthSampled = m_Dimension == kDimension2D && m_DepthFormat != kDepthFormatNone && gGraphicsCaps.depthTextures &&
                         samples <= 1;
        if (m_DepthSampled)
            depthName = m_SecondaryTextureID;
    }

    uint32_t colorFlags = 0;
    if (mip)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    // Holds when the depth buffer is the texture, so nobody reads the colour. A nameless
    // multisampled surface is exempt, because its samples are still needed for the resolve.
    if (colorName.m_ID == 0 && samples < 2)
        colorFlags |= kSurfaceCreateNeverUsed;

    m_ColorHandle = device.CreateRenderColorSurface(colorName, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension,
                                                    m_ColorFormat, colorFlags);
    // Same description as the colour surface but with one sample, under the name that is sampled.
    if (needsResolve)
        m_ResolveHandle = device.CreateRenderColorSurface(TextureID(m_TextureID), m_Width, m_Height, 1, m_VolumeDepth,
                                                          m_Dimension, m_ColorFormat, colorFlags);
    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
        depthFlags |= kSurfaceCreateShadowmap;
    if (m_SampleOnlyDepth)
        depthFlags |= kSurfaceCreateSampleOnlyDepth;
    m_DepthHandle = device.CreateRenderDepthSurface(depthName, m_Width, m_Height, samples, m_Dimension, m_DepthFormat,
                                                    depthFlags);
    // One of the two surfaces is enough for success. When both are missing, the resolve surface
    // may still exist and must not be left behind.
    if (m_ColorHandle == nullptr && m_DepthHandle == nullptr)
    {
        DestroySurface(device, m_ResolveHandle);
        m_DepthSampled = false;
        ORVEL_ERROR("RenderTexture.Create failed");
        return false;
    }

    // The amount is remembered, so DestroySurfaces subtracts exactly what was added here, whatever
    // a later calculation would give.
    m_RegisteredMemorySize = GetRuntimeMemorySize();
    s_RenderTextureMemory += m_RegisteredMemorySize;
    if (m_CreatedFromScript)
    {
        if (m_ColorHandle != nullptr)
            device.SetSurfaceFlags(m_ColorHandle, kScriptSurfaceFlags, kScriptSurfaceKeepMask);
        if (m_DepthHandle != nullptr)
            device.SetSurfaceFlags(m_DepthHandle, kScriptSurfaceFlags, kScriptSurfaceKeepMask);
    }
    // Set before ApplySettings, which reads it. That call reaches the device only once the
    // surfaces exist, so it comes after their creation.
    m_ColorSpace = m_SRGB ? 1 : 0;
    ApplySettings();
    UpdateTexelSize();
    return true;
}

// Frees the surfaces but keeps the description and the place in the live list, so Create can bring
// the texture back.
void RenderTexture::Release()
{
    if (IsGfxDevice() && GetGfxDevice().GetActiveRenderTexture() == this)
    {
        ORVEL_ERROR("Releasing render texture that is set to be RenderTexture.active!");
        // The device's targets would otherwise stay bound to the surfaces destroyed below: the
        // back buffer becomes the target for real, not only in name.
        SetActive(nullptr, 0, -1, 0);
        GetGfxDevice().SetActiveRenderTexture(nullptr);
    }
    DestroySurfaces();
}

void RenderTexture::DestroySurfaces()
{
    if (!IsCreated() && m_ResolveHandle == nullptr)
        return;
    // Clearing the remembered amount keeps a repeated call from subtracting it twice.
    s_RenderTextureMemory -= m_RegisteredMemorySize;
    m_RegisteredMemorySize = 0;
    m_DepthSampled = false;
    if (!IsGfxDevice())
    {
        // The device went first (a shut-down out of order): its surfaces went with it.
        m_ColorHandle = m_ResolveHandle = m_DepthHandle = nullptr;
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DestroySurface(device, m_ColorHandle);
    DestroySurface(device, m_ResolveHandle);
    DestroySurface(device, m_DepthHandle);
}

// Creates the texture on first use. The colour handle is a quick test; a texture with only a depth
// surface is caught by IsCreated. Null after a failed Create makes SetActive fall back to the back
// buffer.
RenderTexture* RenderTexture::GetCreatedOrNull(RenderTexture* texture)
{
    if (!IsEnabled() || texture == nullptr)
        return nullptr;
    if (texture->m_ColorHandle != nullptr)
        return texture;
    if (!texture->IsCreated())
        texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

RenderTexture* RenderTexture::GetActive()
{
    return IsGfxDevice() ? static_cast<RenderTexture*>(GetGfxDevice().GetActiveRenderTexture()) : nullptr;
}

// A null texture, or one that cannot be created, selects the back buffer. A texture without mips
// is bound at level 0 whatever level was asked for.
bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, uint32_t flags)
{
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* created = GetCreatedOrNull(texture);
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    if (created != nullptr)
    {
        color = created->m_ColorHandle;
        depth = created->m_DepthHandle;
        if (!created->HasMipMap())
            mipLevel = 0;
    }
    else
    {
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        mipLevel = 0;
    }
    return SetActiveSurfaces(1, &color, depth, created, mipLevel, face, flags);
}

// Returns true when the target was switched, and false when the call was unusable or the same
// texture surfaces were bound already. In flags, 1 leaves the viewport alone, 2 forces the resolve
// and sets 8 in the device flags, and the bits 4 and 8 move down to 1 and 2: flags 14 gives 3 | 8
// = 11.
bool RenderTexture::SetActiveSurfaces(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface,
                                      RenderTexture* texture, int mipLevel, int face, uint32_t flags)
{
    if (!IsGfxDevice() || count < 1 || colorSurfaces == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    // Overwrites the caller's array: where render textures are unavailable, drawing goes to the
    // back buffer, with the other colour slots empty.
    if (!IsEnabled())
    {
        for (int i = 0; i < count; ++i)
            colorSurfaces[i] = nullptr;
        colorSurfaces[0] = device.GetBackBufferColorSurface();
        depthSurface = device.GetBackBufferDepthSurface();
    }

    RenderSurfaceHandle newColor = colorSurfaces[0];
    const bool realTexture = newColor != nullptr && newColor->backBuffer == 0;
    const int width = realTexture ? newColor->width : 1;
    const int height = realTexture ? newColor->height : 1;
    // Limits the level to the last one that the size has: 256 x 256 has 9 levels, so level 12
    // becomes 8 and a negative one 0.
    const int mip = mipLevel < 0 ? 0 : std::min(mipLevel, MipLevelCount(width, height) - 1);

    // Read before the new targets are bound; afterwards the device would report the new ones.
    RenderSurfaceHandle previousColor = device.GetActiveRenderColorSurface(0);
    RenderSurfaceHandle previousDepth = device.GetActiveRenderDepthSurface();
    if (previousColor != newColor || (flags & 2u) != 0)
    {
        // Leaving a multisampled target: its samples go into the texture that is sampled.
        RenderTexture* active = static_cast<RenderTexture*>(device.GetActiveRenderTexture());
        if (active != nullptr && active->m_AntiAliasing >= 2)
            active->ResolveAntiAliasedSurface();
    }
    const uint32_t deviceFlags = ((flags >> 2) & 3u) | ((flags & 2u) != 0 ? 8u : 0u);
    device.SetRenderTargetsWithFlags(count, colorSurfaces, depthSurface, mip, face, deviceFlags);
    // The device has still been told the level and face, which may differ from before. The back
    // buffer does not return here, so its viewport is taken from the window again.
    if (newColor == previousColor && depthSurface == previousDepth && realTexture)
        return false;

    device.SetActiveRenderTexture(texture);
    // Only drawing into a texture is turned over, and only on devices whose render targets are not
    // bottom-up.
    const bool flip = realTexture && !device.GetRenderTargetsBottomUp();
    if ((flags & 1u) != 0)
    {
        device.SetInvertProjectionMatrix(flip);
        return true;
    }
    if (realTexture)
    {
        // Each level halves the sides: level 2 of a 256 x 256 texture gives a 64 x 64 viewport.
        device.SetViewport(0, 0, width >> mip, height >> mip);
        device.SetInvertProjectionMatrix(flip);
    }
    else
    {
        int rect[4] = {0, 0, 0, 0};
        if (s_Calls.getWindowRect == nullptr || !s_Calls.getWindowRect(rect))
            rect[0] = rect[1] = rect[2] = rect[3] = 0;
        device.SetViewport(rect[0], rect[1], rect[2], rect[3]);
        device.SetInvertProjectionMatrix(false);
    }
    return true;
}

// Null stands for the back buffer, which gets sRGB writes whenever the project is linear.
void RenderTexture::SetSRGBWriteForTarget(const RenderTexture* texture)
{
    if (!IsGfxDevice())
        return;
    GetGfxDevice().SetSRGBWrite(IsLinearColorSpace() && (texture == nullptr || texture->m_SRGB));
}

// Does nothing for a texture without a resolve surface, where the colour surface is the one that
// is sampled.
void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolveHandle != nullptr && IsGfxDevice())
        GetGfxDevice().ResolveColorSurface(m_ColorHandle, m_ResolveHandle);
}

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (discardColor)
    {
        if (m_ColorHandle != nullptr)
            device.DiscardContents(m_ColorHandle);
        // The resolve surface holds the same image as the colour surface, so it follows the colour
        // flag.
        if (m_ResolveHandle != nullptr)
            device.DiscardContents(m_ResolveHandle);
    }
    if (discardDepth && m_DepthHandle != nullptr)
        device.DiscardContents(m_DepthHandle);
}

void RenderTexture::DiscardContents()
{
    if (IsCreated())
        DiscardContents(true, true);
}

// Null means the back buffer here as well, whose surfaces are asked from the device and skipped
// when absent.
void DiscardRenderTargetContents(RenderTexture* texture, bool discardColor, bool discardDepth)
{
    if (texture != nullptr)
    {
        texture->DiscardContents(discardColor, discardDepth);
        return;
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (discardColor)
        if (RenderSurfaceHandle color = device.GetBackBufferColorSurface())
            device.DiscardContents(color);
    if (discardDepth)
        if (RenderSurfaceHandle depth = device.GetBackBufferDepthSurface())
            device.DiscardContents(depth);
}

void RenderTexture::GrabPixels(int left, int bottom, int width, int height)
{
    if (!IsCreated())
        Create();
    if (!IsGfxDevice())
        return;
    // The copy has to land in the surface that is sampled, which is the resolve surface for a
    // multisampled texture.
    RenderSurfaceHandle target = m_AntiAliasing > 1 ? m_ResolveHandle : m_ColorHandle;
    if (target == nullptr)
        return;
    // Cuts off what lies outside before the corner is clamped: left -10 with width 100 leaves 90
    // pixels starting at 0. Clamping first would lose the amount to cut.
    if (left < 0)
        width += left;
    if (bottom < 0)
        height += bottom;
    // The rectangle is the frame buffer's; the copy lands at the texture's corner (0, 0), so the
    // texture's size bounds each side. A rectangle left with no pixel (a corner so far out that
    // nothing of it is in the frame buffer, or an empty side) grabs nothing: the device would
    // refuse a negative size.
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    left = std::max(0, left);
    bottom = std::max(0, bottom);
    if (width <= 0 || height <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(target, m_DepthHandle, left, bottom, width, height);
    device.GetFrameStats().stateChanges[GfxDeviceStats::kRenderTargetChanges]++;
}

// Works on the absolute value, so repeated calls do not flip the sign back and forth. On bottom-up
// devices the size is left as it is.
void RenderTexture::CorrectVerticalTexelSize(bool shouldBePositive)
{
    if (!IsGfxDevice() || GetGfxDevice().GetRenderTargetsBottomUp())
        return;
    const float magnitude = std::fabs(m_TexelSize[1]);
    m_TexelSize[1] = shouldBePositive ? magnitude : -magnitude;
}

void RenderTexture::SetGlobalShaderProperty(const char* name)
{
    Quillan::PropertySheet* sheet = Quillan::PropertySheet::GetGlobal();
    if (sheet == nullptr || name == nullptr)
        return;
    const int id = FastPropertyName(name).index;
    if (id == FastPropertyName::kNotInitialized)
        return;
    // Scale 1 and offset 0 show the whole texture. The binding may still carry a generation mode
    // or matrix from an earlier texture, so both are reset below.
    sheet->SetTextureWithScaleOffset(id, this, 1.0f, 1.0f, 0.0f, 0.0f);
    if (Quillan::TexEnv* binding = sheet->GetTexEnv(id))
    {
        binding->SetTexGenMode(Quillan::kTexGenNone);
        if (!binding->IsIdentityMatrix())
        {
            static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            binding->SetMatrix(kIdentity);
        }
    }
}

void RenderTexture::ReleaseAll()
{
    // The back buffer is bound first, so no texture in the walk is still active and Release has
    // nothing to report. The links stay valid, because Release does not take a texture out of the
    // list.
    SetActive(nullptr, 0, -1, 0);
    for (RenderTexture* texture = s_LiveFirst; texture != nullptr; texture = texture->m_LiveNext)
        texture->Release();
}

int RenderTexture::GetRuntimeMemorySize() const
{
    // The sample count multiplies the colour and the depth storage alike.
    return RenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension, m_MipMap) *
           m_AntiAliasing;
}

void RenderTexture::UpdateTexelSize()
{
    m_UVScale[0] = m_UVScale[1] = 1.0f;
    NotifyUVScaleChanged();
    // For a width of 512 the texel size is 1/512. With a side of 0 the old values stay, which
    // avoids the division. The vertical size comes out positive, whatever sign
    // CorrectVerticalTexelSize had set.
    if (m_Width != 0 && m_Height != 0)
    {
        m_TexelSize[0] = 1.0f / static_cast<float>(m_Width);
        m_TexelSize[1] = 1.0f / static_cast<float>(m_Height);
    }
}

void RenderTexture::ApplySettings()
{
    if (IsDepthRTFormat(m_ColorFormat) || m_DepthSampled)
        m_TextureSettings.m_Aniso = 0;
    // Without surfaces the texture name has no device texture yet; applying now would make one
    // that the surface creation does not use. Create applies the settings when it is done.
    if (IsCreated())
    {
        // A texture marked sRGB is still sampled without conversion when the project is not
        // linear.
        const int colorSpace = IsLinearColorSpace() ? m_ColorSpace : 0;
        m_TextureSettings.Apply(m_TextureID, m_Dimension, HasMipMap(), colorSpace);
        // The depth has its own texture name and would otherwise keep its old sampling settings.
        if (m_DepthSampled)
            m_TextureSettings.Apply(m_SecondaryTextureID.m_ID, m_Dimension, HasMipMap(), colorSpace);
    }
    NotifyMipBiasChanged();
}

// --- Free functions ------------------------------------------------------------------------------

int RenderTextureMemorySize(int width, int height, int depth, int colorFormat, int depthFormat, int dimension, bool mip)
{
    // A 256 x 256 texture with 4 bytes per pixel takes 262144 bytes; mips add a third, 87381, and
    // a 16-bit depth buffer 131072, in all 480597. The depth is counted once, also for cubes and
    // volumes.
    const int bytes = DepthBufferIsTheTexture(colorFormat) ? 0 : ColorFormatBytes(colorFormat);
    int color = bytes * width * height;
    if (dimension == kDimensionCube)
        color *= 6;
    else if (dimension == kDimensionVolume)
        color *= depth;
    // Each level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (gGraphicsCaps.renderTextureMipmaps && mip)
        color += color / 3;
    return color + width * height * DepthFormatBytes(depthFormat);
}

int64_t GetRenderTextureMemoryTotal() { return s_RenderTextureMemory; }

void ClearActiveRenderTarget(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (IsGfxDevice())
        GetGfxDevice().Clear(clearFlags, color, depth, stencil);
}

// Copies the structure, so the caller's need not outlive the call; null empties the table again.
void SetRenderTextureCalls(const RenderTextureCalls* calls) { s_Calls = calls != nullptr ? *calls : RenderTextureCalls{}; }

const RenderTextureCalls& GetRenderTextureCalls() { return s_Calls; }

// --- Class registration --------------------------------------------------------------------------

void RenderTexture::RegisterClass()
{
    // The record below names Texture as its base, so that class is registered first if nothing has
    // done it yet.
    if (Object::ClassIDToClassRecord(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    Object::RegisterClassInfo(kClassID, Texture::kClassID, kClassName, sizeof(RenderTexture),
                              &ProduceObjectOfClass<RenderTexture>, false);
}

// Registers no class record itself; it hands RegisterClass over as a callback under the class id.
void RenderTexture::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &RenderTexture::RegisterClass, nullptr, nullptr, nullptr);
}
