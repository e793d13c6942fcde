/*
 * Holds the pointer to the current physics module, supplies fallback bodies for part of its
 * interface, and implements the byte stream that carries cooked mesh data. A stream either borrows
 * the caller's buffer or owns one that grows as StoreBuffer appends. Reads advance a position
 * separate from the write end. Streams are created and destroyed through paired functions that use
 * the same memory label.
 */
#include "Runtime/Services/IPhysics.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"

namespace
{
IPhysics* s_PhysicsModule = nullptr;
} // namespace

IPhysics* GetPhysicsModule() { return s_PhysicsModule; }

void SetPhysicsModule(IPhysics* physics) { s_PhysicsModule = physics; }

PhysicsCookedStream* CreatePhysicsCookedStream() { return ORVEL_NEW(kMemPhysics, PhysicsCookedStream)(); }

PhysicsCookedStream::PhysicsCookedStream(const void* data, int length)
{
    if (data != nullptr)
    {
        // Borrowed: the bytes are not copied and the destructor does not free them, so they must
        // outlive their use by the stream.
        m_Buffer = static_cast<uint8_t*>(const_cast<void*>(data));
        m_Capacity = length > 0 ? length : 0;
        return;
    }
    m_Owns = true;
    if (length > 0)
    {
        m_Buffer = static_cast<uint8_t*>(MallocWithLabel(size_t(length), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
        m_Capacity = length;
    }
}

PhysicsCookedStream::~PhysicsCookedStream()
{
    if (m_Owns && m_Buffer != nullptr)
        FreeWithLabel(m_Buffer, kMemFile);
}

bool PhysicsCookedStream::ReadBuffer(void* destination, int size)
{
    // Bounded by what was stored (a caller's buffer: its length), never by spare capacity.
    if (size < 0 || int64_t(m_ReadPosition) + size > ReadLimit())
        return false;
    if (size > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, size_t(size));
    m_ReadPosition += size;
    return true;
}

uint8_t PhysicsCookedStream::ReadByte()
{
    uint8_t v = 0;
    ReadBuffer(&v, 1);
    return v;
}

uint16_t PhysicsCookedStream::ReadWord()
{
    uint16_t v = 0;
    ReadBuffer(&v, 2);
    return v;
}

uint32_t PhysicsCookedStream::ReadDword()
{
    // A failed read leaves v at 0 and the position unmoved: with 2 bytes left this returns 0, and
    // a ReadWord after it still succeeds. Bytes are taken in the machine's own order.
    uint32_t v = 0;
    ReadBuffer(&v, 4);
    return v;
}

float PhysicsCookedStream::ReadFloat()
{
    float v = 0;
    ReadBuffer(&v, 4);
    return v;
}

double PhysicsCookedStream::ReadDouble()
{
    double v = 0;
    ReadBuffer(&v, 8);
    return v;
}

void PhysicsCookedStream::StoreBuffer(const void* source, int size)
{
    if (size <= 0 || source == nullptr)
        return;
    // An exact fit grows too: 100 bytes into an empty stream of capacity 100 make it 100 + 4096 =
    // 4196. A block of 5000 bytes adds 10000 instead.
    if (int64_t(m_Size) + size >= m_Capacity)
    {
        const int64_t grown = int64_t(m_Capacity) + (size <= 4096 ? 4096 : 2 * int64_t(size));
        // Sizes and positions are ints, so a buffer beyond that range is refused and the stream
        // stays unchanged.
        if (grown > INT32_MAX)
            return;
        auto* buffer = static_cast<uint8_t*>(MallocWithLabel(size_t(grown), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
        if (m_Size > 0)
            std::memcpy(buffer, m_Buffer, size_t(m_Size));
        // Freed only after its contents were copied over. A borrowed buffer is left to its owner,
        // and the stream owns the new one from here on.
        if (m_Owns && m_Buffer != nullptr)
            FreeWithLabel(m_Buffer, kMemFile);
        m_Buffer = buffer;
        m_Owns = true;
        m_Capacity = int(grown);
    }
    std::memcpy(m_Buffer + m_Size, source, size_t(size));
    m_Size += size;
}

void DestroyPhysicsCookedStream(PhysicsCookedStream* stream)
{
    if (stream != nullptr)
        ORVEL_DELETE(stream, kMemPhysics);
}

// Without a physics kit nothing can be cooked; the kit's module overrides these.
PhysicsMeshHandle IPhysics::CookAndCreateNxMesh(Mesh&, int, const Matrix4x4f&, int) { return nullptr; }

PhysicsCookedStream* IPhysics::CookMeshToNewStream(Mesh&, int) { return nullptr; }

PhysicsMeshHandle IPhysics::CreateNxMesh(int, const PhysicsCookedStream&) { return nullptr; }

void IPhysics::ReleaseStream(PhysicsCookedStream* stream) { DestroyPhysicsCookedStream(stream); }

// Nothing to release, since the creating defaults above return only null handles.
void IPhysics::ReleaseNxTriangleMesh(PhysicsMeshHandle) {}

void IPhysics::ReleaseNxConvexMesh(PhysicsMeshHandle) {}
