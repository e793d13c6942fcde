#pragma once
// Image filters, blits and object-user notification.
//
// Image filters: script behaviours with an "OnRenderImage" method, registered on a camera,
// post-process its picture. Each camera's render loop holds an ImageFilters object: the filters
// that run right after the opaque part and those that run at the end of the camera, ordered by the
// filter component's index on its game object, and the intermediate render textures the camera
// draws into while filters are present.
//
// Blit: a texture copied into a render texture (or the back buffer) by a full-screen quad drawn
// with a material; the built-in copy uses "Hidden/BlitCopy".
//
// Main thread only.

#include <cstdint>
#include <vector>

class Material;
class RenderTexture;
class Texture;

// What a filter calls: (component, source, destination).
using ImageFilterFunction = void (*)(void* component, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    void* component = nullptr; // the script behaviour (an Object)
    ImageFilterFunction function = nullptr;
    bool transformsToLDR = false;
    bool afterOpaque = false;
};

class ImageFilters
{
public:
    ImageFilters() = default;
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    void InsertFilter(const ImageFilter& filter);
    // Every entry of both lists with the filter's component and function.
    void RemoveFilter(const ImageFilter& filter);
    bool IsEmpty() const { return m_AfterOpaque.empty() && m_End.empty(); }
    const std::vector<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const std::vector<ImageFilter>& GetEndFilters() const { return m_End; }

    RenderTexture* GetPrimaryTarget() const { return m_PrimaryTarget; }
    RenderTexture* GetCurrentTarget() const { return m_CurrentTarget; }
    RenderTexture* GetSourceTarget(bool usesFilters, bool toBackBuffer) const;
    void Prepare(bool force, bool hdr, int antiAliasing);
    void DoRender(RenderTexture* finalTarget, bool usesFilters, bool afterOpaque, bool toBackBuffer, bool hdr);

private:
    void ReplaceWithLDRTarget(RenderTexture*& spare);
    void ReleaseTarget(RenderTexture*& texture);

    std::vector<ImageFilter> m_AfterOpaque;
    std::vector<ImageFilter> m_End;
    RenderTexture* m_PrimaryTarget = nullptr;
    RenderTexture* m_SecondaryTarget = nullptr;
    RenderTexture* m_CurrentTarget = nullptr;
};

// The component's index among its game object's components (-1 when it is none); the filter
// order. Registered by the object layer's users; the default answers -1.
using ComponentIndexFunction = int (*)(void* component);
void SetImageFilterComponentIndexFunction(ComponentIndexFunction function);

// Copies the source (null: none) into the destination (null: the back buffer) with the built-in
// blit material, every pass.
void Blit(Texture* source, RenderTexture* destination);
// pass -1: every pass in order; another pass outside the material's reports
// "Invalid pass number for Graphics.Blit" and draws nothing.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Material* material, int pass, bool setTarget);
// A full-screen quad in immediate mode at depth 0.1 in the 0..1 orthographic projection.
void DrawFullScreenQuad(bool flipped, float u, float v);
// The render texture's surfaces as a filter's destination sees them (the source's depth surface
// borrowed for a destination of the source's size), made active with the sRGB write for it.
void SetBlitRenderTarget(RenderTexture* texture, uint32_t flags);

// The objects that use an asset (mesh, sprite), told when it changes or goes away.
struct ObjectUserListNode;
class ObjectUser
{
public:
    virtual ~ObjectUser() = default;
    virtual void OnUsedObjectDeleted() = 0;
    virtual void OnUsedObjectChanged() = 0;
};
struct ObjectUserListNode
{
    ObjectUserListNode* previous = this;
    ObjectUserListNode* next = this;
    ObjectUser* user = nullptr;
};
// A ring with a sentinel; the nodes are the users'.
class ObjectUserList
{
public:
    ObjectUserList() = default;
    ~ObjectUserList();
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;
    void Add(ObjectUserListNode& node);
    static void Remove(ObjectUserListNode& node);
    bool IsEmpty() const { return m_Sentinel.next == &m_Sentinel; }
    ObjectUserListNode& Sentinel() { return m_Sentinel; }

private:
    ObjectUserListNode m_Sentinel;
};
enum ObjectUserEvent : int
{
    kObjectUserDeleted = 0,
    kObjectUserChanged = 1,
};
// Event 1 calls each user's changed notification, 0 its deleted one, in list order; any other
// event calls nobody.
void NotifyObjectUsers(ObjectUserList& users, int event);
