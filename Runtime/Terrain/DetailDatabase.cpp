// The detail database's run-time half: the prototype meshes, the atlas of their textures and the
// check of the stored patch grid. The patch mesh generator is in DetailPatchMesh.cpp.
#include <algorithm>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureAtlas.h"

namespace
{
constexpr int kDetailAtlasMaximumSize = 2048;
constexpr int kDetailAtlasHideFlags = 13;
constexpr int kAtlasFormatARGB32 = 5;
constexpr int kDetailAtlasWrapClamp = 1;
// ValidatePatches rejects a grid beyond either limit. At 256 samples a side, one layer of one
// patch already holds 65,536 counts.
constexpr int kMaxDetailPatchCount = 1024;
constexpr int kMaxDetailPatchSamples = 256;

// The built-in grass quad of a texture prototype: grey, transparent bottom, white, opaque top.
void MakeGrassQuad(DetailDatabase::PrototypeMesh& mesh)
{
    // Vertices run bottom left, top left, top right, bottom right. GenerateMesh hands out
    // billboard corners by vertex index in this same order, so change both together. The quad is
    // one unit wide around x = 0 and stands on y = 0, so scaling it by width and height keeps its
    // root in place.
    mesh.vertices = {{-0.5f, 0, 0}, {-0.5f, 1, 0}, {0.5f, 1, 0}, {0.5f, 0, 0}};
    mesh.uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh.colors = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                   ColorRGBA32(160, 160, 160, 0)};
    // The quad has no normals of its own; up normals serve the mode that rotates them.
    mesh.normals.assign(4, Vector3f(0, 1, 0));
    mesh.triangles = {0, 1, 2, 2, 3, 0};
}

// Id 0, an id without an object and an object of an unrelated class all give null, so callers have
// a single failure case to handle.
template <class T>
T* ResolveDetailObject(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// Fills one prototype's mesh from its prefab or its texture; false (with the reason) when it
// cannot be used.
bool ExtractPrototype(const DetailPrototype& prototype, DetailDatabase::PrototypeMesh& out, Texture2D*& slot, std::string& why)
{
    GameObject* object = ResolveDetailObject<GameObject>(prototype.prototype.GetInstanceID());
    // The mesh route needs both the flag and a resolved prefab. With the flag set and no prefab,
    // the test further down refuses the prototype even if a texture is assigned.
    if (prototype.usePrototypeMesh != 0 && object != nullptr)
    {
        const std::string name = object->GetName();
        auto* renderer = static_cast<Renderer*>(object->GetComponentDerivedFrom(Renderer::kClassID));
        // The comma operator stores the reason, then returns false. Arrays filled before a later
        // failure stay filled, so the caller has to reset the mesh.
        if (renderer == nullptr)
            return why = "Missing renderer " + name, false;
        if (renderer->GetMaterialCount() != 1)
            return why = name + " must have exactly one material.", false;
        Material* material = renderer->GetMaterial(0);
        if (material == nullptr)
            return why = "Missing material " + name, false;
        auto* filter = static_cast<MeshFilter*>(object->GetComponentExactClassID(MeshFilter::kClassID));
        if (filter == nullptr)
            return why = "Missing mesh filter " + name, false;
        Mesh* mesh = filter->GetSharedMesh();
        if (mesh == nullptr)
            return why = "Missing mesh " + name, false;
        out.vertices = mesh->GetVertices();
        if (out.vertices.empty())
            return why = "No vertices available " + name, false;
        out.colors = mesh->GetColors32();
        // Colours and normals are optional: an array of the wrong size is replaced by white or
        // straight up, one entry per vertex. GenerateMesh reads these arrays by vertex index
        // without checking, so their sizes must match. UVs have no such default and fail the
        // prototype.
        if (out.colors.size() != out.vertices.size())
            out.colors.assign(out.vertices.size(), ColorRGBA32(255, 255, 255, 255));
        out.normals = mesh->GetNormals();
        if (out.normals.size() != out.vertices.size())
            out.normals.assign(out.vertices.size(), Vector3f(0, 1, 0));
        out.uvs = mesh->GetUV(0);
        if (out.uvs.size() != out.vertices.size())
            return why = "No uvs available " + name, false;
        std::vector<int32_t> triangles;
        mesh->GetTriangles(triangles);
        if (triangles.empty())
            return why = "No triangles available " + name, false;
        out.triangles.assign(triangles.begin(), triangles.end());
        const FastPropertyName kMainTex("_MainTex");
        Texture* texture = material->HasProperty(kMainTex.index) ? material->GetTexture(kMainTex.index) : nullptr;
        // A material without a Texture2D in _MainTex does not fail the prototype; its slot is
        // simply null.
        slot = texture != nullptr && IsDerivedFrom(texture->GetClassID(), Texture2D::kClassID) ? static_cast<Texture2D*>(texture) : nullptr;
        return true;
    }
    Texture2D* texture = ResolveDetailObject<Texture2D>(prototype.prototypeTexture.GetInstanceID());
    if (prototype.usePrototypeMesh != 0 || texture == nullptr)
    {
        why = object != nullptr ? std::string("Missing prototype ") + object->GetName() : std::string("Missing prototype");
        return false;
    }
    MakeGrassQuad(out);
    slot = texture;
    return true;
}

// One texture with a nonzero colour space decides for the whole atlas, which can store just one
// setting. Null slots are passed over, and an empty list gives 0.
int AtlasColorSpace(const std::vector<Texture2D*>& textures)
{
    for (Texture2D* texture : textures)
        if (texture != nullptr && texture->GetColorSpace() != 0)
            return 1;
    return 0;
}
} // namespace

// The atlas behind atlasID is a registered object and is destroyed as one. A threadedAtlas still
// held here was not yet given an id by RefreshPrototypesAndAtlas, so it is deleted directly.
DetailDatabase::~DetailDatabase()
{
    if (Texture2D* atlas = GetAtlasTexture())
        Object::DestroySingleObject(atlas);
    delete threadedAtlas;
}

Texture2D* DetailDatabase::GetAtlasTexture() const { return ResolveDetailObject<Texture2D>(atlasID); }

// True also covers what must not be read: coordinates off the grid, an index past the stored
// patches and patches that ValidatePatches rejected. Without a patchUsable entry a patch is not
// held back, so that verdict counts only after ValidatePatches has run.
bool DetailDatabase::IsPatchEmpty(int x, int z) const
{
    if (x < 0 || z < 0 || x >= patchCount || z >= patchCount)
        return true;
    // Patches are stored row by row along x: with patchCount 16, patch (3, 2) is index 35.
    const size_t index = size_t(x) + size_t(z) * size_t(patchCount);
    if (index >= patches.size() || (index < patchUsable.size() && patchUsable[index] == 0))
        return true;
    return patches[index].numberOfObjects.empty();
}

int DetailDatabase::ValidatePatches()
{
    // Each layer stores patchSamples squared counts. At 16 samples that is 256, so a patch with 3
    // layers must hold 768 counts or none. Negative sizes become 0 before the cast, which would
    // otherwise turn them into huge numbers.
    const size_t cells = size_t(std::max(patchSamples, 0)) * size_t(std::max(patchSamples, 0));
    const size_t expected = patchCount > 0 ? size_t(patchCount) * size_t(patchCount) : 0;
    patchUsable.assign(patches.size(), 0);
    int usable = 0, bad = 0;
    // Grids beyond these sizes are damage, not terrain (and would overflow the count arithmetic).
    const bool gridTooLarge = patchCount > kMaxDetailPatchCount || patchSamples > kMaxDetailPatchSamples;
    // When the grid itself does not fit, no patch can be placed reliably, so all are rejected
    // without looking at each. With 16 patches a side and 200 stored, bad is max(200, 256) = 256.
    if (patchCount > 0 && (patches.size() != expected || patchSamples <= 0 || gridTooLarge))
        bad = int(std::max(patches.size(), expected));
    else
        for (size_t i = 0; i < patches.size(); ++i)
        {
            const DetailPatch& patch = patches[i];
            bool ok = patch.numberOfObjects.empty() || patch.numberOfObjects.size() == patch.layerIndices.size() * cells;
            for (uint8_t layer : patch.layerIndices)
                ok = ok && layer < prototypes.size();
            patchUsable[i] = ok ? 1 : 0;
            ok ? ++usable : ++bad;
        }
    if (bad > 0)
    {
        if (patchCount > 0 && (patches.size() != expected || patchSamples <= 0 || gridTooLarge))
            patchUsable.assign(patches.size(), 0);
        ORVEL_WARNING("Terrain details: %d detail patches do not fit the patch grid (%d x %d patches of %d x %d samples, %d "
                      "prototypes) and are skipped",
                      bad, patchCount, patchCount, patchSamples, patchSamples, int(prototypes.size()));
    }
    return usable;
}

// Packs the preloaded textures ahead of time and leaves the result in threadedAtlas for
// RefreshPrototypesAndAtlas to register. If it gives up, threadedAtlas stays null and the refresh
// packs an atlas itself.
void DetailDatabase::PrepareAtlasThreaded()
{
    delete threadedAtlas;
    threadedAtlas = nullptr;
    if (preloadTextureAtlasData.empty())
        return;
    std::vector<Texture2D*> textures;
    for (const PPtr<Texture2D>& entry : preloadTextureAtlasData)
    {
        Object* object = entry.GetInstanceID() != 0 ? Object::IDToPointerThreadSafe(entry.GetInstanceID()) : nullptr;
        // One unresolved texture ends the attempt. Dropping just that entry would shift the later
        // rectangles, which are matched to prototypes by position.
        if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Texture2D::kClassID))
            return;
        textures.push_back(static_cast<Texture2D*>(object));
    }
    auto* atlas = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemTerrain, kCreationModeLoadingThread));
    if (atlas == nullptr)
        return;
    atlas->Reset();
    atlas->AwakeAfterLoadThreaded();
    std::vector<AtlasRect> rects(textures.size());
    atlas->SetStoredColorSpace(AtlasColorSpace(textures));
    if (!PackTextures(atlas, kDetailAtlasMaximumSize, int(textures.size()), textures.data(), rects.data(), 0, false, false))
    {
        delete atlas;
        return;
    }
    // The rectangles are kept in a member because the UVs can be mapped only later, once the
    // refresh has built the prototype meshes.
    atlasRects.resize(rects.size());
    for (size_t i = 0; i < rects.size(); ++i)
        atlasRects[i] = {rects[i].x, rects[i].y, rects[i].width, rects[i].height};
    threadedAtlas = atlas;
}

void DetailDatabase::RefreshPrototypesAndAtlas()
{
    // Prototype meshes, one texture slot each.
    prototypeMeshes.assign(prototypes.size(), PrototypeMesh());
    std::vector<Texture2D*> slots(prototypes.size(), nullptr);
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        std::string why;
        if (!ExtractPrototype(prototypes[i], prototypeMeshes[i], slots[i], why))
        {
            // A failed prototype keeps its place as an empty mesh with a null slot, since layer
            // indices and atlas rectangles go by position. Patch generation skips it for having no
            // vertices.
            prototypeMeshes[i] = PrototypeMesh();
            slots[i] = nullptr;
        }
    }
    ValidatePatches();

    // Maps UVs in place, so it must run once per rebuild; a second pass would squeeze them into a
    // rectangle within the rectangle. With a rectangle at (0.25, 0) sized 0.5 x 0.5, UV (0.5, 1)
    // becomes (0.5, 0.5).
    auto remap = [this](const std::vector<AtlasRectf>& rects) {
        for (size_t i = 0; i < prototypeMeshes.size() && i < rects.size(); ++i)
            for (Vector2f& uv : prototypeMeshes[i].uvs)
                uv = Vector2f(rects[i].x + uv.x * rects[i].width, rects[i].y + uv.y * rects[i].height);
    };

    // A threaded atlas is registered; its stored rectangles map the UVs.
    if (threadedAtlas != nullptr)
    {
        Texture2D* atlas = threadedAtlas;
        // Ownership moves from threadedAtlas to atlasID. Clearing the pointer keeps the destructor
        // from deleting a registered object, and the old atlas must go before atlasID is
        // overwritten, because it is found through that id.
        threadedAtlas = nullptr;
        if (Texture2D* old = GetAtlasTexture())
            Object::DestroySingleObject(old);
        Object::AllocateAndAssignInstanceID(atlas);
        atlas->SetHideFlags(kDetailAtlasHideFlags);
        atlas->SetWrapMode(kDetailAtlasWrapClamp);
        remap(atlasRects);
        atlas->AwakeAfterLoad(AwakeFromLoadMode(0));
        atlasID = atlas->GetInstanceID();
        isDirty = false;
        return;
    }

    // An existing atlas is repacked in place and keeps its id; a new one is made only when none
    // resolves.
    Texture2D* atlas = GetAtlasTexture();
    if (atlas == nullptr)
    {
        atlas = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemTerrain, kCreationModeMainThread));
        if (atlas == nullptr)
            return;
        atlas->Reset();
        atlas->SetName("Detail Atlas");
        atlas->SetHideFlags(kDetailAtlasHideFlags);
        atlas->InitTexture(2, 2, kAtlasFormatARGB32, Texture2D::kMipMapFlag, 1);
        atlas->SetWrapMode(kDetailAtlasWrapClamp);
        atlasID = atlas->GetInstanceID();
    }
    atlas->SetStoredColorSpace(AtlasColorSpace(slots));
    std::vector<AtlasRect> rects(slots.size());
    atlasRects.assign(slots.size(), AtlasRectf());
    if (!slots.empty() && PackTextures(atlas, kDetailAtlasMaximumSize, int(slots.size()), slots.data(), rects.data(), 0, true, false))
        for (size_t i = 0; i < rects.size(); ++i)
            atlasRects[i] = {rects[i].x, rects[i].y, rects[i].width, rects[i].height};
    remap(atlasRects);
    isDirty = false;
}
