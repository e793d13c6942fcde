#pragma once
// GUIElement (class id 133, base Behaviour, abstract): a screen-space element placed by its game
// object's transform: a position in viewport units plus a pixel inset (GUITexture.h is the element
// there is). It stores nothing beyond the Behaviour part.
//
// Every added element (enabled, on an active game object) is listed in the one GUI element
// registry, which the GUI layers of the cameras draw from (GUILayer.h). Adding and removing go
// through the registry's queue of pending changes, which the next draw of any layer applies: a
// list that a draw walks never changes under it, and a hit test sees the elements as of the last
// draw.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class GUIElement : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(GUIElement, Behaviour)

    GUIElement(MemoryLabel label, ObjectCreationMode mode);

    // Draws the element into the camera's pixel rect (only its width and height matter: drawing
    // happens in a projection whose origin is the rect's corner).
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rect in pixels from the camera rect's corner, y upwards.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Whether the point (pixels from the camera rect's corner) lies in the element's screen rect:
    // left and bottom edges inclusive, right and top edges exclusive.
    static bool HitTest(GUIElement& element, float x, float y, const Rectf& cameraRect);

protected:
    // Queue the element's entry into / exit from the registry.
    void AddToManager() override;
    void RemoveFromManager() override;
};

// The instance ids of the added GUI elements, in ascending order, and the changes queued since the
// last draw. The set's tree nodes come from a pool of node-sized blocks in 32768-byte bubbles,
// owned by the registry.
class GUIElementRegistry
{
public:
    GUIElementRegistry();
    ~GUIElementRegistry();
    GUIElementRegistry(const GUIElementRegistry&) = delete;
    GUIElementRegistry& operator=(const GUIElementRegistry&) = delete;

    // Queues an addition (add true) or a removal of the element's id.
    void QueueChange(bool add, int instanceID) { m_Pending.emplace_back(add, instanceID); }
    // Replays the queue in order (an add of an id present and a removal of an id absent do
    // nothing), then empties it.
    void ApplyPendingChanges();

    template <class T>
    class NodeAllocator
    {
    public:
        using value_type = T;
        explicit NodeAllocator(GUIElementRegistry* owner) : m_Owner(owner) {}
        template <class U>
        NodeAllocator(const NodeAllocator<U>& other) : m_Owner(other.m_Owner)
        {
        }
        T* allocate(size_t count) { return static_cast<T*>(m_Owner->AllocateNode(count * sizeof(T))); }
        void deallocate(T* p, size_t count) { m_Owner->FreeNode(p, count * sizeof(T)); }
        template <class U>
        bool operator==(const NodeAllocator<U>& other) const
        {
            return m_Owner == other.m_Owner;
        }

        GUIElementRegistry* m_Owner;
    };
    using Elements = std::set<int, std::less<int>, NodeAllocator<int>>;

    const Elements& GetElements() const { return m_Elements; }
    const std::vector<std::pair<bool, int>>& GetPendingChanges() const { return m_Pending; }
    // The node pool (null until the set first held an element).
    const MemoryPool* GetNodePool() const { return m_NodePool; }

private:
    // The pool is made at the first request, whose size (the set's tree node) is its block size;
    // a larger request (none the set makes) goes to the heap.
    void* AllocateNode(size_t bytes);
    void FreeNode(void* p, size_t bytes);

    MemoryPool* m_NodePool = nullptr;
    Elements m_Elements;
    std::vector<std::pair<bool, int>> m_Pending;
};

// The registry, or null outside the GUILayer class's init and cleanup.
GUIElementRegistry* GetGUIElementRegistry();
// Made by the GUILayer class's init and freed by its cleanup (both harmless to repeat).
void CreateGUIElementRegistry();
void DestroyGUIElementRegistry();
