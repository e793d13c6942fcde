/*
 * Keeps a trail's recorded points and turns them into a two-sided ribbon for drawing. TrailPoints
 * holds positions and times in two deques that grow at the front and shrink at the back, so index
 * 0 is the newest point. DrawTrailStrip reserves a vertex chunk, has BuildTrailStrip fill it, then
 * releases and draws it. BuildTrailStrip asks TrailColorAt for the colour at the same head-to-tail
 * fraction that sets the width.
 */
#include "Runtime/Particles/TrailStrip.h"

#include <cmath>

#include "Runtime/GraphicsDevice/DynamicVBO.h"

ColorRGBA32 TrailColorAt(const ColorRGBA32 colors[kTrailColorCount], float t)
{
    // t outside 0..1 (or not a number) takes the nearer end.
    const float clamped = t >= 0.0f ? (t <= 1.0f ? t : 1.0f) : 0.0f;
    // 262143 is 4 x 65536 - 1, so k stays in 0..3 and f is the 8-bit fraction between two
    // neighbours. For t = 0.5, u is 131071, which gives k = 1 and f = 255: almost at the third
    // colour.
    const uint32_t u = static_cast<uint32_t>(clamped * 262143.0f);
    const uint32_t k = u >> 16;
    const int f = static_cast<int>((u >> 8) & 255u);
    const ColorRGBA32& a = colors[k];
    const ColorRGBA32& b = colors[k + 1 < kTrailColorCount ? k + 1 : k];
    auto channel = [f](uint8_t from, uint8_t to) {
        const int delta = static_cast<int>(to) - static_cast<int>(from);
        // Floor division: a falling channel steps down like a rising one steps up.
        const int step = (delta * f) >> 8;
        // From 0 to 255 with f = 255 the result is 254, from 255 to 0 it is 0, so the sum stays
        // within a byte.
        return static_cast<uint8_t>(static_cast<int>(from) + step);
    };
    return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}

size_t BuildTrailStrip(const Vector3f* points, size_t n, const TrailStripSettings& settings, TrailVertex* out, MinMaxAABB& bounds)
{
    if (n < 2)
        return 0;
    const Matrix4x4f& m = settings.worldToCamera;
    Vector3f current = m.MultiplyPoint3(points[0]);
    Vector3f next = m.MultiplyPoint3(points[1]);
    Vector3f direction = current - next;
    const float last = static_cast<float>(n - 1);
    for (size_t i = 0; i < n; ++i)
    {
        // The bounds take the point as passed in, not the camera-space position the vertices get.
        bounds.Encapsulate(points[i]);
        if (i + 1 < n)
        {
            next = m.MultiplyPoint3(points[i + 1]);
            direction = current - next;
        }
        // The last point keeps the direction of the one before it.
        const Vector3f cross = Cross(current, direction);
        Vector3f side(cross.x, cross.y, 0.0f);
        const float length = Magnitude(side);
        // A path running straight along the view line has no sideways direction; a zero side puts
        // both vertices on the point instead of dividing by zero.
        side = length > 0.0f ? side / length : Vector3f(0.0f, 0.0f, 0.0f);
        const float t = static_cast<float>(i) / last;
        // With widths 1 to 0 and five points, the second has t = 0.25, width 0.75 and half width
        // 0.375.
        const float halfWidth = ((1.0f - t) * settings.startWidth + t * settings.endWidth) * 0.5f;
        const ColorRGBA32 color = TrailColorAt(settings.colors, t);
        TrailVertex& a = out[2 * i];
        TrailVertex& b = out[2 * i + 1];
        a.position = current - side * halfWidth;
        a.color = color;
        a.uv = Vector2f(t, 1.0f);
        b.position = current + side * halfWidth;
        b.color = color;
        b.uv = Vector2f(t, 0.0f);
        current = next;
    }
    return 2 * n;
}

bool DrawTrailStrip(DynamicVBO& vbo, const VertexChannelBindings& channels, const Vector3f* points, size_t n,
                    const TrailStripSettings& settings, MinMaxAABB& bounds)
{
    // A trail too long for one chunk is not drawn at all, rather than cut short.
    if (n < 2 || 2 * n > DynamicVBO::kMaxChunkVertices)
        return false;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(kTrailVertexChannels, static_cast<uint32_t>(2 * n), 0, kDrawTriangleStrip, &vertices, &indices) ||
        vertices == nullptr)
        return false;
    const size_t written = BuildTrailStrip(points, n, settings, static_cast<TrailVertex*>(vertices), bounds);
    vbo.ReleaseChunk(static_cast<uint32_t>(written), 0);
    vbo.DrawChunk(channels);
    return true;
}

void TrailPoints::Expire(float now, float lifetime)
{
    // Times are pushed in recording order, so the loop may stop at the first point young enough.
    // With now 10 and lifetime 5, a point from 4 goes and one from 5 stays.
    while (!m_Times.empty() && now > lifetime + m_Times.back())
    {
        m_Times.pop_back();
        m_Points.pop_back();
    }
}

bool TrailPoints::Add(const Vector3f& p, float now, float minDistance)
{
    // Compares squares to avoid a root; the negated test also turns away a distance that is not a
    // number.
    if (!m_Points.empty() && !(SqrMagnitude(p - m_Points.front()) > minDistance * minDistance))
        return false;
    m_Points.push_front(p);
    m_Times.push_front(now);
    return true;
}

void TrailPoints::Clear()
{
    m_Points.clear();
    m_Times.clear();
}
