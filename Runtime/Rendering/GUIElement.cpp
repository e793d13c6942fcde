/*
 * Tracks which GUI elements are currently added and tests points against an element's rectangle.
 * An element queues its own instance id as it enters or leaves; ApplyPendingChanges later moves
 * those entries into an ordered set whose nodes come from a pool made on first use. All of this
 * hangs on one file-level registry pointer. While that pointer is null, entering and leaving do
 * nothing and are not remembered, so the registry has to be created before elements are added.
 */
#include "Runtime/Rendering/GUIElement.h"

#include <new>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
constexpr int kNodePoolBubbleSize = 32768;
GUIElementRegistry* s_Registry = nullptr;
} // namespace

GUIElement::GUIElement(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

// With x = 10 and width = 20, a point at 10 hits and one at 30 does not, so two touching rects
// never both claim a point on their shared edge. A rect of zero width or height is never hit.
bool GUIElement::HitTest(GUIElement& element, float x, float y, const Rectf& cameraRect)
{
    const Rectf rect = element.GetScreenRect(cameraRect);
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

void GUIElement::AddToManager()
{
    // The id is queued rather than a pointer, so an entry does not dangle if the element is
    // destroyed before the next draw.
    if (GUIElementRegistry* registry = GetGUIElementRegistry())
        registry->QueueChange(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (GUIElementRegistry* registry = GetGUIElementRegistry())
        registry->QueueChange(false, GetInstanceID());
}

void GUIElement::RegisterClass()
{
    // The base class record has to exist before this one names it as its parent, whatever order
    // the classes are registered in.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(GUIElement), &ProduceNothing, true);
}

// Registered as the base of its element classes; no set-up of its own.
void GUIElement::RegisterClassID() { RegisterClassCallbacks(kClassID, &GUIElement::RegisterClass, nullptr, nullptr, nullptr); }

// --- The registry ------------------------------------------------------------------------------------

GUIElementRegistry::GUIElementRegistry() : m_Elements(std::less<int>(), NodeAllocator<int>(this)) {}

GUIElementRegistry::~GUIElementRegistry()
{
    // The nodes go back to the pool before the pool goes.
    m_Elements.clear();
    if (m_NodePool != nullptr)
        ORVEL_DELETE(m_NodePool, kMemPoolAlloc);
    m_NodePool = nullptr;
}

void GUIElementRegistry::ApplyPendingChanges()
{
    // Order decides the result: a removal of id 7 followed by an add leaves 7 in the set, the
    // reverse leaves it out.
    for (const auto& [add, instanceID] : m_Pending)
    {
        if (add)
            m_Elements.insert(instanceID);
        else
            m_Elements.erase(instanceID);
    }
    m_Pending.clear();
}

void* GUIElementRegistry::AllocateNode(size_t bytes)
{
    if (m_NodePool == nullptr)
        m_NodePool = ORVEL_NEW(kMemPoolAlloc, MemoryPool)(true, "mempoolalloc", static_cast<int>(bytes), kNodePoolBubbleSize,
                                                          kMemPoolAlloc);
    if (bytes <= static_cast<size_t>(m_NodePool->GetBlockSize()))
    {
        // A standard container expects its allocator to throw on failure, since it builds the node
        // in the returned memory without a null test.
        void* block = m_NodePool->Allocate();
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
    return ORVEL_MALLOC(kMemPoolAlloc, bytes);
}

void GUIElementRegistry::FreeNode(void* p, size_t bytes)
{
    // The same size test as the allocation, so a block always goes back where it came from.
    if (m_NodePool != nullptr && bytes <= static_cast<size_t>(m_NodePool->GetBlockSize()))
        m_NodePool->Deallocate(p);
    else
        ORVEL_FREE(kMemPoolAlloc, p);
}

GUIElementRegistry* GetGUIElementRegistry() { return s_Registry; }

void CreateGUIElementRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = ORVEL_NEW(kMemRenderer, GUIElementRegistry)();
}

void DestroyGUIElementRegistry()
{
    if (s_Registry != nullptr)
        ORVEL_DELETE(s_Registry, kMemRenderer);
    s_Registry = nullptr;
}
