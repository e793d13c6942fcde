#pragma once
// The mesh fuzz targets' stored-form round trip: a Mesh record read from bytes and written back
// through the binary transfers, and a fresh mesh to read into.

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

inline void ReadMesh(Mesh& mesh, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    mesh.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

inline dynamic_array<uint8_t> WriteMesh(Mesh& mesh)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    mesh.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

inline Mesh* NewMesh() { return static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread)); }
