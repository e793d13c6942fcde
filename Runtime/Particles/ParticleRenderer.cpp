/*
 * Builds camera-space quads from the emitter's particles and draws them as one chunk of dynamic
 * vertices. UpdateInScene ties visibility to the particle count and marks the scene node dirty,
 * UpdateTransformInfo works out the boxes, and Render reserves the vertices, lets WriteQuads fill
 * them and draws with an identity view matrix. The sheet frames are derived from the tile counts,
 * so they have to be rebuilt whenever those change. The depth keys and the sort's scratch arrays
 * are shared by all renderers.
 */
#include "Runtime/Particles/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

static_assert(ParticleRenderer::kClassID == kParticleRendererClassID);

namespace
{
// Half the diagonal of a unit square, the square root of 2 divided by 2. Times a quad's size it is
// the distance from centre to corner, which holds for any rotation.
constexpr float kHalfDiagonal = 0.70710677f;

// The depth keys of the sorted layout: one buffer for every renderer, grown to the largest count
// seen and freed at exit.
std::vector<float>& DepthKeys()
{
    static std::vector<float> s_Keys;
    return s_Keys;
}

// Groups three renderer fields under one nested record. The members are references, so reading
// through the record writes straight into the renderer, and the record must not outlive it.
struct UVAnimationRecord
{
    int32_t& xTile;
    int32_t& yTile;
    float& cycles;

    static const char* GetTypeString() { return "UVAnimation"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile", 0x800);
        transfer.Transfer(yTile, "y Tile", 0x800);
        transfer.Transfer(cycles, "cycles", 0x800);
    }
};

// The size limit: perspective grows with the distance, orthographic is one width everywhere.
struct SizeLimit
{
    float width = 0.0f;
    float farClip = 1.0f;
    bool orthographic = false;
    // View-space z is negative in front of the camera, so -viewZ is the distance. With width 50
    // and farClip 1000, a particle at z -100 may be 5 units wide.
    float At(float viewZ) const { return orthographic ? width : -width * viewZ / farClip; }
};

// Moves a point within the view plane and leaves its depth alone, so quads built this way face the
// camera plane.
inline Vector3f XY(const Vector3f& v, float x, float y) { return Vector3f(v.x + x, v.y + y, v.z); }

inline void WriteVertex(LegacyParticleVertex& out, const Vector3f& position, const ColorRGBA32& color, float u, float v)
{
    out.position = position;
    out.normal = Vector3f(0.0f, 0.0f, 1.0f);
    out.color = color;
    out.uv = Vector2f(u, v);
}
} // namespace

ParticleRenderer::ParticleRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererParticle) {}

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_CameraVelocityScale = 0.0f;
    m_StretchParticles = kBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_XTile = m_YTile = 1;
    m_Cycles = 1.0f;
    // With one tile this empties m_UVFrames, which WriteQuads takes as the whole texture.
    BuildUVFrames();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison also catches NaN, for which a plain "less than zero" test would be
    // false.
    if (!(m_MaxParticleSize >= 0.0f))
        m_MaxParticleSize = 0.0f;
    m_XTile = std::max(m_XTile, 1);
    m_YTile = std::max(m_YTile, 1);
    if (!(m_Cycles >= 0.0f))
        m_Cycles = 0.0f;
    // The two differ only when the stored value is outside the known layouts. That value is left
    // unchanged; only the drawing falls back.
    if (GetLayout() != m_StretchParticles)
        ORVEL_WARNING("ParticleRenderer \"%s\": unknown stretch mode %d; its particles are drawn as billboards", GetName(),
                      m_StretchParticles);
}

void ParticleRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The frames are not part of the stored form, so they are made again from the loaded tile
    // counts.
    BuildUVFrames();
}

void ParticleRenderer::SetUVAnimation(int xTile, int yTile, float cycles)
{
    m_XTile = xTile;
    m_YTile = yTile;
    m_Cycles = cycles;
    // The arguments are stored unchecked, so they are corrected here before the frames are built
    // from them.
    CheckConsistency();
    BuildUVFrames();
}

void ParticleRenderer::BuildUVFrames()
{
    // Clamped here too, and written back, because this function is public and can be called
    // without CheckConsistency. The divisions below rely on both being at least 1.
    const int columns = m_XTile = std::max(1, m_XTile);
    const int rows = m_YTile = std::max(1, m_YTile);
    // Taken in 64 bits, since the product of two large tile counts would overflow an int.
    const int64_t count = static_cast<int64_t>(columns) * rows;
    m_UVFrames.clear();
    // A single frame is no animation; a sheet beyond a frame per texel of a 4096 texture is refused
    // (a damaged file's tile counts must not take the memory).
    if (count <= 1 || count > 4096 * 4096)
        return;
    m_UVFrames.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
    {
        const int c = static_cast<int>(i % columns);
        const int r = static_cast<int>(i / columns);
        // v is the frame's lower edge and row 0 lies at the top of the texture. On a 4 x 2 sheet,
        // frame 5 is column 1, row 1: u 0.25, v 1 - 0.5 - 0.5 = 0, width 0.25, height 0.5.
        m_UVFrames[static_cast<size_t>(i)] = UVFrame {static_cast<float>(c) / columns,
                                                      1.0f - 1.0f / rows - static_cast<float>(r) / rows, 1.0f / columns, 1.0f / rows};
    }
}

ParticleEmitter* ParticleRenderer::GetEmitter() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleEmitter*>(gameObject->GetComponentDerivedFrom(kParticleEmitterClassID)) : nullptr;
}

void ParticleRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    m_TransformInfo.worldMatrix = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity();
    m_TransformInfo.transformType = 0;
    m_TransformInfo.invScale = 1.0f;
    // The matrix above is refreshed on every call, the boxes only while they are marked dirty.
    if (!m_BoundsDirty)
        return;
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr)
    {
        m_TransformInfo.localAABB = m_TransformInfo.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    const LegacyParticleInfo& info = emitter->GetInfo();
    Vector3f lo = info.boundsMin, hi = info.boundsMax;
    // Inverted or NaN bounds hold no usable box. It shrinks to the emitter's own place in the
    // particles' space: the transform's position for world-space particles, the origin for local
    // ones.
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
        lo = hi = info.worldSpace && transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // In this layout a quad reaches from the particle back to a tail point, so the box has to take
    // in the tails as well.
    if (GetLayout() == kStretchedInSpace)
    {
        for (const LegacyParticle& p : emitter->GetParticles())
        {
            const float speed2 = SqrMagnitude(p.velocity);
            // Below a speed of about 0.003 there is no usable direction, and the division by speed
            // would blow up. WriteQuads has the same threshold and gives such particles no tail.
            if (!(speed2 > 1e-5f))
                continue;
            // The tail's length is speed * velocity scale + length scale * size. With speed 4,
            // size 0.5 and scales 0.1 and 2, the factor is 0.1 + 0.25 = 0.35 and the tail is 1.4
            // long.
            const Vector3f tail = p.position - p.velocity * (m_VelocityScale + m_LengthScale * p.size / std::sqrt(speed2));
            lo = Vector3f(std::min(lo.x, tail.x), std::min(lo.y, tail.y), std::min(lo.z, tail.z));
            hi = Vector3f(std::max(hi.x, tail.x), std::max(hi.y, tail.y), std::max(hi.z, tail.z));
        }
    }
    const float pad = info.animatedSizeLimit * kHalfDiagonal;
    const AABB box((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(pad, pad, pad));
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The box was built in the particles' own space, so it is used directly for that space and
    // converted for the other.
    if (info.worldSpace)
    {
        m_TransformInfo.worldAABB = box;
        InverseTransformAABBByPositionRotation(box, position, rotation, m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = box;
        TransformAABBByPositionRotation(box, position, rotation, m_TransformInfo.worldAABB);
    }
}

void ParticleRenderer::UpdateInScene()
{
    if (ParticleEmitter* emitter = GetEmitter())
    {
        const bool any = emitter->GetParticleCount() > 0;
        if (GetVisible() != any)
            SetVisible(any);
        // Particles move even when the transform stands still, so the node is marked on each
        // update while there are any.
        if (any)
            MarkSceneNodeDirty();
    }
    else
    {
        // Without an emitter there are no particles to follow, so the pending request is dropped.
        SetPendingSceneUpdate(false);
    }
    Super::UpdateInScene();
}

// Every exchange is made in both arrays, so keys[i] belongs to particles[i] throughout. With
// view-space z as the key, smallest first means farthest first.
void ParticleRenderer::SortByDepth(LegacyParticle* particles, float* keys, size_t count)
{
    if (count < 2)
        return;
    // The gnome sort is cheap on the nearly sorted order the previous frame leaves. Far from
    // sorted it would take quadratic time: past a budget of swaps the rest is done by a stable sort
    // of the indices, which gives the same order (both only ever move a key past a larger one).
    size_t budget = 8 * count + 64;
    size_t i = 0;
    // Everything up to i is already in order. A swap steps back to compare the moved key with its
    // new neighbour; otherwise the walk goes forward. Keys -5, -9, -2 take one swap and two steps
    // forward.
    while (i + 1 < count)
    {
        if (keys[i + 1] < keys[i])
        {
            // Stopping here is harmless to the data: only whole swaps have been made, so the
            // arrays are still a permutation of the input. For 100 particles the budget is 864
            // swaps.
            if (budget-- == 0)
                break;
            std::swap(keys[i], keys[i + 1]);
            std::swap(particles[i], particles[i + 1]);
            if (i > 0)
                --i;
        }
        else
            ++i;
    }
    // The walk reaches the last element only when it has finished; a spent budget leaves i short
    // of it.
    if (i + 1 >= count)
        return;
    // Static so that later calls reuse the memory, which binds this function to one thread.
    static std::vector<uint32_t> s_Order;
    static std::vector<LegacyParticle> s_Particles;
    static std::vector<float> s_Keys;
    s_Order.resize(count);
    for (size_t k = 0; k < count; ++k)
        s_Order[k] = static_cast<uint32_t>(k);
    // NaN keys count as the nearest, so that the order stays a strict weak one.
    std::stable_sort(s_Order.begin(), s_Order.end(), [keys](uint32_t a, uint32_t b) {
        return keys[a] < keys[b] || (!std::isnan(keys[a]) && std::isnan(keys[b]));
    });
    // The reordering reads from copies, because writing in place would overwrite elements that are
    // still to be read.
    s_Particles.assign(particles, particles + count);
    s_Keys.assign(keys, keys + count);
    for (size_t k = 0; k < count; ++k)
    {
        particles[k] = s_Particles[s_Order[k]];
        keys[k] = s_Keys[s_Order[k]];
    }
}

// Each particle becomes four consecutive vertices, so out needs room for four times the particle
// count. The preparation above the loop settles the values shared by all particles: axes, matrix,
// camera velocity, size limit, order and frames per life.
size_t ParticleRenderer::WriteQuads(ParticleEmitter& emitter, const Matrix4x4f& viewMatrix, LegacyParticleVertex* out)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // Taken for modification because the sorted layout reorders the emitter's own array; that kept
    // order makes the next frame's sort cheap.
    std::vector<LegacyParticle>& particles = emitter.GetParticlesForUpdate();
    if (camera == nullptr || particles.empty())
        return 0;
    const LegacyParticleInfo& info = emitter.GetInfo();
    const int layout = GetLayout();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;

    // The flat layouts' axes in the particles' space.
    Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    if (layout == kVertical)
    {
        Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->GetTransformPtr() : nullptr;
        const Vector3f f = cameraTransform != nullptr ? cameraTransform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, 1.0f);
        // The camera's forward direction turned a quarter about the vertical, its height dropped:
        // forward (0, 0, 1) gives right (1, 0, 0).
        const Vector3f r(f.z, 0.0f, -f.x);
        const float length = Magnitude(r);
        // A camera looking straight up or down leaves no horizontal direction. The zero axis then
        // makes the quads collapse to no width instead of dividing by zero.
        right = length > 1e-5f ? r / length : Vector3f(0.0f, 0.0f, 0.0f);
        up = Vector3f(0.0f, 1.0f, 0.0f);
    }
    Matrix4x4f M = viewMatrix;
    Vector3f cameraVelocity = camera->GetVelocity();
    if (!info.worldSpace && transform != nullptr)
    {
        // Local particles go through the emitter's transform before the view. The camera velocity
        // is turned into the same space, because it is subtracted from particle velocities below.
        M = viewMatrix * transform->GetLocalToWorldMatrixNoScale();
        cameraVelocity = transform->InverseTransformDirection(cameraVelocity);
    }
    SizeLimit limit;
    limit.width = camera->GetFarPlaneWorldWidth() * m_MaxParticleSize;
    limit.orthographic = camera->GetOrthographic();
    // SizeLimit::At divides by this, so a far distance of zero is replaced.
    limit.farClip = camera->GetFar() != 0.0f ? camera->GetFar() : 1.0f;

    const size_t count = particles.size();
    if (layout == kSortedBillboard && count > 1)
    {
        std::vector<float>& keys = DepthKeys();
        // The shared buffer only grows here, so it can be longer than count; the sort is given
        // count explicitly.
        if (keys.size() < count)
            keys.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f& p = particles[i].position;
            // The view-space z without its translation M[14]. That term is the same for every
            // particle and cannot change the order.
            keys[i] = M[2] * p.x + M[6] * p.y + M[10] * p.z;
        }
        SortByDepth(particles.data(), keys.data(), count);
    }

    const int frameCount = static_cast<int>(m_UVFrames.size());
    // Whole frames shown over one life: 8 frames at 1.5 cycles give 12.
    const double framesPerLife = std::floor(static_cast<double>(static_cast<float>(frameCount) * m_Cycles));
    LegacyParticleVertex* v = out;
    for (size_t i = 0; i < count; ++i, v += 4)
    {
        const LegacyParticle& p = particles[i];
        const float s = p.size;
        // Corners in camera space, going round the quad. For an unrotated billboard they are top
        // left, top right, bottom right and bottom left, and the texture coordinates below follow
        // that order.
        Vector3f a, b, c, d;
        switch (layout)
        {
            case kStretchedOnScreen:
            case kStretchedInSpace:
            {
                const Vector3f vel = p.velocity - cameraVelocity * m_CameraVelocityScale;
                const float speed2 = SqrMagnitude(vel);
                // With hardly any motion relative to the camera term, k is 0, head and tail
                // coincide and the quad has no area.
                const float k = speed2 > 1e-5f ? m_VelocityScale + m_LengthScale * s / std::sqrt(speed2) : 0.0f;
                const Vector3f tailPoint = layout == kStretchedOnScreen ? p.position + vel * k : p.position - vel * k;
                const Vector3f head = M.MultiplyPoint3(p.position);
                const Vector3f tail = M.MultiplyPoint3(tailPoint);
                // The limit at the tail's depth serves both ends, so the quad has the same width
                // along its length.
                const float h = std::min(s, limit.At(tail.z)) * 0.5f;
                float ox = 0.0f, oy = 0.0f;
                if (layout == kStretchedOnScreen)
                {
                    float dx = tail.x - head.x, dy = tail.y - head.y;
                    // Motion along the line of sight shows no direction on the screen; the x axis
                    // stands in so that the division below is defined.
                    if (dx * dx + dy * dy < 1e-5f)
                        dx = 1.0f, dy = 0.0f;
                    const float length = std::sqrt(dx * dx + dy * dy);
                    // The motion turned a quarter on the screen and scaled to half the width:
                    // motion (3, 4) with h 1 gives the offset (-0.8, 0.6).
                    ox = h * -dy / length;
                    oy = h * dx / length;
                }
                else
                {
                    // The camera sits at the origin, so this vector is perpendicular to both the
                    // motion and the line of sight, which turns the quad's width toward the
                    // viewer. Its x and y vanish when the particle moves straight along that line,
                    // and the offsets then stay zero.
                    const Vector3f e = Cross(head - tail, head);
                    const float length = std::sqrt(e.x * e.x + e.y * e.y);
                    if (length > 0.0f)
                    {
                        ox = -h * e.x / length;
                        oy = -h * e.y / length;
                    }
                }
                // Texture u runs from the head (0) to the tail (1), and v runs across the width.
                a = XY(head, ox, oy);
                b = XY(tail, ox, oy);
                c = XY(tail, -ox, -oy);
                d = XY(head, -ox, -oy);
                break;
            }
            case kHorizontal:
            case kVertical:
            {
                const Vector3f centre = M.MultiplyPoint3(p.position);
                // A flat quad can lean away from the camera, so the limit is taken at the farthest
                // depth a corner may reach. At centre z -10 and size 2 that is about -11.41.
                const float h = std::min(s, limit.At(centre.z - kHalfDiagonal * s)) * 0.5f;
                Vector3f rh = right * h, uh = up * h;
                if (p.rotation != 0.0f)
                {
                    // The corner offsets (a, b) in units of right and up turn by the rotation.
                    const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
                    // Both new axes are computed from the old pair before either is replaced.
                    const Vector3f r2 = rh * cs + uh * sn;
                    const Vector3f u2 = uh * cs - rh * sn;
                    rh = r2;
                    uh = u2;
                }
                // The corners are formed in the particles' space and transformed one by one, so
                // perspective and tilt show, unlike billboards, which are offset after the
                // transform.
                a = M.MultiplyPoint3(p.position - rh + uh);
                b = M.MultiplyPoint3(p.position + rh + uh);
                c = M.MultiplyPoint3(p.position + rh - uh);
                d = M.MultiplyPoint3(p.position - rh - uh);
                break;
            }
            default: // billboards (sorted or not)
            {
                const Vector3f centre = M.MultiplyPoint3(p.position);
                const float h = std::min(s, limit.At(centre.z)) * 0.5f;
                if (p.rotation == 0.0f)
                {
                    a = XY(centre, -h, h);
                    b = XY(centre, h, h);
                    c = XY(centre, h, -h);
                    d = XY(centre, -h, -h);
                }
                else
                {
                    const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
                    // A positive rotation turns clockwise on the screen: a quarter turn takes the
                    // corner (-h, h) to (h, h).
                    auto turned = [&](float x, float y) { return XY(centre, x * cs + y * sn, -x * sn + y * cs); };
                    a = turned(-h, h);
                    b = turned(h, h);
                    c = turned(h, -h);
                    d = turned(-h, -h);
                }
                break;
            }
        }
        if (frameCount == 0)
        {
            WriteVertex(v[0], a, p.color, 0.0f, 1.0f);
            WriteVertex(v[1], b, p.color, 1.0f, 1.0f);
            WriteVertex(v[2], c, p.color, 1.0f, 0.0f);
            WriteVertex(v[3], d, p.color, 0.0f, 0.0f);
            continue;
        }
        // The fraction of life remaining, 1 at birth and 0 at the end.
        float t = p.energy / p.startEnergy;
        t = t > 1.0f ? 1.0f : (t >= 0.0f ? t : 0.0f); // NaN (0 / 0) counts as the end of life
        // With 12 frames per life and a quarter of it left, this is frame 9, which on a sheet of 8
        // wraps to frame 1. At t = 0 it is 12, which wraps to 4.
        const double frame = std::floor(framesPerLife * (1.0 - t));
        // Whole frames below 2^53 take the integer remainder; beyond (huge cycles) fmod does.
        const size_t index = frame < 9007199254740992.0 ? static_cast<size_t>(static_cast<uint64_t>(frame) % static_cast<uint64_t>(frameCount))
                                                        : static_cast<size_t>(std::fmod(frame, static_cast<double>(frameCount)));
        const UVFrame& r = m_UVFrames[std::min(index, m_UVFrames.size() - 1)];
        WriteVertex(v[0], a, p.color, r.u, r.v + r.height);
        WriteVertex(v[1], b, p.color, r.u + r.width, r.v + r.height);
        WriteVertex(v[2], c, p.color, r.u + r.width, r.v);
        WriteVertex(v[3], d, p.color, r.u, r.v);
    }
    return count * 4;
}

void ParticleRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
        return;
    // Checked before a chunk is taken, since WriteQuads would write nothing without a camera.
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || manager->GetCurrentCamera() == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f view;
    // Copied, because the device's view matrix is replaced below and has to be put back
    // afterwards.
    std::memcpy(view.GetPtr(), device.GetViewMatrix(), sizeof(float) * 16);
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t wanted = static_cast<uint32_t>(emitter->GetParticleCount()) * 4u;
    if (!vbo.GetChunk(kVertexChannels, wanted, 0, kDrawQuads, &vertices, &indices))
        return;
    const size_t written = WriteQuads(*emitter, view, static_cast<LegacyParticleVertex*>(vertices));
    // The chunk is released with the number of vertices really written, and before it is drawn.
    vbo.ReleaseChunk(static_cast<uint32_t>(written), 0);
    const Matrix4x4f identity = Matrix4x4f::identity();
    // The vertices are already in camera space; the real view matrix would transform them a second
    // time.
    device.SetViewMatrix(identity.GetPtr());
    if (const MaterialPropertyBlockView* block = GetCustomProperties())
        device.SetMaterialProperties(*block);
    vbo.DrawChunk(channels);
    ++m_Draws;
    // Later draws expect the camera's view, so it is restored once the chunk has been drawn.
    device.SetViewMatrix(view.GetPtr());
}

template <class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", 0x800);
    transfer.Transfer(m_LengthScale, "m_LengthScale", 0x800);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    UVAnimationRecord uv {m_XTile, m_YTile, m_Cycles};
    transfer.Transfer(uv, "UV Animation");
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

void ParticleRenderer::RegisterClass()
{
    // The base class must have its record first, because the registration below names it as the
    // parent.
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(ParticleRenderer), &ProduceObjectOfClass<ParticleRenderer>, false);
}

void ParticleRenderer::CleanupClass()
{
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<float>().swap(DepthKeys());
}

void ParticleRenderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &ParticleRenderer::RegisterClass, nullptr, nullptr, &ParticleRenderer::CleanupClass);
}
