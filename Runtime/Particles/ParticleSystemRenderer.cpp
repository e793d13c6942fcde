/*
 * Draws the particles of a system together with those of its child systems that have no renderer,
 * as camera-space quads or as copies of meshes. Render handles one renderer, while RenderMultiple
 * merges neighbouring quad renderers into shared vertex chunks through RenderBatch; both end in
 * RenderParticles. That method uses the system's own buffer, or gathers several systems into one
 * world-space buffer, then sorts, evaluates colours and sizes, and writes vertices. Jobs must be
 * synchronised before the buffers are read, and the device must hold the camera's view matrix on
 * entry. The rest keeps the mesh cache, the bounds and the visibility in step with the scene.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
ParticleSystem* SystemOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->GetComponentExactClassID(kParticleSystemClassID)) : nullptr;
}

// A child system with a renderer is drawn by that renderer, so the recursive walks stop there and
// skip its descendants too. Counting, bounds, axis set-up and gathering must share this test: the
// count sizes the buffer that gathering fills.
bool HasOwnRenderer(ParticleSystem& system) { return system.GetRenderer() != nullptr; }

// Calls f for every child transform's particle system, in child order.
template <class F>
void ForEachChildSystem(ParticleSystem& system, F&& f)
{
    Transform* transform = system.GetTransform();
    if (transform == nullptr)
        return;
    const int children = transform->GetChildrenCount();
    for (int i = 0; i < children; ++i)
    {
        Transform* child = transform->GetChild(i);
        if (ParticleSystem* childSystem = child != nullptr ? SystemOf(child->GetGameObjectPtr()) : nullptr)
            f(*childSystem);
    }
}

// Returns a copy, because drawing replaces the device's view matrix and later restores it from
// this value.
Matrix4x4f ViewMatrixOfDevice()
{
    Matrix4x4f view;
    std::memcpy(view.GetPtr(), GetGfxDevice().GetViewMatrix(), sizeof(float) * 16);
    return view;
}

// A float to a fixed-point key, truncating towards zero and saturating at the 32-bit limits.
int32_t SortKey(float value)
{
    // NaN gets a key of 0, since converting it to an integer is undefined. The upper limit below
    // is rounded to 2147483648 as a float, the first value that no longer fits, hence the >= test.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Per-draw scratch memory of the main thread, reused from draw to draw.
struct DrawScratch
{
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    std::vector<float> sheetValues;
    std::vector<uint8_t> gathered;
};

// Without a render manager or a current camera the defaults of ParticleCameraInfo are returned.
ParticleCameraInfo CameraInfo()
{
    ParticleCameraInfo info;
    RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return info;
    info.orthographic = camera->GetOrthographic();
    info.farPlaneWorldWidth = camera->GetFarPlaneWorldWidth();
    info.farClip = camera->GetFar();
    info.velocity = camera->GetVelocity();
    return info;
}

ParticleSystemRenderer& RendererOf(const BatchItem& item)
{
    // The cast is unchecked and relies on the item's renderer being of type
    // kRendererParticleSystem, the type RenderMultiple is registered for.
    return *static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(item.renderer));
}

void OnDidDeleteMeshMessage(Object* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(data.GetPointer<Mesh>());
}
} // namespace

// The renderer starts invisible; AwakeAfterLoad or UpdateInScene shows it once its object has a
// particle system. The node owners are set here, before UpdateCachedMeshes can link any node to a
// mesh.
ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererParticleSystem)
{
    SetVisible(false);
    for (CachedMesh& entry : m_Cache)
        entry.node.owner = this;
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // The nodes are members of this object, so a node left linked would leave the mesh's user list
    // pointing into freed memory.
    for (CachedMesh& entry : m_Cache)
        entry.node.Unlink();
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const { return SystemOf(GetGameObjectPtr()); }

// ---- Stored form ----------------------------------------------------------------------------------

template <class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_SortMode, "m_SortMode");
    // The first mesh is stored without a number, so array index 1 belongs to "m_Mesh1" and index 0
    // to "m_Mesh".
    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison is also true for NaN, which becomes 0 like a negative size. The line
    // below sends NaN to 0 as well, because NaN fails its >= test.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    m_NormalDirection = m_NormalDirection >= 0.0f ? std::min(m_NormalDirection, 1.0f) : 0.0f;
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    m_RenderMode = kParticleRenderBillboard;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_SortMode = kParticleSortNone;
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh = PPtr<Mesh>();
    m_LocalBounds = AABB::ZeroAABB;
}

void ParticleSystemRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The cache is derived from m_Meshes and is not stored, so it is built again after each load.
    UpdateCachedMeshes();
    if (GetParticleSystem() != nullptr && !GetVisible())
        SetVisible(true);
}

// ---- Mesh cache -----------------------------------------------------------------------------------

void ParticleSystemRenderer::UpdateCachedMeshes()
{
    // Every entry is emptied and unlinked first, since a mesh may land in another entry this time
    // or be gone from the slots.
    for (CachedMesh& entry : m_Cache)
    {
        entry.mesh = nullptr;
        entry.node.Unlink();
        entry.triangles.clear();
    }
    int used = 0;
    for (int j = 0; j < kMaxMeshes; ++j)
    {
        Mesh* mesh = m_Meshes[j];
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1 || mesh->GetVertexCount() == 0)
            continue;
        // Accepted meshes are packed towards the front: slots A, null, B, null give entries A, B.
        // Readers of the cache depend on this, as they stop at the first entry without a mesh.
        CachedMesh& entry = m_Cache[used++];
        entry.mesh = mesh;
        const int topology = mesh->GetSubMesh(0).topology;
        if (topology == kMeshTopologyTriangles || topology == kMeshTopologyTriangleStrip)
        {
            std::vector<int32_t> triangles;
            mesh->GetSubMeshTriangles(triangles, 0);
            // Only whole triangles whose three indices name a vertex of the mesh are kept: a
            // damaged index would otherwise read past the vertex arrays when drawing.
            const int32_t vertices = static_cast<int32_t>(mesh->GetVertexCount());
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            {
                const int32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
                if (a < 0 || b < 0 || c < 0 || a >= vertices || b >= vertices || c >= vertices)
                    continue;
                entry.triangles.push_back(static_cast<uint16_t>(a));
                entry.triangles.push_back(static_cast<uint16_t>(b));
                entry.triangles.push_back(static_cast<uint16_t>(c));
            }
        }
        // Linking the node lets the mesh reach this renderer through its user list, so that
        // OnMeshDeleted can drop the raw pointer kept in the entry.
        if (!entry.node.IsInList())
            mesh->AddUserNode(entry.node);
    }
}

// Counts the leading entries that can be drawn. RenderMeshParticles stops on the same conditions,
// so the two must be changed together.
int ParticleSystemRenderer::GetCachedMeshCount() const
{
    int count = 0;
    while (count < kMaxMeshes && m_Cache[count].mesh != nullptr && !m_Cache[count].triangles.empty() &&
           m_Cache[count].mesh->GetVertexCount() > 0)
        ++count;
    return count;
}

void ParticleSystemRenderer::OnMeshDeleted(Mesh* mesh)
{
    // A null mesh clears every entry. The triangles may stay behind, because readers test the mesh
    // pointer before they use them.
    for (CachedMesh& entry : m_Cache)
        if (entry.mesh == mesh || mesh == nullptr)
        {
            entry.mesh = nullptr;
            entry.node.Unlink();
        }
}

// ---- Scene, bounds and visibility -----------------------------------------------------------------

void ParticleSystemRenderer::SetLocalAABB(const Vector3f& center, const Vector3f& extents)
{
    // Only the stored box changes here. It reaches m_TransformInfo through UpdateLocalAABB, when
    // UpdateTransformInfo next runs with the bounds marked dirty.
    m_LocalBounds = AABB(center, extents);
    SetPendingSceneUpdate(true);
    MarkSceneNodeDirty();
}

void ParticleSystemRenderer::UpdateLocalAABB() { m_TransformInfo.localAABB = m_LocalBounds; }

void ParticleSystemRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        // The matrix leaves out scale, hence the inverse scale of 1. CombineBounds and the drawing
        // code use the same unscaled frame, so a scaled matrix here alone would put the world box
        // in the wrong place.
        m_TransformInfo.worldMatrix = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity();
        m_TransformInfo.transformType = 0;
        m_TransformInfo.invScale = 1.0f;
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // The world box is computed on every call, whichever of the two dirty flags was set.
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

void ParticleSystemRenderer::UpdateInScene()
{
    if (GetParticleSystem() != nullptr)
    {
        if (!GetVisible())
            SetVisible(true);
        MarkSceneNodeDirty();
    }
    else
    {
        // Without a system there is nothing to follow, so the pending update is withdrawn; with
        // one, the node is marked dirty on each update.
        SetPendingSceneUpdate(false);
    }
    Super::UpdateInScene();
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->Uncull();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->Cull();
}

// The root is counted although it has a renderer, since that is the one drawing. A root of 100, a
// child of 20 without a renderer and a child of 50 with one give 120.
size_t ParticleSystemRenderer::CountParticles(ParticleSystem& system, bool isRoot)
{
    if (!isRoot && HasOwnRenderer(system))
        return 0;
    size_t total = system.GetParticleCount();
    ForEachChildSystem(system, [&total](ParticleSystem& child) { total += CountParticles(child, false); });
    return total;
}

// The root overwrites min and max and children only extend them, so the caller need not initialise
// either, but the walk has to begin with isRoot true.
void ParticleSystemRenderer::CombineBounds(ParticleSystem& system, ParticleSystemRenderer& renderer, Vector3f& min, Vector3f& max,
                                           bool isRoot)
{
    if (!isRoot && HasOwnRenderer(system))
        return;
    const ParticleSystemState& state = system.GetState();
    AABB box((state.minBounds + state.maxBounds) * 0.5f, (state.maxBounds - state.minBounds) * 0.5f);
    // A root that moves with its transform already has its bounds in the renderer's frame, so it
    // is the one case that needs no conversion.
    if (!system.GetSettings().moveWithTransform || !isRoot)
    {
        // World-space particles (and a child's, whose own frame differs) into the drawing
        // renderer's frame.
        Matrix4x4f toWorld = Matrix4x4f::identity();
        if (system.GetSettings().moveWithTransform)
            if (Transform* own = system.GetTransform())
                toWorld = own->GetLocalToWorldMatrixNoScale();
        Matrix4x4f worldToRenderer = Matrix4x4f::identity();
        if (Transform* transform = renderer.GetRenderTransform())
            worldToRenderer = transform->GetWorldToLocalMatrixNoScale();
        const Matrix4x4f m = worldToRenderer * toWorld;
        TransformAABB(box, m, box);
    }
    const Vector3f lo = box.GetMin(), hi = box.GetMax();
    if (isRoot)
    {
        min = lo;
        max = hi;
    }
    else
    {
        min = Vector3f(std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z));
        max = Vector3f(std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z));
    }
    ForEachChildSystem(system, [&](ParticleSystem& child) { CombineBounds(child, renderer, min, max, false); });
}

// Mesh particles turn about an axis of their own, so the array is added to each system that this
// renderer draws. Both buffers get it, which keeps the live and the staging particles in the same
// layout.
void ParticleSystemRenderer::AddAxisOfRotationRecursive(ParticleSystem& system, bool isRoot)
{
    if (!isRoot && HasOwnRenderer(system))
        return;
    for (ParticleBuffer* buffer : {&system.GetParticles(), &system.GetStagingParticles()})
        if (!buffer->usesAxisOfRotation)
            buffer->AddAxisOfRotation();
    ForEachChildSystem(system, [](ParticleSystem& child) { AddAxisOfRotationRecursive(child, false); });
}

// ---- Drawing --------------------------------------------------------------------------------------

namespace
{
// Copies the particles of a system and its renderer-less children into gathered (world space)
// and fills their render data; offset moves past them.
void GatherParticles(size_t& offset, ParticleBuffer& gathered, ParticleSystem& system, ParticleRenderData& renderData, bool isRoot,
                     bool withAxis)
{
    if (!isRoot && HasOwnRenderer(system))
        return;
    const ParticleBuffer& source = system.GetParticles();
    const size_t n = source.GetCount();
    if (n > 0)
    {
        // The gathered buffer has exactly the arrays it was laid out with.
        const size_t end = offset + n;
        std::memcpy(gathered.position.data() + offset, source.position.data(), n * sizeof(Vector3f));
        std::memcpy(gathered.velocity.data() + offset, source.velocity.data(), n * sizeof(Vector3f));
        std::memcpy(gathered.animatedVelocity.data() + offset, source.animatedVelocity.data(), n * sizeof(Vector3f));
        std::memcpy(gathered.rotation.data() + offset, source.rotation.data(), n * sizeof(float));
        std::memcpy(gathered.size.data() + offset, source.size.data(), n * sizeof(float));
        std::memcpy(gathered.color.data() + offset, source.color.data(), n * sizeof(ColorRGBA32));
        std::memcpy(gathered.randomSeed.data() + offset, source.randomSeed.data(), n * sizeof(uint32_t));
        std::memcpy(gathered.lifetime.data() + offset, source.lifetime.data(), n * sizeof(float));
        std::memcpy(gathered.startLifetime.data() + offset, source.startLifetime.data(), n * sizeof(float));
        // A child may lack an optional array that the gathered buffer has; its particles then get
        // a neutral value, as the memory is reused and would otherwise hold old data.
        if (gathered.usesAngularVelocity)
            for (size_t i = 0; i < n; ++i)
                gathered.angularVelocity[offset + i] = source.usesAngularVelocity ? source.angularVelocity[i] : 0.0f;
        if (withAxis && gathered.usesAxisOfRotation)
            for (size_t i = 0; i < n; ++i)
                gathered.axisOfRotation[offset + i] = source.usesAxisOfRotation ? source.axisOfRotation[i] : Vector3f(0.0f, 1.0f, 0.0f);
        if (system.GetSettings().moveWithTransform)
        {
            if (Transform* transform = system.GetTransform())
            {
                // Simulation space becomes world space, the frame shared by all gathered systems.
                // Velocities and axes go through MultiplyVector3, which leaves out the
                // translation. Systems that do not move with their transform are in world space
                // already.
                const Matrix4x4f T = transform->GetLocalToWorldMatrixNoScale();
                for (size_t i = offset; i < end; ++i)
                {
                    gathered.position[i] = T.MultiplyPoint3(gathered.position[i]);
                    gathered.velocity[i] = T.MultiplyVector3(gathered.velocity[i]);
                    gathered.animatedVelocity[i] = T.MultiplyVector3(gathered.animatedVelocity[i]);
                    if (withAxis && gathered.usesAxisOfRotation)
                        gathered.axisOfRotation[i] = T.MultiplyVector3(gathered.axisOfRotation[i]);
                }
            }
        }
        // Each system evaluates its own modules over just its range. The same indices address the
        // gathered buffer and the render data, so entry i of both describes one particle.
        system.UpdateModulesNonIncremental(gathered, renderData, offset, end);
        offset = end;
    }
    ForEachChildSystem(system, [&](ParticleSystem& child) { GatherParticles(offset, gathered, child, renderData, false, withAxis); });
}
} // namespace

// Reorders the buffer in place by ascending integer key. Pass the render data only if it is
// already filled; it is then moved together with the particles.
void ParticleSystemRenderer::SortParticles(const Matrix4x4f& matrix, ParticleBuffer& ps, int mode, ParticleRenderData* rd)
{
    if (mode < kParticleSortByDistance || mode > kParticleSortOldestFirst)
        return;
    const size_t count = ps.GetCount();
    if (count < 2)
        return;
    std::vector<std::pair<int32_t, int32_t>> keys(count); // (key, index)
    const float* m = matrix.GetPtr();
    // This is the third row of the column-major matrix, so the dot product is the camera-space z
    // without translation. The translation is the same for all particles and cannot change their
    // order.
    const Vector3f row(m[2], m[6], m[10]);
    for (size_t i = 0; i < count; ++i)
    {
        float value = 0.0f;
        if (mode == kParticleSortByDistance)
            value = Dot(row, ps.position[i]) * 40000.0f;
        else if (mode == kParticleSortYoungestFirst)
            value = (ps.startLifetime[i] - ps.lifetime[i]) * 40000.0f;
        else
            value = (ps.startLifetime[i] - ps.lifetime[i]) * -40000.0f;
        keys[i] = {SortKey(value), static_cast<int32_t>(i)};
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // rank is the inverse of the sorted list: rank[i] is the place where the particle now at i
    // belongs.
    std::vector<int32_t> rank(count);
    for (size_t p = 0; p < count; ++p)
        rank[static_cast<size_t>(keys[p].second)] = static_cast<int32_t>(p);
    for (size_t i = 0; i < count; ++i)
    {
        // Each swap brings one particle to its final place, so fewer than count swaps are needed.
        // For the sorted order 2, 0, 1 the ranks are 1, 2, 0: swapping 0 with 1 and then 0 with 2
        // finishes. The ranks must be swapped along with the particles, or the loop would lose
        // track of them.
        while (static_cast<size_t>(rank[i]) != i)
        {
            const size_t j = static_cast<size_t>(rank[i]);
            ps.Swap(i, j);
            if (rd != nullptr)
            {
                std::swap(rd->colors[i], rd->colors[j]);
                std::swap(rd->sizes[i], rd->sizes[j]);
                if (rd->sheetValues != nullptr)
                    std::swap(rd->sheetValues[i], rd->sheetValues[j]);
            }
            std::swap(rank[i], rank[j]);
        }
    }
}

// With a destination it writes four vertices for each of the total particles and draws nothing;
// without one it takes chunks and draws them itself. Mesh mode ignores the destination. total must
// come from CountParticles for the same system, because it sizes the gathered buffer.
void ParticleSystemRenderer::RenderParticles(ParticleSystem& system, const VertexChannelBindings& channels, ParticleVertex* destination,
                                             size_t total)
{
    if (m_RenderMode < kParticleRenderBillboard || m_RenderMode > kParticleRenderMesh)
        return;
    // The scratch memory is static and shared by all renderers, so this must run on one thread and
    // must not be entered again while a draw is using it.
    static DrawScratch scratch;
    const Matrix4x4f view = ViewMatrixOfDevice();
    ParticleBuffer* particles = &system.GetParticles();
    const size_t own = particles->GetCount();
    const bool meshMode = m_RenderMode == kParticleRenderMesh;
    if (meshMode)
        AddAxisOfRotationRecursive(system, true);
    ParticleBuffer gathered;
    size_t count = own;
    // A total above the system's own count means that children contribute, so everything is
    // gathered into one buffer.
    if (own < total)
    {
        // The flags decide which optional arrays the buffer is laid out with, so they have to be
        // set before AssignExternal.
        gathered.usesAngularVelocity = particles->usesAngularVelocity;
        gathered.usesAxisOfRotation = meshMode;
        scratch.gathered.resize(total * ParticleBuffer::kBytesPerParticle + 16 * 16);
        uint8_t* block = scratch.gathered.data();
        // Moves the start up to a multiple of 16, using some of the extra bytes requested above.
        // An address with remainder 8 moves by 8; the outer remainder turns a step of 16 into 0.
        block += (16 - reinterpret_cast<uintptr_t>(block) % 16) % 16;
        gathered.AssignExternal(block, total);
        particles = &gathered;
        count = total;
    }
    if (count == 0)
        return;
    // M takes the system's own buffer to world space. It stays the identity for gathered
    // particles, which GatherParticles has already transformed.
    Matrix4x4f M = Matrix4x4f::identity();
    if (particles == &system.GetParticles() && system.GetSettings().moveWithTransform)
        if (Transform* transform = system.GetTransform())
            M = transform->GetLocalToWorldMatrixNoScale();
    scratch.colors.resize(count);
    scratch.sizes.resize(count);
    ParticleRenderData renderData;
    renderData.colors = scratch.colors.data();
    renderData.sizes = scratch.sizes.data();
    // A texture sheet: the system's tiles and a sheet value per particle.
    int tilesX = 1, tilesY = 1;
    system.GetNumTiles(tilesX, tilesY);
    if (system.GetUVModule().GetEnabled())
    {
        scratch.sheetValues.assign(count, 0.0f);
        // A non-null pointer is also the sign that a texture sheet is in use; it is what
        // BuildParticleRenderParams receives as usesSheet.
        renderData.sheetValues = scratch.sheetValues.data();
    }
    renderData.count = count;
    if (particles == &system.GetParticles())
    {
        // The system's own buffer is reordered here, before the colours and sizes are computed, so
        // there is no render data to move. In the gathered branch the data is filled first and has
        // to be sorted along.
        if (m_SortMode != kParticleSortNone)
            SortParticles(view * M, *particles, m_SortMode, nullptr);
        system.UpdateModulesNonIncremental(*particles, renderData, 0, count);
    }
    else
    {
        size_t offset = 0;
        GatherParticles(offset, gathered, system, renderData, true, meshMode);
        if (m_SortMode != kParticleSortNone)
            SortParticles(view, gathered, m_SortMode, &renderData);
    }
    Matrix4x4f invView;
    ParticleRenderParams params;
    BuildParticleRenderParams(params, view, CameraInfo(), m_MaxParticleSize, m_NormalDirection, m_RenderMode, tilesX, tilesY,
                              renderData.sheetValues != nullptr, invView);
    const Matrix4x4f VM = view * M;
    if (meshMode)
    {
        RenderMeshParticles(*particles, renderData, count, channels, view, M);
        return;
    }
    const ParticleRendererScales scales {m_CameraVelocityScale, m_VelocityScale, m_LengthScale};
    if (destination != nullptr)
    {
        GenerateParticleGeometry(params, scales, VM, invView, *particles, renderData, destination, 0, count, m_RenderMode);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const Matrix4x4f identity = Matrix4x4f::identity();
    // The particles are split to fit the chunk limit: 12000 make batches of 5333, 5333 and 1334.
    // If no chunk can be had, the remaining particles are not drawn.
    for (size_t first = 0; first < count; first += kMaxParticlesPerChunk)
    {
        const size_t batch = std::min<size_t>(kMaxParticlesPerChunk, count - first);
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.GetChunk(kParticleVertexChannels, static_cast<uint32_t>(batch * 4), 0, kDrawQuads, &vertices, &indices))
            return;
        GenerateParticleGeometry(params, scales, VM, invView, *particles, renderData, static_cast<ParticleVertex*>(vertices), first, batch,
                                 m_RenderMode);
        vbo.ReleaseChunk(static_cast<uint32_t>(batch * 4), 0);
        // The quads are already in camera space, so a second view transform would misplace them.
        // The camera's matrix is put back after each chunk.
        device.SetViewMatrix(identity.GetPtr());
        vbo.DrawChunk(channels);
        device.SetViewMatrix(view.GetPtr());
    }
}

void ParticleSystemRenderer::RenderMeshParticles(const ParticleBuffer& ps, const ParticleRenderData& rd, size_t count,
                                                 const VertexChannelBindings& channels, const Matrix4x4f& view, const Matrix4x4f& M)
{
    // Owns copies of the mesh data for the length of the call. The pointers in view lead into the
    // vectors of the same record, so a Source must not be copied after it has been filled.
    struct Source
    {
        std::vector<Vector3f> positions, normals;
        std::vector<MeshTangent> tangents;
        std::vector<Vector2f> uvs;
        std::vector<ColorRGBA32> colors;
        MeshParticleSource view;
        const std::vector<uint16_t>* triangles = nullptr;
    };
    Source sources[kMaxMeshes];
    int numMeshes = 0;
    for (int e = 0; e < kMaxMeshes; ++e)
    {
        const CachedMesh& entry = m_Cache[e];
        if (entry.mesh == nullptr || entry.triangles.empty() || entry.mesh->GetVertexCount() == 0)
            break;
        Source& s = sources[numMeshes++];
        const Mesh& mesh = *entry.mesh;
        const uint32_t available = mesh.GetAvailableChannels();
        s.positions = mesh.GetVertices();
        if (available & (1u << kShaderChannelNormal))
            s.normals = mesh.GetNormals();
        if (available & (1u << kShaderChannelTangent))
            s.tangents = mesh.GetTangents();
        if (available & (1u << kShaderChannelTexCoord0))
            s.uvs = mesh.GetUV(0);
        if (available & (1u << kShaderChannelColor))
            s.colors = mesh.GetColors32();
        s.view.vertexCount = static_cast<uint32_t>(s.positions.size());
        s.view.positions = s.positions.data();
        // A channel is used only if it has one value for each vertex; otherwise the pointer stays
        // null and the vertex writer takes its constant.
        s.view.normals = s.normals.size() == s.positions.size() && !s.normals.empty() ? s.normals.data() : nullptr;
        s.view.tangents = s.tangents.size() == s.positions.size() && !s.tangents.empty() ? reinterpret_cast<const float*>(s.tangents.data())
                                                                                           : nullptr;
        s.view.uvs = s.uvs.size() == s.positions.size() && !s.uvs.empty() ? s.uvs.data() : nullptr;
        s.view.colors = s.colors.size() == s.positions.size() && !s.colors.empty() ? s.colors.data() : nullptr;
        s.triangles = &entry.triangles;
    }
    if (numMeshes == 0)
        return;
    const float w = 1.0f / static_cast<float>(numMeshes);
    // The choice depends only on the particle's seed, so the counting loop and the writing loop
    // below agree on the mesh, and a particle keeps it from frame to frame while the set is
    // unchanged. With three meshes, r = 0.5 is above 0.333 and below 0.667, which picks mesh 1.
    auto chooseMesh = [&](size_t i) {
        const float r = RandomFromSeed(ps.randomSeed[i], 0xBC524E5Fu);
        for (int k = 0; k < numMeshes; ++k)
            if (r <= static_cast<float>(k + 1) * w)
                return k;
        return numMeshes - 1;
    };
    uint32_t mask = channels.GetChannelMask() & 0x22u;
    // Tangents without normals are not a format of the vertex writer, so 0x20 is widened to 0x22.
    if (mask & 0x20u)
        mask |= 0x02u;
    // The added bits are those of kParticleVertexChannels without normal and tangent: position,
    // colour and texture coordinate, which are needed in every format.
    const uint32_t chunkMask = mask | 0x0Du;
    const uint32_t stride = MeshParticleVertexSize(mask);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    for (size_t first = 0; first < count;)
    {
        uint32_t vertexTotal = 0, indexTotal = 0;
        size_t end = first;
        while (end < count)
        {
            const Source& s = sources[chooseMesh(end)];
            const uint32_t v = s.view.vertexCount;
            const uint32_t n = static_cast<uint32_t>(s.triangles->size());
            // The first particle is always accepted, so the outer loop advances even for a very
            // large mesh. Vertices are checked before adding, indices only once they have reached
            // 32000: with 3000 per mesh, the eleventh particle still enters at 30000 and the chunk
            // closes at 33000.
            if (end > first && (vertexTotal + v > DynamicVBO::kMaxChunkVertices || indexTotal >= 32000))
                break;
            vertexTotal += v;
            indexTotal += n;
            ++end;
        }
        void* vertices = nullptr;
        void* indices = nullptr;
        if (stride == 0 || !vbo.GetChunk(chunkMask, vertexTotal, indexTotal, kDrawIndexedTriangles, &vertices, &indices))
        {
            // For a stride of 0 this call is made only for the error it reports; no chunk has been
            // requested, hence the null write pointer.
            if (stride == 0)
                GenerateMeshParticleVertices(sources[0].view, ColorRGBA32(), Matrix4x4f::identity(), Matrix4x4f::identity(), mask, nullptr);
            return;
        }
        uint8_t* write = static_cast<uint8_t*>(vertices);
        uint16_t* indexWrite = static_cast<uint16_t*>(indices);
        uint32_t base = 0;
        for (size_t i = first; i < end; ++i)
        {
            const Source& s = sources[chooseMesh(i)];
            Vector3f axis = ps.usesAxisOfRotation ? ps.axisOfRotation[i] : Vector3f(0.0f, 1.0f, 0.0f);
            const float len = Magnitude(axis);
            // A quaternion needs a unit axis. One too short to normalise is replaced by Y, which
            // also avoids dividing by zero.
            axis = len > 1e-5f ? axis / len : Vector3f(0.0f, 1.0f, 0.0f);
            const float half = ps.rotation[i] * 0.5f;
            const float sh = std::sin(half);
            const Quaternionf q(axis.x * sh, axis.y * sh, axis.z * sh, std::cos(half));
            Matrix4x4f R;
            R.SetTR(ps.position[i], q);
            Matrix4x4f S = R;
            float* sm = S.GetPtr();
            // Elements 0 to 11 without each fourth one are the three axis columns. The translation
            // in 12 to 14 is left alone, so size scales the mesh about the particle's position. R
            // stays unscaled for the normals and tangents.
            for (int c = 0; c < 12; ++c)
                if (c % 4 != 3)
                    sm[c] *= rd.sizes[i];
            write = GenerateMeshParticleVertices(s.view, rd.colors[i], S, R, mask, write);
            for (uint16_t index : *s.triangles)
                *indexWrite++ = static_cast<uint16_t>(index + base);
            base += s.view.vertexCount;
        }
        vbo.ReleaseChunk(vertexTotal, indexTotal);
        // Unlike the quads, these vertices are in the particles' space, so the draw needs the
        // camera's view and M as the world matrix.
        device.SetViewMatrix(view.GetPtr());
        device.SetWorldMatrix(M.GetPtr());
        vbo.DrawChunk(channels);
        first = end;
    }
}

void ParticleSystemRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    // The jobs must be finished before the particle buffers are counted and read.
    ParticleSystem::SyncJobs();
    ParticleSystem* system = GetParticleSystem();
    RenderManager* manager = GetRenderManagerPtr();
    if (system == nullptr || manager == nullptr || manager->GetCurrentCamera() == nullptr)
        return;
    const size_t total = CountParticles(*system, true);
    if (total != 0)
        RenderParticles(*system, channels, nullptr, total);
}

// Draws neighbouring renderers that are not in mesh mode; particles must be the sum of their
// CountParticles results. A sum that fits one chunk is written into a shared chunk and drawn once.
// A larger one leaves chunk null, and each renderer then draws its own chunks. The property block
// of the first item is applied for the whole batch.
void ParticleSystemRenderer::RenderBatch(const BatchItem* items, int itemCount, size_t particles, const VertexChannelBindings& channels)
{
    if (itemCount <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    if (const MaterialPropertyBlockView* block = RendererOf(items[0]).GetCustomProperties())
        device.SetMaterialProperties(*block);
    const Matrix4x4f savedView = ViewMatrixOfDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    ParticleVertex* chunk = nullptr;
    if (particles <= static_cast<size_t>(kMaxParticlesPerChunk))
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.GetChunk(kParticleVertexChannels, static_cast<uint32_t>(particles * 4), 0, kDrawQuads, &vertices, &indices))
            return;
        chunk = static_cast<ParticleVertex*>(vertices);
    }
    size_t written = 0;
    for (int k = 0; k < itemCount; ++k)
    {
        ParticleSystemRenderer& renderer = RendererOf(items[k]);
        ParticleSystem* system = renderer.GetParticleSystem();
        if (system == nullptr)
            continue;
        const size_t n = CountParticles(*system, true);
        if (n == 0)
            continue;
        if (chunk == nullptr)
        {
            renderer.RenderParticles(*system, channels, nullptr, n);
            continue;
        }
        if (written + n > particles)
            break; // cannot happen: the counts were taken a moment ago
        renderer.RenderParticles(*system, channels, chunk + written * 4, n);
        written += n;
    }
    if (chunk == nullptr)
        return;
    // Only the vertices actually written are released for drawing, which may be fewer than
    // requested.
    vbo.ReleaseChunk(static_cast<uint32_t>(written * 4), 0);
    const Matrix4x4f identity = Matrix4x4f::identity();
    // The view may change only now: each RenderParticles call above read the camera's matrix from
    // the device to build its vertices.
    device.SetViewMatrix(identity.GetPtr());
    vbo.DrawChunk(channels);
    // Counts as a batch only from two items on; each particle adds two triangles and four
    // vertices.
    if (itemCount >= 2)
        device.AddBatchingStats(static_cast<int>(written * 2), static_cast<int>(written * 4), itemCount);
    device.SetViewMatrix(savedView.GetPtr());
}

// Merges neighbours in the given order while their sum fits one chunk. Counts 3000, 2000, 1000 and
// 6000 give a batch of the first two, then 1000 alone, because 7000 is too many, then 6000 alone
// in several chunks. items[start] to items[k - 1] is the open group and group its particle count.
void ParticleSystemRenderer::RenderMultiple(const BatchItem* items, int count, const VertexChannelBindings& channels)
{
    ParticleSystem::SyncJobs();
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || manager->GetCurrentCamera() == nullptr)
        return;
    size_t group = 0;
    int start = 0;
    for (int k = 0; k < count;)
    {
        ParticleSystemRenderer& renderer = RendererOf(items[k]);
        // Mesh particles are never merged: the group so far is drawn, then this one alone.
        if (renderer.GetRenderMode() == kParticleRenderMesh)
        {
            if (group > 0)
                RenderBatch(items + start, k - start, group, channels);
            renderer.Render(items[k].subsetIndex, channels);
            group = 0;
            start = ++k;
            continue;
        }
        ParticleSystem* system = renderer.GetParticleSystem();
        const size_t n = system != nullptr ? CountParticles(*system, true) : 0;
        if (group + n <= static_cast<size_t>(kMaxParticlesPerChunk))
        {
            group += n;
            ++k;
            continue;
        }
        // k is not advanced, so the item that did not fit is looked at again with an empty group
        // and can open the next one.
        if (group > 0)
        {
            RenderBatch(items + start, k - start, group, channels);
            group = 0;
            start = k;
            continue;
        }
        // Reached only with an empty group, so this single item exceeds the chunk limit by itself.
        RenderBatch(items + k, 1, n, channels);
        start = ++k;
    }
    // Draws the group still open at the end; one that holds only empty systems is skipped.
    if (start < count && group > 0)
        RenderBatch(items + start, count - start, group, channels);
}

// ---- Class ----------------------------------------------------------------------------------------

void ParticleSystemRenderer::RegisterClass()
{
    // The base class record has to exist before a class can be registered under it.
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(ParticleSystemRenderer),
                              &ProduceObjectOfClass<ParticleSystemRenderer>, false);
    // Hands runs of this renderer type to RenderMultiple, which is what makes merged drawing
    // possible.
    SetBatchMultiDraw(kRendererParticleSystem, &ParticleSystemRenderer::RenderMultiple);
}

void ParticleSystemRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &OnDidDeleteMeshMessage, Mesh::kClassID);
}

void ParticleSystemRenderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &ParticleSystemRenderer::RegisterClass, &ParticleSystemRenderer::InitializeClass, nullptr, nullptr);
}
