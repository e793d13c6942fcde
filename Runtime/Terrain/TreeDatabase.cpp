// The tree database's run-time half: one record per prototype (the prefab's mesh, copies of its
// materials and their billboard twins, derived sizes) and the check of the placed instances.
#include <algorithm>
#include <cmath>
#include <set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
constexpr int kTreeMaterialHideFlags = 13;

// Goes through the instance id and compares the class exactly, so an unset reference, an object
// that no longer exists and an object of another class all come back as null instead of a bad
// cast.
GameObject* ResolveTreePrefab(const PPtr<GameObject>& reference)
{
    Object* object = reference.GetInstanceID() != 0 ? Object::IDToPointer(reference.GetInstanceID()) : nullptr;
    return object != nullptr && object->GetClassID() == GameObject::kClassID ? static_cast<GameObject*>(object) : nullptr;
}

// Takes the pointer by reference so that the slot is nulled along with the object; a second call
// on the same slot then does nothing.
void DestroyTreeMaterial(Material*& material)
{
    if (material != nullptr && Object::IDToPointer(material->GetInstanceID()) == material)
        Object::DestroySingleObject(material);
    material = nullptr;
}
} // namespace

// Frees the material copies this record owns. The prefab's own materials are untouched, because
// SetMaterial stores copies and not the sources. All four lists are emptied together, since
// SetMaterial checks its index against materials alone and then writes to each of them.
void TreeDatabase::Prototype::Destroy()
{
    for (Material*& material : materials)
        DestroyTreeMaterial(material);
    for (Material*& material : imposterMaterials)
        DestroyTreeMaterial(material);
    materials.clear();
    imposterMaterials.clear();
    originalColors.clear();
    halfOverCutoff.clear();
}

// Rebuilds one slot from a source material. False means that no billboard shader was found; both
// copies are still in place then, so Set can warn and carry on. An index past the end changes
// nothing and counts as success.
bool TreeDatabase::Prototype::SetMaterial(size_t index, Material& source)
{
    if (index >= materials.size())
        return true;
    const FastPropertyName kColor("_Color"), kCutoff("_Cutoff");
    originalColors[index] = source.HasProperty(kColor.index) ? source.GetColor(kColor.index) : ColorRGBAf(1, 1, 1, 1);
    // A cutoff of 0 or below would divide by zero: such a material is taken as uncut.
    const float cutoff = source.HasProperty(kCutoff.index) ? source.GetFloat(kCutoff.index) : 0.0f;
    // Stored as a ratio and turned back when a tree is drawn: a cutoff of 0.25 gives 0.5 / 0.25 =
    // 2, and DrawMeshTree recovers 0.5 / 2 = 0.25. An uncut material stores 1, which comes back as
    // 0.5.
    halfOverCutoff[index] = cutoff > 0.0f ? 0.5f / cutoff : 1.0f;
    DestroyTreeMaterial(materials[index]);
    DestroyTreeMaterial(imposterMaterials[index]);
    materials[index] = Material::CreateWithMaterial(source, kTreeMaterialHideFlags);
    imposterMaterials[index] = Material::CreateWithMaterial(source, kTreeMaterialHideFlags);
    Shader* shader = materials[index] != nullptr ? materials[index]->GetShader() : nullptr;
    Shader* billboard = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    if (billboard == nullptr)
        return false;
    // Only the imposter twin changes shader; the copy in materials keeps the source's shader for
    // drawing the real mesh.
    if (imposterMaterials[index] != nullptr)
        imposterMaterials[index]->SetShader(billboard);
    return true;
}

// Fills the record step by step and returns at the first thing missing, which leaves the later
// fields as they were. RefreshPrototypes therefore calls it on freshly made records, so that no
// lists or sizes of an earlier prefab survive a failure.
void TreeDatabase::Prototype::Set(PPtr<GameObject> prefabReference, float bend, TerrainData* owner)
{
    prefab = prefabReference;
    GameObject* object = ResolveTreePrefab(prefabReference);
    if (object == nullptr)
    {
        ReportFormattedMessage(__FILE__, __LINE__, kLogModeError, owner != nullptr ? owner->GetInstanceID() : 0,
                               "A tree couldn't be loaded because the prefab is missing.\nPlease select any instance of the %s "
                               "asset in a scene and make it reference only tree prefabs that exist.",
                               owner != nullptr ? owner->GetName() : "");
        return;
    }
    const std::string name = object->GetName();
    auto* filter = static_cast<MeshFilter*>(object->GetComponentExactClassID(MeshFilter::kClassID));
    auto* renderer = static_cast<Renderer*>(object->GetComponentDerivedFrom(Renderer::kClassID));
    Mesh* treeMesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
    if (treeMesh == nullptr || renderer == nullptr)
    {
        ORVEL_WARNING_OBJECT(object->GetInstanceID(), "%s",
                             ("The tree " + name + " couldn't be instanced because the prefab contains no valid mesh renderer").c_str());
        return;
    }
    mesh = PPtr<Mesh>(treeMesh);
    const int count = renderer->GetMaterialCount();
    // All materials are checked before the first copy is made, so a missing one leaves the lists
    // empty rather than half filled.
    for (int i = 0; i < count; ++i)
        if (static_cast<Material*>(renderer->GetMaterial(i)) == nullptr)
        {
            ORVEL_WARNING_OBJECT(object->GetInstanceID(), "%s",
                                 ("The tree " + name + " couldn't be instanced because one of the materials is missing").c_str());
            return;
        }
    // The lists need their full size before the loop below, because SetMaterial ignores an index
    // beyond the end of materials.
    imposterMaterials.assign(size_t(count), nullptr);
    materials.assign(size_t(count), nullptr);
    originalColors.assign(size_t(count), ColorRGBAf(1, 1, 1, 1));
    halfOverCutoff.assign(size_t(count), 1.0f);
    for (int i = 0; i < count; ++i)
        if (!SetMaterial(size_t(i), *static_cast<Material*>(renderer->GetMaterial(i))))
            ORVEL_WARNING_OBJECT(object->GetInstanceID(), "%s",
                                 ("The tree " + name +
                                  " must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.")
                                     .c_str());
    bounds = treeMesh->GetLocalAABB();
    const Vector3f c = bounds.m_Center, e = bounds.m_Extent;
    treeHeight = 2 * e.y;
    // Height of the top above the pivot, which differs from treeHeight when the mesh reaches below
    // it: with centre y 2.5 and extent y 3 the height is 6 but the visible height 5.5.
    treeVisibleHeight = c.y + e.y;
    // Based on the farthest reach from the pivot in X or Z, not on the box width. With centre x
    // 0.5, extent x 2, centre z 0 and extent z 1.5 the reaches are 1.5, 2.5, 1.5 and 1.5, so the
    // width is 1.9 * 2.5 = 4.75.
    treeWidth = 1.9f * std::max(std::max(std::fabs(c.x - e.x), std::fabs(c.x + e.x)), std::max(std::fabs(c.z - e.z), std::fabs(c.z + e.z)));
    // A flat prototype has no height to divide by: it is taken as square.
    treeAspectRatio = treeHeight > 0.0f ? treeWidth / treeHeight : 1.0f;
    bendFactor = bend;
}

void TreeDatabase::DestroyPrototypes()
{
    for (Prototype& prototype : runtimePrototypes)
        prototype.Destroy();
    runtimePrototypes.clear();
}

// Builds every record anew. Slot i of runtimePrototypes belongs to slot i of prototypes even when
// its prefab fails to load, because tree instances address both lists with the same index. Users
// are told last, when the new records are complete.
void TreeDatabase::RefreshPrototypes()
{
    DestroyPrototypes();
    runtimePrototypes.resize(prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
        runtimePrototypes[i].Set(prototypes[i].prefab, prototypes[i].bendFactor, owner);
    if (owner != nullptr)
        owner->NotifyUsers(TerrainData::kFlushEverythingImmediately);
}

// Clamps positions to the 0..1 range of the terrain and drops instances whose prototype does not
// exist. Survivors are moved forward in place and keep their order, but their indices shift, so
// lists of tree indices built earlier no longer fit.
void TreeDatabase::ValidateTrees()
{
    // A set, so that each bad index is reported once: with two prototypes, instances of index 0,
    // 5, 1, 5 leave 0 and 1 and give one error for 5.
    std::set<int> removed;
    const int prototypeCount = int(prototypes.size());
    size_t kept = 0;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        TreeInstance& tree = instances[i];
        tree.position = Vector3f(std::clamp(tree.position.x, 0.0f, 1.0f), std::clamp(tree.position.y, 0.0f, 1.0f),
                                 std::clamp(tree.position.z, 0.0f, 1.0f));
        if (tree.index < 0 || tree.index >= prototypeCount)
        {
            removed.insert(tree.index);
            continue;
        }
        instances[kept++] = tree;
    }
    instances.resize(kept);
    for (int index : removed)
        ORVEL_ERROR("Tree removed: invalid prototype index %d", index);
}

// Instance positions are fractions of the terrain size: x 0.25 on a terrain 200 wide that starts
// at 100 lies at 150.
Vector3f TreeDatabase::GetWorldPosition(const TreeInstance& tree, const Vector3f& terrainPosition, const Vector3f& terrainSize) const
{
    return Vector3f(terrainPosition.x + terrainSize.x * tree.position.x, terrainPosition.y + terrainSize.y * tree.position.y,
                    terrainPosition.z + terrainSize.z * tree.position.z);
}

// Scales the prototype's local box about the pivot, with widthScale for both X and Z. An index
// without a runtime prototype gives an empty box at the tree's position, so callers need no check
// of their own.
AABB TreeDatabase::GetTreeBounds(const TreeInstance& tree, const Vector3f& worldPosition) const
{
    const AABB local = tree.index >= 0 && size_t(tree.index) < runtimePrototypes.size() ? runtimePrototypes[size_t(tree.index)].bounds
                                                                                        : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const Vector3f c = local.m_Center, e = local.m_Extent;
    return AABB(worldPosition + Vector3f(tree.widthScale * c.x, tree.heightScale * c.y, tree.widthScale * c.z),
                Vector3f(tree.widthScale * e.x, tree.heightScale * e.y, tree.widthScale * e.z));
}
