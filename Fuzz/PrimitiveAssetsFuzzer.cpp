// Fuzzes the two readers of the built-in primitive assets' outside data. The first input byte
// picks one:
// - even: the rest is a shader source; parsing it must stay inside the text, and the name of a
//   source that parses reads back the same from a fresh minimal source;
// - odd: the rest is the stored bytes of a Mesh; the read must stay inside the stream and leave a
//   mesh whose sub-meshes lie inside its index buffer and whose channels pair with its vertices,
//   so that bounds and primitive counts can be computed, and whose written bytes read back into a
//   mesh that writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Fuzz/ClassFuzzSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Fuzz/MeshFuzzSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Mesh::RegisterClassID});
    if (size == 0)
        return 0;
    const bool meshInput = (data[0] & 1u) != 0;
    ++data;
    --size;

    if (!meshInput)
    {
        Quillan::ShaderErrors errors;
        const auto tree = Quillan::ParseShader(reinterpret_cast<const char*>(data), size, kGfxRendererNull, errors);
        if (tree != nullptr && tree->name.find_first_of("\"\\\n") == std::string::npos)
        {
            const std::string again = "Shader \"" + tree->name + "\" { }";
            Quillan::ShaderErrors againErrors;
            const auto treeAgain = Quillan::ParseShader(again.data(), again.size(), kGfxRendererNull, againErrors);
            FuzzCheck(treeAgain != nullptr && treeAgain->name == tree->name);
        }
        return 0;
    }

    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.assign(data, data + size);
    Mesh* mesh = NewMesh();
    ReadMesh(*mesh, bytes);
    const size_t indexBytes = mesh->GetTotalIndexCount() * 2;
    for (size_t i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        const SubMesh& subMesh = mesh->GetSubMesh(i);
        FuzzCheck(uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount <= indexBytes);
    }
    FuzzCheck(mesh->GetNormals().empty() || mesh->GetNormals().size() == mesh->GetVertexCount());
    FuzzCheck(mesh->GetUV().empty() || mesh->GetUV().size() == mesh->GetVertexCount());
    mesh->GetPrimitiveCount();
    mesh->RecalculateBounds();

    // Compared as bytes: stored floats may be NaN, which never equal themselves.
    const dynamic_array<uint8_t> written = WriteMesh(*mesh);
    Mesh* again = NewMesh();
    ReadMesh(*again, written);
    const dynamic_array<uint8_t> rewritten = WriteMesh(*again);
    FuzzCheck(rewritten.size() == written.size() && std::memcmp(rewritten.data(), written.data(), written.size()) == 0);
    Object::DestroySingleObject(mesh);
    Object::DestroySingleObject(again);
    return 0;
}
