/*
 * Lends out render textures for short use and takes them back, so that a request repeated each
 * frame need not make a new texture. While a texture is out, its instance id is in the taken set;
 * giving it back moves it to the end of the free list with the pool's frame number, where
 * GetTempBuffer searches first and GarbageCollect removes what has waited too long. Requests are
 * reduced to concrete formats, sizes and sRGB state before the search, because it compares for
 * equality. One manager serves the process, made by InitRenderBufferManager and deleted by
 * CleanupRenderBufferManager.
 */
#include "Runtime/Textures/RenderBufferManager.h"

#include <list>
#include <new>
#include <set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Hide flag of the pool's textures: not saved with the scene.
constexpr int kHideFlagDontSave = 4;

// Free entries come from one process-wide pool of entry-sized blocks in 32768-byte bubbles, made
// on first use and handed to the static pool registry, which frees it at shut-down: the
// give-back and reuse of every frame never reach the general allocator.
constexpr int kEntryPoolBubbleSize = 32768;
MemoryPool* s_EntryPool = nullptr;

// Drops the pointer only, since the registry owns the pool; a later AllocateEntry finds null and
// makes a new one.
void ForgetEntryPool() { s_EntryPool = nullptr; }
void NoEntryPoolInit() {}
RegisterRuntimeInitializeAndCleanup s_EntryPoolCallbacks(&NoEntryPoolInit, &ForgetEntryPool);

// Requests up to the block size take a pool block and larger ones go to the general allocator.
// ReleaseEntryBlock repeats the same comparison on the same byte count, so the two must change
// together or memory would go back to the wrong place.
void* AllocateEntry(size_t bytes)
{
    if (s_EntryPool == nullptr)
    {
        // The list allocates nothing but its nodes, so the first request gives the block size.
        s_EntryPool = ORVEL_NEW(kMemPoolAlloc, MemoryPool)(true, "mempoolalloc", static_cast<int>(bytes),
                                                           kEntryPoolBubbleSize, kMemPoolAlloc);
        RegisterStaticMemoryPool(s_EntryPool);
    }
    if (bytes <= static_cast<size_t>(s_EntryPool->GetBlockSize()))
    {
        void* block = s_EntryPool->Allocate();
        // A standard container builds its node in whatever allocate returns and does not test for
        // null, so failure has to be an exception.
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
    return ORVEL_MALLOC(kMemPoolAlloc, bytes);
}

void ReleaseEntryBlock(void* p, size_t bytes)
{
    if (s_EntryPool != nullptr && bytes <= static_cast<size_t>(s_EntryPool->GetBlockSize()))
        s_EntryPool->Deallocate(p);
    else
        ORVEL_FREE(kMemPoolAlloc, p);
}

// Has no state of its own. The list rebinds it to its node type, so the sizes that arrive are
// those of a node, which is larger than a FreeEntry.
template <class T>
class EntryAllocator
{
public:
    using value_type = T;
    EntryAllocator() = default;
    // The list needs this conversion to make the node allocator from the one for FreeEntry.
    template <class U>
    EntryAllocator(const EntryAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(AllocateEntry(count * sizeof(T))); }
    void deallocate(T* p, size_t count) { ReleaseEntryBlock(p, count * sizeof(T)); }
    // All instances share the same pool, so memory taken through one may be released through
    // another.
    template <class U>
    bool operator==(const EntryAllocator<U>&) const
    {
        return true;
    }
};

struct FreeEntry
{
    // The pool's frame number at the give-back; GarbageCollect derives the age from it.
    int frame = 0;
    // By instance id: a texture that someone else destroyed simply fails to resolve.
    PPtr<RenderTexture> texture;
};

bool IsLinearColorSpace()
{
    const RenderTextureCalls& calls = GetRenderTextureCalls();
    return calls.isLinearColorSpace != nullptr && calls.isLinearColorSpace();
}

void DestroyTexture(RenderTexture* texture)
{
    if (texture != nullptr)
        Object::DestroySingleObject(texture);
}

RenderBufferManager* s_Manager = nullptr;
} // namespace

struct RenderBufferManager::Impl
{
    // Oldest give-back first, because ReleaseTempBuffer appends; a search therefore takes the
    // matching texture that has waited longest.
    std::list<FreeEntry, EntryAllocator<FreeEntry>> freeList;
    std::set<int> taken;
};

RenderBufferManager::RenderBufferManager() : m_Impl(new Impl()) {}

RenderBufferManager::~RenderBufferManager() { delete m_Impl; }

int RenderBufferManager::GetTakenCount() const { return static_cast<int>(m_Impl->taken.size()); }

int RenderBufferManager::GetFreeCount() const { return static_cast<int>(m_Impl->freeList.size()); }

// Works in three steps: it turns the request into concrete values, looks for a free texture with
// exactly these, and otherwise produces one. Either way the id ends up in the taken set, which
// ReleaseTempBuffer requires. The result has its description set, but this method makes no device
// surfaces for a new texture.
RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags,
                                                  int readWrite, int antiAliasing)
{
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    // The placeholder formats must become real ones here: a texture stores the real format, so a
    // search for the placeholder would find nothing.
    if (colorFormat == kRTFormatDefault)
        colorFormat = device != nullptr ? device->GetDefaultRenderTextureFormat() : kRTFormatARGB32;
    const int hdrFormat = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : kRTFormatARGBHalf;
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = hdrFormat;

    bool srgb = readWrite == kRTReadWriteSRGB || (readWrite == kRTReadWriteDefault && IsLinearColorSpace());
    if (colorFormat == hdrFormat)
        srgb = false;
    // A texture stores sRGB only in linear space (RenderTexture::SetSRGBReadWrite): the key is what
    // the texture would store, or an sRGB request in gamma space would never match a free texture
    // and every frame would make a new one.
    if (!IsLinearColorSpace())
        srgb = false;

    const bool cube = (flags & kTempBufferCube) != 0;
    if (width < 1 || height < 1)
    {
        if (cube)
            return nullptr;
        const RenderTextureCalls& calls = GetRenderTextureCalls();
        int rect[4] = {0, 0, 0, 0};
        if (calls.getCurrentCameraPixelRect == nullptr || !calls.getCurrentCameraPixelRect(rect))
            return nullptr;
        // Both sides come from the camera, also a side that was asked for in pixels.
        const int cameraWidth = rect[2];
        const int cameraHeight = rect[3];
        // With a camera 1920 wide, a width of -2 gives 960 and a width of 0 gives the full 1920.
        width = width < 0 ? cameraWidth / -width : cameraWidth;
        height = height < 0 ? cameraHeight / -height : cameraHeight;
    }
    if (cube && (width != height || width < 1 || (width & (width - 1)) != 0))
        return nullptr;
    // Clearing the lowest set bit leaves 0 only for a power of two: 4 & 3 is 0, but 6 & 5 is 4, so
    // 6 samples are refused.
    if (antiAliasing < 1 || antiAliasing > 8 || (antiAliasing & (antiAliasing - 1)) != 0)
        return nullptr;
    const int dimension = cube ? 4 : 2;
    const bool sampleOnlyDepth = (flags & kTempBufferSampleOnlyDepth) != 0;
    const bool fromScript = (flags & kTempBufferFromScript) != 0;

    for (auto it = m_Impl->freeList.begin(); it != m_Impl->freeList.end(); ++it)
    {
        RenderTexture* texture = it->texture;
        // The texture was destroyed elsewhere. Its entry stays in the list until GarbageCollect
        // finds it too old.
        if (texture == nullptr)
            continue;
        if (texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat ||
            texture->GetDimension() != dimension || texture->GetSRGBReadWrite() != srgb ||
            texture->GetAntiAliasing() != antiAliasing || texture->GetSampleOnlyDepth() != sampleOnlyDepth ||
            texture->GetWidth() != width || texture->GetHeight() != height)
            continue;
        // The erase ends the iterator's life, so the texture pointer was read before it and the
        // loop is left by the return below.
        m_Impl->taken.insert(texture->GetInstanceID());
        m_Impl->freeList.erase(it);
        ++m_ReusedCount;
        // The last user may have changed the sampling, which is not part of the match, so it is
        // put back to fixed values.
        GLTextureSettings& settings = texture->GetSettings();
        settings.Reset();
        settings.m_WrapMode = 1;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        texture->SetCreatedFromScript(fromScript);
        if (fromScript)
            texture->DiscardContents();
        return texture;
    }

    ++m_CreatedCount;
    auto* texture =
        static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
    {
        ORVEL_ERROR("RenderBufferManager: the RenderTexture class is not registered; no temporary texture can be made");
        return nullptr;
    }
    texture->Reset();
    texture->SetHideFlags(kHideFlagDontSave);
    texture->SetName(FormatString("TempBuffer %d", m_CreatedCount).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    // Must follow SetColorFormat, because the setter compares the stored colour format with the
    // HDR format.
    texture->SetSRGBReadWrite(srgb);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetSampleOnlyDepth(sampleOnlyDepth);
    texture->SetCreatedFromScript(fromScript);
    texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    m_Impl->taken.insert(texture->GetInstanceID());
    return texture;
}

// Only an id in the taken set is accepted, so giving the same texture back twice is reported the
// second time and cannot put it into the free list twice.
void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    auto found = m_Impl->taken.find(texture->GetInstanceID());
    if (found == m_Impl->taken.end())
    {
        ORVEL_ERROR_OBJECT(texture->GetInstanceID(), "Attempting to release RenderTexture that were not gotten as a temp buffer");
        return;
    }
    m_Impl->taken.erase(found);
    FreeEntry entry;
    entry.frame = m_CurrentFrame;
    entry.texture = texture;
    m_Impl->freeList.push_back(entry);
}

// A texture given back in frame 100 has age 15 in frame 115 and stays with the default of 15; in
// frame 116 its age is 16 and it goes. A negative age, from a stamp ahead of the counter, also
// counts as too old.
void RenderBufferManager::GarbageCollect(int framesUnused)
{
    ++m_CurrentFrame;
    for (auto it = m_Impl->freeList.begin(); it != m_Impl->freeList.end();)
    {
        const int age = m_CurrentFrame - it->frame;
        if (age > framesUnused || age < 0)
        {
            DestroyTexture(it->texture);
            it = m_Impl->freeList.erase(it);
        }
        else
            ++it;
    }
}

void RenderBufferManager::Cleanup()
{
    // Copied first: destroying a texture must not disturb the walk.
    const std::set<int> taken = std::move(m_Impl->taken);
    m_Impl->taken.clear();
    // An id whose texture is already gone resolves to null, which DestroyTexture ignores.
    for (int id : taken)
        DestroyTexture(PPtr<RenderTexture>(id));
    for (FreeEntry& entry : m_Impl->freeList)
        DestroyTexture(entry.texture);
    m_Impl->freeList.clear();
}

void InitRenderBufferManager()
{
    if (s_Manager == nullptr)
        s_Manager = new RenderBufferManager();
}

void CleanupRenderBufferManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

RenderBufferManager* GetRenderBufferManagerPtr() { return s_Manager; }

// Reports a missing manager but then makes one, so the caller gets a usable reference even before
// InitRenderBufferManager.
RenderBufferManager& GetRenderBufferManager()
{
    if (s_Manager == nullptr)
    {
        ORVEL_ERROR("GetRenderBufferManager: the render buffer manager does not exist yet (InitRenderBufferManager was not called)");
        InitRenderBufferManager();
    }
    return *s_Manager;
}
