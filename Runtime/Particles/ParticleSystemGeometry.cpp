/*
 * Turns living particles into vertices for drawing. For quads, BuildParticleRenderParams runs
 * first: it derives the size limit, sheet scales, quad axes and normal terms from the camera, and
 * also outputs the inverse view matrix. GenerateParticleGeometry takes both and picks a generator
 * by render mode, which places four corners per particle in view space and gives them normals
 * turned back by that inverse. GenerateMeshParticleVertices is a separate path that writes one
 * particle's transformed mesh copy as packed bytes. Nothing is kept between calls; callers own all
 * the buffers.
 */
#include "Runtime/Particles/ParticleSystemGeometry.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Particles/ParticleBuffer.h"

namespace
{
Vector3f RotateByMatrix(const Matrix4x4f& m, const Vector3f& v) { return m.MultiplyVector3(v); }

struct SheetCoords
{
    float uL = 0, uR = 1, vB = 0, vT = 1;
};

SheetCoords FrameCoords(unsigned frame, const ParticleRenderParams& p)
{
    SheetCoords c;
    const unsigned tilesX = static_cast<unsigned>(p.tilesX > 0 ? p.tilesX : 1);
    const unsigned col = frame % tilesX;
    const unsigned row = frame / tilesX;
    c.uL = static_cast<float>(col) * p.uScale;
    c.uR = c.uL + p.uScale;
    c.vB = (1.0f - p.vScale) - static_cast<float>(row) * p.vScale;
    c.vT = c.vB + p.vScale;
    return c;
}

// The per-particle values every quad generator shares.
struct QuadCommon
{
    Vector3f P;
    float size;
    float h;
    SheetCoords now;
    SheetCoords next;
    float blend = 0.0f;
};

// VM must lead into the same view space that BuildParticleRenderParams was given, because the size
// limit reads the depth of P and the generators combine P with view-space axes and camera
// velocity.
QuadCommon MakeQuadCommon(const ParticleRenderParams& p, const Matrix4x4f& VM, const ParticleBuffer& ps, const ParticleRenderData& rd,
                          size_t i)
{
    QuadCommon q;
    q.P = VM.MultiplyPoint3(ps.position[i]);
    q.size = rd.sizes[i];
    // Points in front of the camera have negative z here, so the perspective slope, itself
    // negative, gives a limit that grows with distance. With a slope of -0.05, a particle at z =
    // -10 is held to a size of 0.5.
    const float limit = p.maxSizeConstant + p.maxSizeSlope * q.P.z;
    if (limit < q.size)
        q.size = limit;
    q.h = q.size * 0.5f;
    if (p.usesSheet && rd.sheetValues != nullptr)
    {
        const float x = rd.sheetValues[i] * p.numFrames;
        // Negative values saturate to frame 0; values at or above the end select the last frame
        // (a damaged sheet value would otherwise pick rows outside the texture).
        unsigned frame = x > 0.0f ? static_cast<unsigned>(x) : 0u;
        const unsigned lastFrame = p.numFrames >= 1.0f ? static_cast<unsigned>(p.numFrames) - 1u : 0u;
        // The second test also catches NaN, which fails every comparison and so ends on the last
        // frame, with a blend of 0 from the line below.
        if (frame > lastFrame || !(x < p.numFrames))
            frame = lastFrame;
        // The fraction between two frames: x = 2.25 gives frame 2 and blend 0.25. Once the frame
        // has been held to the last one the difference can exceed 1, hence the cap.
        q.blend = x > 0.0f ? x - static_cast<float>(frame) : 0.0f;
        if (q.blend > 1.0f)
            q.blend = 1.0f;
        q.now = FrameCoords(frame, p);
        q.next = FrameCoords(frame + 1u, p);
    }
    else
    {
        // Without a sheet both coordinate sets span the whole texture and blend stays 0.
        q.next = q.now;
    }
    return q;
}

void WriteCorner(ParticleVertex& v, const Vector3f& position, const Vector3f& normal, ColorRGBA32 color, float u, float vv, float u2,
                 float v2, float blend)
{
    v.position = position;
    v.normal = normal;
    v.color = color;
    v.uv = Vector2f(u, vv);
    // The tangent slot carries no tangent for quads: it holds the next frame's coordinates and the
    // blend factor.
    v.tangent[0] = u2;
    v.tangent[1] = v2;
    v.tangent[2] = blend;
    v.tangent[3] = 0.0f;
}

// Corners and directions must come in the order top left, top right, bottom right, bottom left,
// since the texture coordinates are assigned by index.
void WriteQuad(ParticleVertex* out, const QuadCommon& q, const Vector3f corners[4], const Vector3f directions[4],
               const ParticleRenderParams& p, const Matrix4x4f& invView, ColorRGBA32 color)
{
    const float us[4] = {q.now.uL, q.now.uR, q.now.uR, q.now.uL};
    const float vs[4] = {q.now.vT, q.now.vT, q.now.vB, q.now.vB};
    const float us2[4] = {q.next.uL, q.next.uR, q.next.uR, q.next.uL};
    const float vs2[4] = {q.next.vT, q.next.vT, q.next.vB, q.next.vB};
    for (int k = 0; k < 4; ++k)
    {
        // normalOffset is the part shared by the whole draw; the direction part differs per corner
        // and bends the normals outwards.
        const Vector3f normal = p.normalOffset + RotateByMatrix(invView, directions[k]) * p.normalCos;
        WriteCorner(out[k], corners[k], normal, color, us[k], vs[k], us2[k], vs2[k], q.blend);
    }
}

void GenerateBillboards(const ParticleRenderParams& p, const Matrix4x4f& VM, const Matrix4x4f& invView, const ParticleBuffer& ps,
                        const ParticleRenderData& rd, ParticleVertex* out, size_t first, size_t count)
{
    for (size_t i = first; i < first + count; ++i, out += 4)
    {
        const QuadCommon q = MakeQuadCommon(p, VM, ps, rd, i);
        const float c = std::cos(ps.rotation[i]);
        const float s = std::sin(ps.rotation[i]);
        // The corners of a square turned by the rotation, each of length √2. At angle 0 they are
        // (-1, 1), (1, 1), (1, -1) and (-1, -1), so scaling by h gives sides equal to the size; a
        // positive angle turns them clockwise with x right and y up.
        const Vector3f d[4] = {Vector3f(s - c, s + c, 0.0f), Vector3f(s + c, c - s, 0.0f), Vector3f(c - s, -s - c, 0.0f),
                               Vector3f(-s - c, s - c, 0.0f)};
        const Vector3f corners[4] = {q.P + d[0] * q.h, q.P + d[1] * q.h, q.P + d[2] * q.h, q.P + d[3] * q.h};
        WriteQuad(out, q, corners, d, p, invView, rd.colors[i]);
    }
}

// Draws each particle as a streak from its position back against its motion relative to the
// camera; the particle's rotation is not used.
void GenerateStretchedBillboards(const ParticleRenderParams& p, const ParticleRendererScales& scales, const Matrix4x4f& VM,
                                 const Matrix4x4f& invView, const ParticleBuffer& ps, const ParticleRenderData& rd, ParticleVertex* out,
                                 size_t first, size_t count)
{
    for (size_t i = first; i < first + count; ++i, out += 4)
    {
        const QuadCommon q = MakeQuadCommon(p, VM, ps, rd, i);
        const Vector3f v = VM.MultiplyVector3(ps.velocity[i] + ps.animatedVelocity[i]) - p.cameraVelocity * scales.cameraVelocityScale;
        Vector3f T = q.P;
        Vector3f side(1.0f, 0.0f, 0.0f);
        const float sq = SqrMagnitude(v);
        // Below this speed there is no usable direction: T stays at P, so the quad has no area.
        // The test also keeps the division by the speed away from zero.
        if (sq > 1e-5f)
        {
            // The streak's length is speed * velocityScale + size * lengthScale. Speed 4, scales
            // 0.5 and 2 and size 1 give 4 * (0.5 + 2 / 4) = 4. The size here is the one before the
            // screen limit; only the width uses the limited one.
            const Vector3f S = v * (scales.velocityScale + scales.lengthScale * rd.sizes[i] / std::sqrt(sq));
            T = q.P - S;
            // The x and y of the cross product of the tail and head positions, seen from the
            // camera at the origin. It is perpendicular to the streak on screen, so the width
            // faces the viewer. A streak pointing straight at the camera gives zero, and the quad
            // collapses.
            Vector3f s2(q.P.z * T.y - q.P.y * T.z, q.P.x * T.z - q.P.z * T.x, 0.0f);
            const float len = std::sqrt(s2.x * s2.x + s2.y * s2.y);
            side = len > 0.0f ? s2 / len : Vector3f(0.0f, 0.0f, 0.0f);
        }
        const Vector3f corners[4] = {q.P + side * q.h, T + side * q.h, T - side * q.h, q.P - side * q.h};
        const Vector3f d[4] = {side, side, -side, -side};
        WriteQuad(out, q, corners, d, p, invView, rd.colors[i]);
    }
}

void GenerateSpanBillboards(const ParticleRenderParams& p, const Matrix4x4f& VM, const Matrix4x4f& invView, const ParticleBuffer& ps,
                            const ParticleRenderData& rd, ParticleVertex* out, size_t first, size_t count)
{
    for (size_t i = first; i < first + count; ++i, out += 4)
    {
        const QuadCommon q = MakeQuadCommon(p, VM, ps, rd, i);
        // The eighth of a turn makes A and B point at corners instead of edge middles. For
        // perpendicular unit spans both have length 1, so the corners lie h from the centre and
        // the size measures the diagonal, unlike in GenerateBillboards.
        const float a = ps.rotation[i] + 0.785398f;
        const float c = std::cos(a);
        const float s = std::sin(a);
        const Vector3f A = p.xSpan * c + p.ySpan * s;
        const Vector3f B = p.ySpan * c - p.xSpan * s;
        const Vector3f corners[4] = {q.P + A * q.h, q.P + B * q.h, q.P - A * q.h, q.P - B * q.h};
        const Vector3f d[4] = {A, B, -A, -B};
        WriteQuad(out, q, corners, d, p, invView, rd.colors[i]);
    }
}
} // namespace

void BuildParticleRenderParams(ParticleRenderParams& p, const Matrix4x4f& viewMatrix, const ParticleCameraInfo& camera,
                               float maxParticleSize, float normalDirection, int renderMode, int tilesX, int tilesY, bool usesSheet,
                               Matrix4x4f& invView)
{
    p.viewMatrix = viewMatrix;
    const float w = camera.farPlaneWorldWidth;
    if (camera.orthographic)
    {
        p.maxSizeSlope = 0.0f;
        p.maxSizeConstant = maxParticleSize * w;
    }
    else
    {
        // At the far plane, z = -farClip, the limit equals maxParticleSize * w, and it shrinks in
        // proportion towards the camera. Without a positive far clip the limit is 0 everywhere.
        p.maxSizeSlope = camera.farClip > 0.0f ? -(maxParticleSize * w) / camera.farClip : 0.0f;
        p.maxSizeConstant = 0.0f;
    }
    p.cameraVelocity = viewMatrix.MultiplyVector3(camera.velocity);
    // At least one tile each way, which keeps the scales below from dividing by zero.
    p.tilesX = tilesX > 0 ? tilesX : 1;
    p.tilesY = tilesY > 0 ? tilesY : 1;
    p.numFrames = static_cast<float>(p.tilesX) * static_cast<float>(p.tilesY);
    p.uScale = 1.0f / static_cast<float>(p.tilesX);
    p.vScale = 1.0f / static_cast<float>(p.tilesY);
    // The horizontal mode's axes, lying in the world's ground plane; the vertical mode replaces
    // both.
    Vector3f X(-1.0f, 0.0f, 0.0f), Y(0.0f, 0.0f, 1.0f);
    if (renderMode == kParticleRenderVertical)
    {
        Y = Vector3f(0.0f, 1.0f, 0.0f);
        const float* m = viewMatrix.GetPtr();
        // The third column of the rotation part (row r, column 2 at index 8 + r).
        const Vector3f f(m[8], m[9], m[10]);
        const Vector3f cross = Cross(Y, f);
        const float len = Magnitude(cross);
        // When f is parallel to the up axis there is no sideways direction, and the zero span
        // leaves the quads without area.
        X = len > 1e-5f ? cross / len : Vector3f(0.0f, 0.0f, 0.0f);
    }
    p.xSpan = viewMatrix.MultiplyVector3(X);
    p.ySpan = viewMatrix.MultiplyVector3(Y);
    p.usesSheet = usesSheet;
    if (!InvertMatrix4x4Affine(viewMatrix, invView))
        invView = Matrix4x4f::identity();
    // normalDirection 0 points the normals outwards along the corner directions, 1 points them
    // along the quad's facing axis n, and values between blend by angle.
    const float theta = normalDirection * 90.0f * 0.0174533f;
    Vector3f n(0.0f, 0.0f, 1.0f);
    if (renderMode == kParticleRenderHorizontal || renderMode == kParticleRenderVertical)
    {
        const Vector3f cross = Cross(p.xSpan, p.ySpan);
        const float len = Magnitude(cross);
        n = len > 1e-5f ? cross / len : Vector3f(0.0f, 0.0f, 0.0f);
    }
    p.normalOffset = invView.MultiplyVector3(n * std::sin(theta));
    // Billboard directions have length √2, so the factor brings them to unit length; the other
    // modes' directions already have it.
    p.normalCos = (renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f) * std::cos(theta);
}

// The particles [first, first + count) go to the start of destination, not to an offset of first,
// which needs room for 4 * count vertices. A range of 5 from particle 10 fills vertices 0 to 19.
// An unknown mode writes nothing.
void GenerateParticleGeometry(const ParticleRenderParams& params, const ParticleRendererScales& scales, const Matrix4x4f& VM,
                              const Matrix4x4f& invView, const ParticleBuffer& particles, const ParticleRenderData& renderData,
                              ParticleVertex* destination, size_t first, size_t count, int renderMode)
{
    switch (renderMode)
    {
    case kParticleRenderBillboard:
        GenerateBillboards(params, VM, invView, particles, renderData, destination, first, count);
        break;
    case kParticleRenderStretched:
        GenerateStretchedBillboards(params, scales, VM, invView, particles, renderData, destination, first, count);
        break;
    case kParticleRenderHorizontal:
    case kParticleRenderVertical:
        GenerateSpanBillboards(params, VM, invView, particles, renderData, destination, first, count);
        break;
    default:
        break;
    }
}

// These sizes must match what GenerateMeshParticleVertices writes: position 12, colour 4 and uv 8
// make 24, a normal adds 12 and a tangent 16. A mask outside the three has size 0, which marks it
// as invalid.
uint32_t MeshParticleVertexSize(uint32_t mask)
{
    switch (mask)
    {
    case kMeshParticleMaskPlain: return 24;
    case kMeshParticleMaskNormal: return 36;
    case kMeshParticleMaskNormalTangent: return 52;
    default: return 0;
    }
}

// Returns the position after the last byte written, so that calls for successive particles can be
// chained, or null for an invalid mask before anything is written. S moves positions; R turns
// normals and tangents.
uint8_t* GenerateMeshParticleVertices(const MeshParticleSource& mesh, ColorRGBA32 particleColor, const Matrix4x4f& S, const Matrix4x4f& R,
                                      uint32_t mask, uint8_t* write)
{
    if (MeshParticleVertexSize(mask) == 0)
    {
        ORVEL_ERROR("Invalid normalTangentMask");
        return nullptr;
    }
    const bool normals = (mask & kMeshParticleMaskNormal) != 0;
    const bool tangents = (mask & 0x20u) != 0;
    for (uint32_t j = 0; j < mesh.vertexCount; ++j)
    {
        const Vector3f position = S.MultiplyPoint3(mesh.positions[j]);
        std::memcpy(write, &position, 12);
        write += 12;
        if (normals)
        {
            // Streams the mesh lacks are still written, with defaults, because the vertex layout
            // depends on the mask alone.
            const Vector3f n = R.MultiplyVector3(mesh.normals != nullptr ? mesh.normals[j] : Vector3f(0.0f, 0.0f, 0.0f));
            std::memcpy(write, &n, 12);
            write += 12;
        }
        const ColorRGBA32 color = MultiplyParticleColor(mesh.colors != nullptr ? mesh.colors[j] : ColorRGBA32(255, 255, 255, 255), particleColor);
        std::memcpy(write, &color, 4);
        write += 4;
        const Vector2f uv = mesh.uvs != nullptr ? mesh.uvs[j] : Vector2f(0.0f, 0.0f);
        std::memcpy(write, &uv, 8);
        write += 8;
        if (tangents)
        {
            float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (mesh.tangents != nullptr)
            {
                const Vector3f tv = R.MultiplyVector3(Vector3f(mesh.tangents[4 * j], mesh.tangents[4 * j + 1], mesh.tangents[4 * j + 2]));
                t[0] = tv.x;
                t[1] = tv.y;
                t[2] = tv.z;
                // The fourth component is a sign rather than part of the direction, so it is
                // copied without rotation.
                t[3] = mesh.tangents[4 * j + 3];
            }
            std::memcpy(write, t, 16);
            write += 16;
        }
    }
    return write;
}
