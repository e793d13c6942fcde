/*
 * Prints one line of size and bounds figures for each mesh under "demo meshes", or one line saying
 * there is none.
 */
#include "Classes/DemoMeshReport.h"

#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

namespace
{
// 1800 as "1,800".
std::string WithThousands(size_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes in wherever the digits still to come are a multiple of three. For "1800"
        // that is at i = 1 with 3 left, giving "1,800"; the test for i = 0 keeps "412" from
        // becoming ",412".
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}
} // namespace

void ReportDemoMeshes()
{
    std::vector<Object*> meshes;
    if (GetResourceManager() != nullptr)
        ResourcesLoadAll("demo meshes", Mesh::kClassID, meshes);
    if (meshes.empty())
    {
        PrintToConsole("Orvel player: no demo mesh among the resources\n");
        return;
    }
    for (Object* object : meshes)
    {
        const Mesh& mesh = static_cast<const Mesh&>(*object);
        const AABB& bounds = mesh.GetLocalAABB();
        // Both WithThousands results are temporaries that live until the call returns, so their
        // c_str() pointers hold during printing.
        PrintToConsole("Orvel player: mesh \"%s\" (compression %d): %s vertices, %s indices, %zu sub-meshes, bounds centre "
                       "(%.2f, %.2f, %.2f) extents (%.2f, %.2f, %.2f)\n",
                       mesh.GetName(), mesh.GetMeshCompression(), WithThousands(mesh.GetVertexCount()).c_str(),
                       WithThousands(mesh.GetTotalIndexCount()).c_str(), mesh.GetSubMeshCount(), bounds.m_Center.x,
                       bounds.m_Center.y, bounds.m_Center.z, bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z);
    }
}
