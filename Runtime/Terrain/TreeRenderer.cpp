/*
 * Draws a terrain's trees as meshes near the camera and as billboards farther away. Render sets
 * the distances, and Cull walks the group hierarchy and sorts trees into three lists: groups drawn
 * with a prebuilt mesh, single far trees and mesh trees. Billboards are submitted first, then
 * DrawMeshTree updates the renderers made in advance for each instance, which CollectTreeRenderers
 * hands out afterwards. The lists hold indices into the database's instances and pointers to group
 * nodes, so ReloadTrees has to run when the instances change.
 */
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Noise/PerlinNoise.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/WindSources.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainPropertyNames.h"
#include "Runtime/Terrain/TreeGroups.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kTreeHideFlags = 13;
constexpr float kTreeDegToRad = 0.0174532925f;

struct TreePropertyNames
{
    static constexpr const char* kFirstName = "_MainTex";
    FastPropertyName mainTex{kFirstName}, bendTree{"_TerrainEngineBendTree"}, color{"_Color"}, cutoff{"_Cutoff"}, scale{"_Scale"},
        squashPlaneNormal{"_SquashPlaneNormal"}, squashAmount{"_SquashAmount"}, wind{"_Wind"},
        cameraRight{"_TreeBillboardCameraRight"}, cameraUp{"_TreeBillboardCameraUp"}, cameraFront{"_TreeBillboardCameraFront"},
        cameraPos{"_TreeBillboardCameraPos"}, distances{"_TreeBillboardDistances"};
    FastPropertyName lightDirections[4] = {FastPropertyName("_TerrainTreeLightDirections0"), FastPropertyName("_TerrainTreeLightDirections1"),
                                           FastPropertyName("_TerrainTreeLightDirections2"), FastPropertyName("_TerrainTreeLightDirections3")};
    FastPropertyName lightColors[4] = {FastPropertyName("_TerrainTreeLightColors0"), FastPropertyName("_TerrainTreeLightColors1"),
                                       FastPropertyName("_TerrainTreeLightColors2"), FastPropertyName("_TerrainTreeLightColors3")};
};

const TreePropertyNames& TreeNames() { return CurrentPropertyNames<TreePropertyNames, &TreePropertyNames::mainTex>(); }

// The sRGB curve, continued above 1 for bright lights. Both power branches give 1 at an input of
// 1, so there is no jump, and an input of 2 gives about 5.28. Negative input takes the linear
// branch, which keeps pow from a negative base.
float TreeGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.4f);
}

Mesh* ResolveTreeMesh(int id)
{
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(object) : nullptr;
}

// Squared distance from a point to a box seen from above; height is ignored and a point within the
// outline gives 0. For a box from 0 to 10 on both axes, the point x 13, z 14 gives 9 + 16 = 25.
float TreeSqrDistanceXZ(const AABB& box, const Vector3f& point)
{
    float result = 0;
    for (int axis : {0, 2})
    {
        const float excess = std::fabs(point[axis] - box.m_Center[axis]) - box.m_Extent[axis];
        if (excess > 0)
            result += excess * excess;
    }
    return result;
}

void TreeVector4(float out[4], const Vector3f& v, float w)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = w;
}
} // namespace

// Hands out memory from the last block and opens a new one when the request does not fit. A single
// piece cannot be freed; Reset frees everything at once. A request larger than a block gives null.
void* TreeRendererPool::Allocate(size_t size)
{
    // Rounds up to a multiple of 16, for example 20 to 32, so that the next piece starts aligned
    // too.
    size = (size + 15) & ~size_t(15);
    if (size > kBlockSize)
        return nullptr;
    if (m_Used + size > kBlockSize)
    {
        m_Blocks.push_back(static_cast<char*>(::operator new(kBlockSize, std::align_val_t(16))));
        m_Used = 0;
    }
    void* result = m_Blocks.back() + m_Used;
    m_Used += size;
    return result;
}

// Frees the memory without running destructors, so the objects in it must be destroyed first, as
// DestroyTreeRenderers does.
void TreeRendererPool::Reset()
{
    for (char* block : m_Blocks)
        ::operator delete(block, std::align_val_t(16));
    m_Blocks.clear();
    // A full mark with no blocks makes the next Allocate open a block before it touches
    // m_Blocks.back().
    m_Used = kBlockSize;
}

// Does nothing further when no prototype is usable or the database has no owner. The database
// pointer is then not set, which is what Render, Cull and ReloadTrees test before they work.
TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& position, int lightmapIndex)
    : m_LightmapIndex(lightmapIndex)
{
    const bool usable = std::any_of(database.runtimePrototypes.begin(), database.runtimePrototypes.end(),
                                    [](const TreeDatabase::Prototype& p) { return p.IsUsable(); });
    if (!usable || database.owner == nullptr)
        return;
    m_Database = &database;
    m_TerrainSize = database.owner->GetHeightmap().GetSize();
    m_TerrainPosition = position;
    m_Imposter = std::make_unique<ImposterRenderTexture>(database);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
    if (shader == nullptr)
    {
        ORVEL_ERROR("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
        shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    }
    if (Material* material = shader != nullptr ? Material::CreateWithShader(shader, kTreeHideFlags) : nullptr)
    {
        m_BillboardMaterialID = material->GetInstanceID();
        // The billboard material samples the imposter's texture, so it has to be pointed at the
        // new one whenever m_Imposter is replaced; Render does the same.
        if (material->HasProperty(TreeNames().mainTex.index))
            material->SetTexture(TreeNames().mainTex.index, m_Imposter->GetTexture());
    }
    if (!database.instances.empty() && !database.prototypes.empty())
    {
        m_RootGroup = BuildTreeGroups(database, m_TerrainPosition, m_TerrainSize, kMaxTreesPerLeaf);
        // Has to run in instance order, because CreateInstanceRenderers appends its entry and the
        // position in m_InstanceRenderers serves as the tree index.
        for (size_t i = 0; i < database.instances.size(); ++i)
            CreateInstanceRenderers(int(i));
    }
}

TreeRenderer::~TreeRenderer()
{
    // These pointers lead into the hierarchy under m_RootGroup, so they are used and dropped
    // before the root is deleted.
    for (TreeGroupNode* group : m_BillboardGroups)
    {
        group->DestroyBillboardMesh();
        group->meshState = 0;
    }
    m_BillboardGroups.clear();
    for (int id : m_DynamicBillboardMeshIDs)
        if (Mesh* mesh = ResolveTreeMesh(id))
            Object::DestroySingleObject(mesh);
    // The material goes before the imposter whose texture it refers to.
    if (Material* material = GetBillboardMaterial())
        Object::DestroySingleObject(material);
    DestroyTreeRenderers();
    m_Imposter.reset();
    delete m_RootGroup;
}

Material* TreeRenderer::GetBillboardMaterial() const
{
    Object* object = m_BillboardMaterialID != 0 ? Object::IDToPointer(m_BillboardMaterialID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Material::kClassID) ? static_cast<Material*>(object) : nullptr;
}

TreeBillboardContext TreeRenderer::MakeContext() const
{
    TreeBillboardContext context;
    context.database = m_Database;
    context.terrainPosition = m_TerrainPosition;
    context.terrainSize = m_TerrainSize;
    context.imposter = m_Imposter.get();
    return context;
}

// Creates one renderer per submesh and records their range as first index and count. An entry is
// appended before any check, so a tree without prototype or mesh still has one, (-1, 0), and later
// trees keep their places.
void TreeRenderer::CreateInstanceRenderers(int tree)
{
    m_InstanceRenderers.emplace_back(-1, 0);
    const TreeInstance& instance = m_Database->instances[size_t(tree)];
    if (instance.index < 0 || size_t(instance.index) >= m_Database->runtimePrototypes.size())
        return;
    const TreeDatabase::Prototype& prototype = m_Database->runtimePrototypes[size_t(instance.index)];
    Mesh* mesh = prototype.mesh;
    if (mesh == nullptr)
        return;
    Matrix4x4f matrix = Matrix4x4f::identity();
    // The matrix only moves the tree. Its scale reaches the shader as a property in DrawMeshTree,
    // so the bounds have to be scaled by hand here.
    matrix.SetTranslate(m_Database->GetWorldPosition(instance, m_TerrainPosition, m_TerrainSize));
    AABB bounds = mesh->GetLocalAABB();
    // Keeps the bottom of the box in place while it grows: centre 3 and extent 3 at height scale
    // 1.5 become 4.5 and 4.5, so the bottom stays at 0. It needs the unscaled extent and must come
    // before the next statement.
    bounds.m_Center.y += bounds.m_Extent.y * (instance.heightScale - 1);
    bounds.m_Extent = Vector3f(bounds.m_Extent.x * instance.widthScale, bounds.m_Extent.y * instance.heightScale,
                               bounds.m_Extent.z * instance.widthScale);
    const int count = std::min(int(mesh->GetSubMeshCount()), int(prototype.materials.size()));
    m_InstanceRenderers.back() = {int(m_TreeRenderers.size()), count};
    for (int k = 0; k < count; ++k)
    {
        auto* renderer = new (m_RendererPool) TreeMeshIntermediateRenderer();
        if (renderer == nullptr)
        {
            // Shortens the range to the renderers that were really made, so that nobody reads past
            // them.
            m_InstanceRenderers.back().second = k;
            return;
        }
        renderer->Initialize(matrix, mesh, bounds, PPtr<Material>(prototype.materials[size_t(k)]), 0, false, false, k);
        m_TreeRenderers.push_back(renderer);
    }
}

// The renderers live in the pool, so their destructors are called by hand before Reset releases
// the memory. The ranges in m_InstanceRenderers go too, as they index the emptied list.
void TreeRenderer::DestroyTreeRenderers()
{
    for (TreeMeshIntermediateRenderer* renderer : m_TreeRenderers)
        renderer->~TreeMeshIntermediateRenderer();
    m_TreeRenderers.clear();
    m_InstanceRenderers.clear();
    m_RendererPool.Reset();
}

// Rebuilds all that depends on the instance list. Deleting the root also destroys the groups'
// billboard meshes, so m_BillboardGroups is only cleared and its stale pointers are not followed.
// The imposter and billboard material are kept.
void TreeRenderer::ReloadTrees()
{
    if (m_Database == nullptr)
        return;
    delete m_RootGroup;
    m_RootGroup = m_Database->instances.empty() ? nullptr : BuildTreeGroups(*m_Database, m_TerrainPosition, m_TerrainSize, kMaxTreesPerLeaf);
    m_BillboardGroups.clear();
    DestroyTreeRenderers();
    m_MeshTrees.clear();
    for (size_t i = 0; i < m_Database->instances.size(); ++i)
        CreateInstanceRenderers(int(i));
}

// Marks a leaf as drawn with its own mesh. The mesh is built when meshState is 0; a leaf used in
// the previous render arrives with -1 and keeps the mesh it has.
void TreeRenderer::UseGroupBillboards(TreeGroupNode& node)
{
    if (node.meshState == 0)
    {
        node.DestroyBillboardMesh();
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemTerrain, kCreationModeMainThread));
        if (mesh != nullptr)
        {
            mesh->Reset();
            mesh->AwakeAfterLoad(AwakeFromLoadMode(4));
            mesh->SetHideFlags(4);
            mesh->SetName("tree billboard");
            GenerateBillboardMesh(MakeContext(), *mesh, node.trees.data(), node.trees.size(), false);
            node.billboardMeshID = mesh->GetInstanceID();
        }
        // The new mesh has vertices but no indices. Resetting the sector makes
        // OrderGroupBillboards, called next, write them.
        node.lastViewSector = -1;
    }
    node.meshState = 1;
    m_BillboardGroups.push_back(&node);
}

// Sorts the trees below a node into the draw lists. Whole nodes are decided by their bounds where
// possible, and single trees are looked at only in leaves that reach into the mesh and fade range.
// It needs m_SqrDistances filled for the current camera, which Cull does first.
void TreeRenderer::CullNode(TreeGroupNode* node, const Vector3f& camera, const Plane* planes, std::vector<int>& farTrees)
{
    if (node == nullptr)
        return;
    if (TreeSqrDistanceXZ(node->bounds, camera) > m_SqrTreeDistance)
        return;
    if (!IntersectAABBFrustumFull(node->bounds, planes))
    {
        // Left to the camera's own cull (it also decides shadows of trees off screen).
        m_MeshTrees.insert(m_MeshTrees.end(), node->trees.begin(), node->trees.end());
        if (!node->IsLeaf())
        {
            // No further tests are needed below this node, because its box encloses those of its
            // children. Inner nodes have empty lists, so each tree is added once.
            std::vector<TreeGroupNode*> stack{node->positiveChild, node->negativeChild};
            while (!stack.empty())
            {
                TreeGroupNode* child = stack.back();
                stack.pop_back();
                if (child == nullptr)
                    continue;
                m_MeshTrees.insert(m_MeshTrees.end(), child->trees.begin(), child->trees.end());
                stack.push_back(child->positiveChild);
                stack.push_back(child->negativeChild);
            }
        }
        return;
    }
    if (!node->IsLeaf())
    {
        // Positive when the camera is on the positive child's side. The other side is visited
        // first, so m_BillboardGroups fills from far to near, the order in which the groups are
        // later drawn.
        const float s = Dot(node->splitNormal, camera) + node->splitDistance;
        if (s > 0)
        {
            CullNode(node->negativeChild, camera, planes, farTrees);
            CullNode(node->positiveChild, camera, planes, farTrees);
        }
        else
        {
            CullNode(node->positiveChild, camera, planes, farTrees);
            CullNode(node->negativeChild, camera, planes, farTrees);
        }
        return;
    }
    // Even the nearest point of the box is past the fade, so the whole leaf can be billboards.
    // With billboards off, the fade end equals the tree distance and such a node has already
    // returned above.
    if (TreeSqrDistanceXZ(node->bounds, camera) > m_SqrFadeEndDistance)
    {
        UseGroupBillboards(*node);
        OrderGroupBillboards(*node, MakeContext(), camera);
        return;
    }
    for (int tree : node->trees)
    {
        const float d2 = m_SqrDistances[size_t(tree)];
        if (d2 >= m_SqrTreeDistance)
            continue;
        // Trees still fading count as mesh trees; DrawMeshTree flattens them by their distance.
        if (d2 <= m_SqrFadeEndDistance)
        {
            m_MeshTrees.push_back(tree);
            continue;
        }
        const TreeInstance& instance = m_Database->instances[size_t(tree)];
        const AABB box = m_Database->GetTreeBounds(instance, m_Database->GetWorldPosition(instance, m_TerrainPosition, m_TerrainSize));
        // Single far trees out of view are kept off the per-frame billboard mesh and join the mesh
        // trees, as whole nodes out of view do above.
        if (IntersectAABBFrustumFull(box, planes))
            farTrees.push_back(tree);
        else
            m_MeshTrees.push_back(tree);
    }
}

// Fills the shared property block for the billboard shader. DrawMeshTree clears the same block, so
// all billboards have to be submitted before the first mesh tree. The squash factor is kept in a
// member because mesh trees use it as well.
void TreeRenderer::SetBillboardCameraValues(const Vector3f& camera)
{
    m_BillboardProperties.Clear();
    float upFactor = 0, squashFactor = 1;
    m_Imposter->GetBillboardAngleFactors(upFactor, squashFactor);
    m_SquashFactor = squashFactor;
    float value[4];
    TreeVector4(value, m_Imposter->GetCameraRight(), 0);
    m_BillboardProperties.AddPropertyVector(TreeNames().cameraRight.index, value);
    TreeVector4(value, m_Imposter->GetCameraUp(), squashFactor);
    m_BillboardProperties.AddPropertyVector(TreeNames().cameraUp.index, value);
    TreeVector4(value, m_Imposter->GetCameraFront(), 0);
    m_BillboardProperties.AddPropertyVector(TreeNames().cameraFront.index, value);
    TreeVector4(value, camera, upFactor);
    m_BillboardProperties.AddPropertyVector(TreeNames().cameraPos.index, value);
    // The distance is passed squared, as it is used throughout the culling.
    const float distances[4] = {m_SqrTreeDistance, 0, 0, 0};
    m_BillboardProperties.AddPropertyVector(TreeNames().distances.index, distances);
}

// The vertices already hold world positions, hence the identity matrix. The renderer is added to
// the camera's own list for this draw, unlike those of mesh trees, which stay until the trees are
// reloaded.
void TreeRenderer::DrawBillboardMesh(Mesh& mesh, Camera& camera, int layer)
{
    Material* material = GetBillboardMaterial();
    if (material == nullptr)
        return;
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(Matrix4x4f::identity(), &mesh, PPtr<Material>(material), layer, true,
                                                                     true, 0, &camera.GetIntermediateRenderers());
    if (renderer == nullptr)
        return;
    const MaterialPropertyBlockView view = m_BillboardProperties.GetView();
    renderer->SetCustomProperties(&view);
    renderer->ComputeCustomPropertiesHash();
}

// Sets wind, fade, colour and shadows on the tree's existing renderers. It draws nothing itself;
// the renderers are handed on by CollectTreeRenderers. It relies on the distances from Cull and on
// m_CameraForward and m_SquashFactor from Render.
void TreeRenderer::DrawMeshTree(int tree, float billboardStart, int layer)
{
    const auto [first, count] = m_InstanceRenderers[size_t(tree)];
    const TreeInstance& t = m_Database->instances[size_t(tree)];
    if (first < 0 || count == 0)
        return;
    const TreeDatabase::Prototype& p = m_Database->runtimePrototypes[size_t(t.index)];
    Mesh* mesh = p.mesh;
    if (mesh == nullptr)
        return;
    const float f = m_CrossFadeLength;
    float a = 1;
    // Without a fade length the division below would fail, so the tree keeps its full shape.
    if (std::fabs(f) >= 0.000001f)
    {
        const float g = std::clamp((billboardStart + f - std::sqrt(m_SqrDistances[size_t(tree)])) / f, 0.0f, 1.0f);
        // Smoothstep, 1 up to the billboard start and 0 at the end of the fade. With a start of
        // 50, a length of 5 and a tree at 52, g is 3 / 5 = 0.6 and a is 1.08 - 0.432 = 0.648.
        a = 3 * g * g - 2 * g * g * g;
    }
    const Vector3f position = m_Database->GetWorldPosition(t, m_TerrainPosition, m_TerrainSize);
    const Vector3f e = p.bounds.m_Extent;
    const WindValue windValue =
        ComputeTotalWind(GetWindSources(), AABB(position, Vector3f(t.widthScale * e.x, t.heightScale * e.y, t.widthScale * e.z)));
    const float w[4] = {windValue.wind.x, windValue.wind.y, windValue.wind.z, windValue.turbulence};
    // Wind bending fades along with the shape, so a tree is upright by the time its billboard
    // takes over.
    const float bend = a * p.bendFactor;
    float len = std::sqrt(w[0] * w[0] + w[2] * w[2]);
    Vector3f axis(0, 0, 1);
    // A horizontal axis at right angles to the wind: wind along X gives (0, 0, -1), and turning
    // about it tips the top towards X. In near calm the length is set to 0, so the angle is 0 and
    // the default axis has no effect.
    if (len > 0.00001f)
        axis = Vector3f(w[2] / len, 0, -w[0] / len);
    else
        len = 0;
    // Up to 7 degrees per unit of horizontal wind, scaled by the bend factor: wind 2 at a bend of
    // 0.5 leans the tree by 7 degrees.
    const Quaternionf lean = AxisAngleToQuaternion(axis, bend * 7.0f * kTreeDegToRad * len);
    const TimeManager* time = GetTimeManager();
    const float tl = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    // Shifts and scales the noise so that -0.69 gives 0 and 0.793 gives 1. The position sets
    // neighbouring trees apart, and the time moves the pattern on.
    const float noiseX = (PerlinNoise2D(position.x * 0.22f - tl * 4.7f, position.x * 9.005f) + 0.69f) / 1.483f;
    const float noiseZ = (PerlinNoise2D(position.z * 0.22f - tl * 4.3f, position.z * 9.005f) + 0.69f) / 1.483f;
    const float k = bend * w[3];
    const Quaternionf gust = EulerToQuaternion(Vector3f(0.7f * noiseX * k * kTreeDegToRad, 0, 0.5f * noiseZ * k * kTreeDegToRad));
    // The gust turns the tree first and the lean is applied to the result.
    const Matrix4x4f bendMatrix = QuaternionToMatrix4x4(lean * gust);
    // Integer product of two bytes; the + 1 lets a lightmap of 255 keep the full value, as 255 *
    // 256 >> 8 is 255.
    const ColorRGBAf colour(float((t.color.r * (t.lightmapColor.r + 1)) >> 8) / 255.0f, float((t.color.g * (t.lightmapColor.g + 1)) >> 8) / 255.0f,
                            float((t.color.b * (t.lightmapColor.b + 1)) >> 8) / 255.0f, float((t.color.a * (t.lightmapColor.a + 1)) >> 8) / 255.0f);
    // Ranges from 1 for the full shape down to 0.04, so the tree ends nearly flat but not at zero
    // thickness. At a = 0.648 it is 0.648 + 0.352 * 0.04 = 0.662.
    const float squashAmount = a + (1 - a) * 0.04f;
    // A tree loses its shadows as soon as it starts to flatten.
    const bool shadows = a >= 1.0f;
    const float s = m_Imposter != nullptr && m_Imposter->IsValid() ? m_SquashFactor : 1.0f;
    const float squashWidth = s * p.treeWidth * t.widthScale * 0.5f;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // The count was taken when the renderers were created. The mesh and the materials are asked
    // again in case either has fewer entries by now.
    for (int sub = 0; sub < count && sub < int(mesh->GetSubMeshCount()) && sub < int(p.materials.size()); ++sub)
    {
        // Starts afresh for every submesh, because colour and cutoff differ between materials and
        // the block may still hold billboard values.
        m_BillboardProperties.Clear();
        m_BillboardProperties.AddPropertyMatrix(TreeNames().bendTree.index, bendMatrix.GetPtr());
        const ColorRGBAf original = p.originalColors[size_t(sub)];
        ColorRGBAf c(original.r * colour.r, original.g * colour.g, original.b * colour.b, original.a * colour.a);
        if (linear)
            c = ColorRGBAf(TreeGammaToLinear(c.r), TreeGammaToLinear(c.g), TreeGammaToLinear(c.b), c.a);
        m_BillboardProperties.AddPropertyColor(TreeNames().color.index, c);
        m_BillboardProperties.AddPropertyFloat(TreeNames().cutoff.index, 0.5f / p.halfOverCutoff[size_t(sub)]);
        const float scale[4] = {t.widthScale, t.heightScale, t.widthScale, 1};
        m_BillboardProperties.AddPropertyVector(TreeNames().scale.index, scale);
        // The squash plane faces the camera (its normal the camera's forward axis).
        float plane[4];
        TreeVector4(plane, m_CameraForward, squashWidth);
        m_BillboardProperties.AddPropertyVector(TreeNames().squashPlaneNormal.index, plane);
        m_BillboardProperties.AddPropertyFloat(TreeNames().squashAmount.index, squashAmount);
        m_BillboardProperties.AddPropertyVector(TreeNames().wind.index, w);
        TreeMeshIntermediateRenderer* renderer = m_TreeRenderers[size_t(first + sub)];
        renderer->SetLayer(layer);
        renderer->SetCastShadows(shadows);
        renderer->SetReceiveShadows(shadows);
        renderer->SetLightmapIndex(m_LightmapIndex != -1 ? 254 : -1);
        const MaterialPropertyBlockView view = m_BillboardProperties.GetView();
        renderer->SetCustomProperties(&view);
        renderer->ComputeCustomPropertiesHash();
    }
}

// Works out the squared limits for the culling. With billboards, the start is capped at the tree
// distance and the fade at what is left: billboard distance 50, tree distance 52 and fade 5 give a
// start of 50, a fade of 2 and a fade end of 52.
void TreeRenderer::SetDistances(float billboardDistance, float treeDistance, float crossFadeLength, bool billboards)
{
    float dt = treeDistance, b = 0, f = 0;
    if (billboards)
    {
        b = std::min(billboardDistance, treeDistance);
        f = std::min(std::max(crossFadeLength, 0.0f), dt - b);
    }
    else
    {
        // No billboards: trees end at the billboard distance.
        dt = billboardDistance;
        b = billboardDistance;
        f = 0;
    }
    m_SqrTreeDistance = dt * dt;
    m_CrossFadeLength = f;
    m_BillboardStart = b;
    m_SqrFadeEndDistance = (b + f) * (b + f);
}

// Rebuilds the draw lists for one camera position and set of world-space planes. Groups that were
// drawn with billboards last time and are not reached now lose their meshes.
void TreeRenderer::Cull(const Vector3f& cam, const Plane* planes, std::vector<int>& farTrees)
{
    farTrees.clear();
    if (m_RootGroup == nullptr || m_Database == nullptr)
        return;
    // A copy, because m_BillboardGroups is cleared and refilled below while the old list is still
    // needed to find unused groups.
    const std::vector<TreeGroupNode*> previous = m_BillboardGroups;
    for (TreeGroupNode* group : previous)
        if (group->meshState == 1)
            group->meshState = -1;
    m_BillboardGroups.clear();
    m_MeshTrees.clear();
    m_SqrDistances.resize(m_Database->instances.size());
    for (size_t i = 0; i < m_Database->instances.size(); ++i)
    {
        const Vector3f p = m_Database->GetWorldPosition(m_Database->instances[i], m_TerrainPosition, m_TerrainSize);
        // Horizontal distance only, to match TreeSqrDistanceXZ; a camera high above a tree still
        // counts as near.
        m_SqrDistances[i] = (p.x - cam.x) * (p.x - cam.x) + (p.z - cam.z) * (p.z - cam.z);
    }
    CullNode(m_RootGroup, cam, planes, farTrees);
    for (TreeGroupNode* group : previous)
        if (group->meshState == -1)
        {
            group->DestroyBillboardMesh();
            group->meshState = 0;
        }
    // Farthest first, because a dynamic billboard mesh draws its quads in list order. Trees at
    // equal distance keep the order of the walk.
    std::stable_sort(farTrees.begin(), farTrees.end(),
                     [this](int a, int c) { return m_SqrDistances[size_t(a)] > m_SqrDistances[size_t(c)]; });
}

// Runs the whole sequence for one camera: imposter, distances, culling, shader globals,
// billboards, mesh trees. The order matters, since each step reads what earlier ones stored in
// members.
void TreeRenderer::Render(Camera& camera, const std::vector<Light*>& lights, float billboardDistance, float treeDistance,
                          float crossFadeLength, int /*maxMeshTrees*/, int layer)
{
    if (m_RootGroup == nullptr || m_Database == nullptr)
        return;
    // Replaces the imposter when render textures have become available or unavailable since it was
    // made. This comes before SetDistances, because the imposter's validity decides whether
    // billboards are used at all.
    if (m_Imposter == nullptr || RenderTexture::IsEnabled() != m_Imposter->IsValid())
    {
        m_Imposter = std::make_unique<ImposterRenderTexture>(*m_Database);
        if (Material* material = GetBillboardMaterial())
            if (material->HasProperty(TreeNames().mainTex.index))
                material->SetTexture(TreeNames().mainTex.index, m_Imposter->GetTexture());
    }
    SetDistances(billboardDistance, treeDistance, crossFadeLength, m_Imposter->IsValid());

    GameObject* cameraObject = camera.GetGameObjectPtr();
    Transform* cameraTransform = cameraObject != nullptr ? cameraObject->GetTransformPtr() : nullptr;
    if (cameraTransform == nullptr)
        return;
    const Vector3f cam = cameraTransform->GetPosition();
    m_CameraForward = cameraTransform->TransformDirection(Vector3f(0, 0, 1));
    Plane planes[6];
    // The planes come from the world-to-clip matrix, so they are in world space like the group and
    // tree bounds tested against them.
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    std::vector<int>& farTrees = m_FarTrees;
    Cull(cam, planes, farTrees);
    const float b = m_BillboardStart;

    // Up to four lights for the tree shaders; the slots left over go dark.
    Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal();
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    size_t lightCount = 0;
    for (Light* light : lights)
    {
        if (lightCount == 4)
            break;
        if (light == nullptr)
            continue;
        GameObject* lightObject = light->GetGameObjectPtr();
        Transform* lightTransform = lightObject != nullptr ? lightObject->GetTransformPtr() : nullptr;
        // Points towards the light, the reverse of its forward axis. The fallback is what an
        // unrotated light would give.
        const Vector3f direction = lightTransform != nullptr ? -(lightTransform->GetRotation() * Vector3f(0, 0, 1)) : Vector3f(0, 0, -1);
        const ColorRGBAf lightColor = light->GetColor();
        const float intensity = light->GetIntensity();
        // Intensity is multiplied in before the conversion to linear, so the curve applies to the
        // product. Alpha is scaled but not converted.
        ColorRGBAf colour(lightColor.r * intensity, lightColor.g * intensity, lightColor.b * intensity, lightColor.a * intensity);
        if (linear)
            colour = ColorRGBAf(TreeGammaToLinear(colour.r), TreeGammaToLinear(colour.g), TreeGammaToLinear(colour.b), colour.a);
        if (global != nullptr)
        {
            global->SetVectorValues(TreeNames().lightDirections[lightCount].index, direction.x, direction.y, direction.z, 0);
            global->SetVectorValues(TreeNames().lightColors[lightCount].index, colour.r, colour.g, colour.b, colour.a);
        }
        ++lightCount;
    }
    // Only the colours are zeroed; the direction of an unused slot keeps its last value.
    for (size_t i = lightCount; i < 4 && global != nullptr; ++i)
        global->SetVectorValues(TreeNames().lightColors[i].index, 0, 0, 0, 0);
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetupAmbient();

    m_LastBillboardTrees = 0;
    m_DynamicMeshesUsed = 0;
    if (m_Imposter->IsValid())
    {
        // The imposter is updated first, because SetBillboardCameraValues reads camera axes and
        // angle factors from it.
        m_Imposter->UpdateImposters(camera);
        SetBillboardCameraValues(cam);
    }
    // Groups come before the single far trees. Each leaf has its own mesh here, already ordered by
    // the culling.
    for (TreeGroupNode* group : m_BillboardGroups)
        if (Mesh* mesh = group->GetBillboardMesh())
        {
            DrawBillboardMesh(*mesh, camera, layer);
            m_LastBillboardTrees += int(std::min(group->trees.size(), kMaxBillboardQuads));
        }
    if (m_Imposter->IsValid() && !farTrees.empty())
    {
        // Chunks of at most 16,383 quads, so that a mesh keeps below 65,536 vertices and 16-bit indices.
        const size_t chunks = (farTrees.size() + kMaxBillboardQuads - 1) / kMaxBillboardQuads;
        for (size_t chunk = 0; chunk < chunks; ++chunk)
        {
            // Meshes are kept from one render to the next and refilled. One whose id no longer
            // resolves is made again in the same slot.
            if (chunk >= m_DynamicBillboardMeshIDs.size() || ResolveTreeMesh(m_DynamicBillboardMeshIDs[chunk]) == nullptr)
            {
                auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemTerrain, kCreationModeMainThread));
                if (mesh == nullptr)
                    break;
                mesh->Reset();
                mesh->AwakeAfterLoad(AwakeFromLoadMode(4));
                mesh->SetHideFlags(4);
                mesh->SetName("tree billboards");
                mesh->MarkDynamic();
                if (chunk >= m_DynamicBillboardMeshIDs.size())
                    m_DynamicBillboardMeshIDs.push_back(mesh->GetInstanceID());
                else
                    m_DynamicBillboardMeshIDs[chunk] = mesh->GetInstanceID();
            }
            Mesh* mesh = ResolveTreeMesh(m_DynamicBillboardMeshIDs[chunk]);
            const size_t first = chunk * kMaxBillboardQuads;
            const size_t count = std::min(kMaxBillboardQuads, farTrees.size() - first);
            GenerateBillboardMesh(MakeContext(), *mesh, farTrees.data() + first, count, true);
            DrawBillboardMesh(*mesh, camera, layer);
            m_LastBillboardTrees += int(count);
            ++m_DynamicMeshesUsed;
        }
    }
    const float billboardStart = b;
    // Last, because DrawMeshTree clears the property block that the billboard draws above still
    // needed.
    for (int tree : m_MeshTrees)
        DrawMeshTree(tree, billboardStart, layer);
}

// Hands out the renderers of the mesh trees found by the latest culling, with one bounds entry per
// node at the same position in both lists if they start out equally long. Layer and properties are
// those set by DrawMeshTree, so it belongs after Render.
void TreeRenderer::CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) const
{
    for (int tree : m_MeshTrees)
    {
        const auto [first, count] = m_InstanceRenderers[size_t(tree)];
        if (first < 0 || count <= 0)
            continue;
        for (int i = 0; i < count; ++i)
        {
            TreeMeshIntermediateRenderer* renderer = m_TreeRenderers[size_t(first + i)];
            nodes.push_back(SceneNode(renderer, renderer->GetLayer()));
            bounds.push_back(renderer->GetWorldAABB());
        }
    }
}
