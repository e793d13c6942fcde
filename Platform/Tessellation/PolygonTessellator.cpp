#include "Platform/Tessellation/PolygonTessellator.h"

#include <GL/glu.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
// One run of the GLU tessellator: every vertex it may name (contour vertices and the ones its
// combine step makes) is an index into positions, passed to GLU as the vertex's data pointer.
struct TessellationRun
{
    std::vector<double> positions; // x, y per vertex index
    std::vector<int> elements;
    int corner = 0; // corners of the current triangle seen
    bool failed = false;
};

void* IndexToData(size_t index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(index + 1)); }
size_t DataToIndex(void* data) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(data)) - 1; }

void GLAPIENTRY OnBegin(GLenum, void* run) { static_cast<TessellationRun*>(run)->corner = 0; }
// Set so that GLU gives separate triangles only, never fans or strips.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnVertex(void* vertex, void* run)
{
    static_cast<TessellationRun*>(run)->elements.push_back(static_cast<int>(DataToIndex(vertex)));
}
void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    TessellationRun& run = *static_cast<TessellationRun*>(data);
    const size_t index = run.positions.size() / 2;
    run.positions.push_back(coords[0]);
    run.positions.push_back(coords[1]);
    *out = IndexToData(index);
}
void GLAPIENTRY OnError(GLenum, void* run) { static_cast<TessellationRun*>(run)->failed = true; }

struct TessDeleter
{
    void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};
} // namespace

void PolygonTessellator::AddContour(const float* vertices, size_t strideBytes, int count)
{
    if (vertices == nullptr || count < 3 || strideBytes < 2 * sizeof(float))
        return;
    std::vector<double> contour;
    contour.reserve(static_cast<size_t>(count) * 3);
    const uint8_t* at = reinterpret_cast<const uint8_t*>(vertices);
    for (int i = 0; i < count; ++i, at += strideBytes)
    {
        float xy[2];
        std::memcpy(xy, at, sizeof(xy));
        contour.insert(contour.end(), {static_cast<double>(xy[0]), static_cast<double>(xy[1]), 0.0});
    }
    m_Contours.push_back(std::move(contour));
}

bool PolygonTessellator::Tessellate()
{
    m_Elements.clear();
    m_Vertices.clear();
    std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
    if (tess == nullptr)
        return false;
    TessellationRun run;
    for (const std::vector<double>& contour : m_Contours)
        for (size_t i = 0; i < contour.size(); i += 3)
        {
            run.positions.push_back(contour[i]);
            run.positions.push_back(contour[i + 1]);
        }
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess.get(), 0.0, 0.0, 1.0);
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));

    // GLU reads the coordinates through the pointers given until the polygon ends.
    std::vector<std::vector<double>> coordinates = m_Contours;
    gluTessBeginPolygon(tess.get(), &run);
    size_t index = 0;
    for (std::vector<double>& contour : coordinates)
    {
        gluTessBeginContour(tess.get());
        for (size_t i = 0; i < contour.size(); i += 3)
            gluTessVertex(tess.get(), &contour[i], IndexToData(index++));
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
    if (run.failed || run.elements.size() % 3 != 0)
        return false;

    // Only the vertices that triangles use, renumbered in order of first use.
    std::vector<int> remap(run.positions.size() / 2, -1);
    m_Elements.reserve(run.elements.size());
    for (int element : run.elements)
    {
        int& to = remap[static_cast<size_t>(element)];
        if (to < 0)
        {
            to = static_cast<int>(m_Vertices.size() / 2);
            m_Vertices.push_back(static_cast<float>(run.positions[static_cast<size_t>(element) * 2]));
            m_Vertices.push_back(static_cast<float>(run.positions[static_cast<size_t>(element) * 2 + 1]));
        }
        m_Elements.push_back(to);
    }
    return true;
}
