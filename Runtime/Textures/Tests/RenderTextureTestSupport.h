/*
 * Lets render-texture code run without a GPU and shows afterwards what it asked for. The fixture
 * installs the recording device and a fixed set of capabilities; texture calls then reach the
 * device, which returns heap-allocated surface records and notes each request in public lists and
 * counters that tests read or clear. No pixels exist, so only calls and arguments can be checked.
 * Teardown depends on order: textures go first, while the device that owns their surfaces is still
 * installed.
 */
#pragma once
// A device without GL that hands out plain surface records and records what the render textures
// ask of it (surface creation, targets, resolves, grabs, discards), and a fixture that makes it the
// process's device with render-texture capabilities the test may change. The capability record,
// the render-texture calls and the device are put back in TearDown.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/RenderTexture.h"

class SurfaceRecordingDevice : public GfxNullDevice
{
public:
    // One entry per successful creation, in call order. Entries stay after the surface is
    // destroyed, so the pointer then serves only for comparison and must not be dereferenced.
    struct Made
    {
        bool color;
        int texture, width, height, samples, depth, dimension, format;
        uint32_t flags;
        RenderSurfaceBase* surface;
    };
    struct Grab
    {
        RenderSurfaceBase* color;
        int x, y, width, height;
    };

    SurfaceRecordingDevice()
    {
        m_Renderer = kGfxRendererOpenGLES30;
        m_RenderTargetsBottomUp = true;
        // The back buffer records are members and not entries of m_Surfaces, so LiveSurfaces does
        // not count them and DestroyRenderSurface never frees them.
        m_BackColor.backBuffer = 1;
        m_BackColor.colorSurface = 1;
        m_BackDepth.backBuffer = 1;
        m_BackBufferColor = &m_BackColor;
        m_BackBufferDepth = &m_BackDepth;
    }

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 int dimension, int colorFormat, uint32_t createFlags) override
    {
        // A forced failure returns before anything is recorded, so made lists successful creations
        // only.
        if (failColor)
            return nullptr;
        return Make(true, texture, width, height, samples, depth, dimension, colorFormat, createFlags);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                 int depthFormat, uint32_t createFlags) override
    {
        if (failDepth)
            return nullptr;
        // This call has no depth argument of its own, so the shared record gets a constant 1 in
        // that place.
        return Make(false, texture, width, height, samples, 1, dimension, depthFormat, createFlags);
    }
    // Frees the record if this device made it and sets the caller's handle to null. The counter
    // goes up even when nothing matched, so destroyed can exceed the number of records freed.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        for (auto it = m_Surfaces.begin(); it != m_Surfaces.end(); ++it)
            if (it->get() == surface)
            {
                m_Surfaces.erase(it);
                break;
            }
        ++destroyed;
        surface = nullptr;
    }
    // Keeps only the first colour surface and ignores the count, so the array must hold at least
    // one entry. The active getters return exactly what was set here last.
    void SetRenderTargetsWithFlags(int, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int mipLevel,
                                   int cubeFace, uint32_t flags) override
    {
        m_ActiveColor = colorSurfaces[0];
        m_ActiveDepth = depthSurface;
        lastMip = mipLevel;
        lastFace = cubeFace;
        lastTargetFlags = flags;
        ++targetSwitches;
    }
    RenderSurfaceHandle GetActiveRenderColorSurface(int) override { return m_ActiveColor; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_ActiveDepth; }
    // Only the pair is noted; the destination record stays as it was.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        resolves.push_back({source, destination});
    }
    void DiscardContents(RenderSurfaceHandle& surface) override { discarded.push_back(surface); }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height) override
    {
        grabs.push_back({color, x, y, width, height});
    }
    void SetInvertProjectionMatrix(bool enable) override { m_InvertProjection = enable; }

    int LiveSurfaces() const { return static_cast<int>(m_Surfaces.size()); }
    void SetBottomUp(bool bottomUp) { m_RenderTargetsBottomUp = bottomUp; }

    std::vector<Made> made;
    std::vector<std::pair<RenderSurfaceBase*, RenderSurfaceBase*>> resolves;
    std::vector<RenderSurfaceBase*> discarded;
    std::vector<Grab> grabs;
    int destroyed = 0;
    int targetSwitches = 0;
    // Mip levels and cube faces count from 0, so these start values cannot be mistaken for a real
    // one before the first target switch.
    int lastMip = -1;
    int lastFace = -2;
    uint32_t lastTargetFlags = 0;
    bool failColor = false;
    bool failDepth = false;

private:
    // Both kinds of surface share this path. Each record is its own heap object, so the returned
    // handle stays valid while the vector grows and until DestroyRenderSurface erases it.
    RenderSurfaceHandle Make(bool color, TextureID texture, int width, int height, int samples, int depth, int dimension,
                             int format, uint32_t flags)
    {
        auto surface = std::make_unique<RenderSurfaceBase>();
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->flags = flags;
        surface->colorSurface = color ? 1 : 0;
        // The raw pointer is recorded before the move below, since the moved-from unique_ptr would
        // give null.
        made.push_back({color, texture.m_ID, width, height, samples, depth, dimension, format, flags, surface.get()});
        m_Surfaces.push_back(std::move(surface));
        return m_Surfaces.back().get();
    }

    RenderSurfaceBase m_BackColor;
    RenderSurfaceBase m_BackDepth;
    // The back buffer is active from the start, so the getters give a valid surface before any
    // switch.
    RenderSurfaceHandle m_ActiveColor = &m_BackColor;
    RenderSurfaceHandle m_ActiveDepth = &m_BackDepth;
    std::vector<std::unique_ptr<RenderSurfaceBase>> m_Surfaces;
};

inline void EnsureRenderTextureClassRegistered()
{
    // A static in an inline function is one object for the whole program, so the class is
    // registered once even when several test files and fixtures call this.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RenderTexture::RegisterClassID();
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// The capabilities of a device that supports render textures the way the OpenGL ES 3.0 device
// does, with a maximum size of 2048.
class RenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRenderTextureClassRegistered();
        // The whole record is saved before the first change, so a test may alter any capability
        // without affecting later tests.
        m_SavedCaps = gGraphicsCaps;
        GraphicsCaps& caps = gGraphicsCaps;
        caps.renderTextures = true;
        caps.maxRenderTextureSize = 2048;
        caps.npotRenderTextures = 2;
        caps.cubemapRenderTextures = true;
        caps.volumeRenderTextures = false;
        caps.textures3D = true;
        caps.depthTextures = true;
        caps.shadowSamplers = true;
        caps.renderTextureMipmaps = true;
        caps.multisampleRenderTargets = true;
        caps.multisampleRenderToTexture = false;
        caps.halfFloatLinearFiltering = true;
        // Every format counts as supported except index 10, which leaves one for tests of an
        // unsupported format.
        for (int i = 0; i < GraphicsCaps::kRenderTextureFormatCount; ++i)
            caps.renderTextureFormats[i] = i != 10;
        m_Device = std::make_unique<SurfaceRecordingDevice>();
        // The global gets a plain pointer while the fixture keeps ownership, so it has to be
        // cleared before the device is destroyed.
        SetGfxDevice(m_Device.get());
    }

    void TearDown() override
    {
        // Destroying textures gives their surfaces back through the current device, so this comes
        // before the device is removed. The capabilities are restored last.
        for (RenderTexture* texture : m_Textures)
            Object::DestroySingleObject(texture);
        m_Textures.clear();
        SetRenderTextureCalls(nullptr);
        SetGfxDevice(nullptr);
        m_Device.reset();
        gGraphicsCaps = m_SavedCaps;
    }

    // A described texture (destroyed in TearDown), awoken as code-made textures are.
    RenderTexture* Make(int width, int height, int colorFormat = 0, int depthFormat = 2, int dimension = 2)
    {
        auto* texture =
            static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(colorFormat);
        texture->SetDepthFormat(depthFormat);
        texture->SetDimension(dimension);
        // The fixture destroys every texture in this list, so a test should not destroy one of
        // them itself.
        m_Textures.push_back(texture);
        return texture;
    }

    SurfaceRecordingDevice& Device() { return *m_Device; }

    std::unique_ptr<SurfaceRecordingDevice> m_Device;
    std::vector<RenderTexture*> m_Textures;
    GraphicsCaps m_SavedCaps;
};

// How many times the piece occurs in the text.
inline int CountOf(const std::string& text, const std::string& piece)
{
    int count = 0;
    // The search resumes behind each match, so overlapping matches count once: "aa" occurs once in
    // "aaa". The piece must not be empty, because its length is what moves the search forward.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}
