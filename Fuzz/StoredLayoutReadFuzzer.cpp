// Fuzzes the reader of older layouts on a mesh: the stored layout is the mesh's own type tree with
// fuzzed edits (fields renamed, retyped, resized, removed or duplicated, arrays turned into plain
// values and back), the stored bytes the record of a small mesh overlaid with fuzzed bytes, or
// fuzzed bytes alone. Whatever the two say, the reader must stay inside the stored bytes and its
// own buffers (the sanitizer watches) and either refuse or leave a mesh that writes and reads
// again. The unedited layout over the unchanged record must give the mesh's own bytes back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "Fuzz/ClassFuzzSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Fuzz/MeshFuzzSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/StoredLayoutRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
void CollectNodes(TypeTree& node, std::vector<TypeTree*>& out)
{
    out.push_back(&node);
    for (TypeTree& child : node.m_Children)
        CollectNodes(child, out);
}

// One edit of the node chosen by the input.
void EditNode(TypeTree& node, uint8_t operation, uint8_t value)
{
    static const char* const kTypes[] = {"int", "float", "UInt8", "string", "PPtr<Mesh>", "vector", "Array"};
    switch (operation % 7)
    {
    case 0:
        node.m_FieldName = value % 2 == 0 ? "m_Renamed" : "data";
        break;
    case 1:
        node.m_TypeName = kTypes[value % std::size(kTypes)];
        break;
    case 2:
        node.m_ByteSize = static_cast<int32_t>(value % 12) - 1;
        break;
    case 3:
        node.m_IsArray = node.m_IsArray != 0 ? 0 : 1;
        break;
    case 4:
        if (!node.m_Children.empty())
            node.m_Children.erase(std::next(node.m_Children.begin(), value % node.m_Children.size()));
        break;
    case 5:
        if (!node.m_Children.empty() && node.m_Children.size() < 64)
            node.m_Children.push_back(*std::next(node.m_Children.begin(), value % node.m_Children.size()));
        break;
    default:
        node.m_MetaFlags ^= 0x4000;
        break;
    }
}

Mesh* MakeSmallMesh()
{
    Mesh* mesh = NewMesh();
    mesh->SetVertices({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    mesh->SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles);
    mesh->SetName("Fuzzed");
    return mesh;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Mesh::RegisterClassID});
    if (size < 2)
        return 0;
    Mesh* source = MakeSmallMesh();
    const dynamic_array<uint8_t> record = WriteMesh(*source);
    TypeTree layout;
    BuildTypeTree(*source, layout, 0);

    // First byte: the number of edits; then three bytes per edit; the rest stands for the bytes.
    const size_t edits = data[0] % 8;
    size_t at = 1;
    std::vector<TypeTree*> nodes;
    for (size_t e = 0; e < edits && at + 3 <= size; ++e, at += 3)
    {
        nodes.clear();
        CollectNodes(layout, nodes);
        EditNode(*nodes[data[at] % nodes.size()], data[at + 1], data[at + 2]);
    }
    const dynamic_array<uint8_t> stored = at < size ? StoredBytesFromFuzzInput(data + at, size - at, record) : record;

    Mesh* mesh = MakeSmallMesh();
    if (ReadObjectWithStoredLayout(*mesh, layout, stored, 0))
    {
        const dynamic_array<uint8_t> written = WriteMesh(*mesh);
        if (edits == 0 && at >= size)
            FuzzCheck(written.size() == record.size() && std::memcmp(written.data(), record.data(), record.size()) == 0);
        Mesh* again = NewMesh();
        ReadMesh(*again, written);
        Object::DestroySingleObject(again);
    }
    Object::DestroySingleObject(mesh);
    Object::DestroySingleObject(source);
    return 0;
}
