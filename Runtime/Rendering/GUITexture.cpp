/*
 * Draws textures as screen-aligned rectangles, either for a GUITexture element or at once through
 * DrawGUITexture. Both ways round the rectangle to whole pixels, build a quad or a 4 by 4 grid
 * whose borders keep their pixel size, and send it through the dynamic vertex buffer once per
 * shader pass. An element keeps its own property sheet and rebuilds it when the texture's size or
 * mip limit changes, while immediate drawing writes into the sheet of the material it uses. The
 * built-in shader and material are shared, made on first use and remembered by instance id until
 * class cleanup.
 */
#include "Runtime/Rendering/GUITexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

// Two triangles for each of the nine cells, 54 indices in all, over vertices numbered row * 4 +
// column. The first cell uses vertices 0, 1, 4 and 5 as triangles 0-4-1 and 1-4-5. BuildGrid and
// DrawGUITexture have to fill their vertices in this numbering.
const uint16_t kGUITextureGridIndices[kGUITextureGridIndexCount] = {
    0, 4, 1, 1, 4, 5,   1, 5, 2, 2, 5, 6,    2, 6, 3, 3, 6, 7,     // row 0
    4, 8, 5, 5, 8, 9,   5, 9, 6, 6, 9, 10,   6, 10, 7, 7, 10, 11,  // row 1
    8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15, // row 2
};

namespace
{
constexpr const char* kGUITextureShaderResource = "Internal-GUITexture.shader";
// DrawGUIChunk copies GUITextureVertex records as raw bytes into a chunk of these channels, so the
// struct and this mask have to change together.
constexpr uint32_t kGUIVertexChannels = kVertexMaskPosition | kVertexMaskColor | kVertexMaskTexCoord0;
constexpr int kTextureDimension2D = 2;
constexpr int kMaxTextureLimit = 31;

// Ids are kept instead of pointers, so that an object destroyed in the meantime is noticed on the
// next lookup and fetched again.
int s_ShaderID = 0;
int s_MaterialID = 0;

// Looked up on each use rather than kept: a clean-up of the property name map (the shader
// runtime's, between two devices) gives "_MainTex" a new id, and a kept one would bind the texture
// to a property no shader reads any more.
int GUIMainTexID() { return FastPropertyName("_MainTex").index; }

// The number of top mip levels skipped at upload for this texture: the master texture limit for a
// texture with mip maps, else 0.
int EffectiveTextureLimit(const Texture& texture)
{
    // The clamp also keeps the shift counts in PaddedTextureScale within 0 to 31, the valid range
    // for a 32-bit int.
    return texture.HasMipMap() ? std::clamp(Texture::GetMasterTextureLimit(), 0, kMaxTextureLimit) : 0;
}

// A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero and negative values
// are ruled out first.
bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// The "_ST" scale that corrects for a 2D texture stored enlarged to a power of two: the part of
// the uploaded size its data covers, times the texture's UV scale. False when no correction
// applies (the sizes are powers of two, or the device draws the texture at its own size).
bool PaddedTextureScale(const Texture& texture, int dataWidth, int dataHeight, float& scaleX, float& scaleY)
{
    // Leaves before writing to scaleX or scaleY, so the caller's fallback values stay in place.
    if (texture.GetDimension() != kTextureDimension2D || (IsPowerOfTwo(dataWidth) && IsPowerOfTwo(dataHeight)) ||
        texture.IsNonPowerOfTwoAllowed())
        return false;
    // Data 100 wide, stored in 128, with a limit of 1 gives 50 / 64 = 0.78125 before the UV scale.
    const int limit = EffectiveTextureLimit(texture);
    const int uploadedWidth = texture.GetGLWidth() >> limit;
    const int uploadedHeight = texture.GetGLHeight() >> limit;
    // A small texture can be shifted down to nothing, as 2 >> 2 is 0; a scale of 1 then avoids the
    // division by zero.
    scaleX = uploadedWidth < 1 ? 1.0f : static_cast<float>(dataWidth >> limit) / static_cast<float>(uploadedWidth);
    scaleY = uploadedHeight < 1 ? 1.0f : static_cast<float>(dataHeight >> limit) / static_cast<float>(uploadedHeight);
    scaleX *= texture.GetUVScaleX();
    scaleY *= texture.GetUVScaleY();
    return true;
}

// Sets "_MainTex" of the sheet to the texture and its "_ST" vector to (scale, 0, 0): the padding
// correction when one applies (also kept in the binding, whose texture matrix follows it), else
// the fallback scale.
void SetMainTexture(Quillan::PropertySheet& sheet, Texture& texture, int dataWidth, int dataHeight, float fallbackX,
                    float fallbackY)
{
    const int id = GUIMainTexID();
    sheet.SetTexture(id, &texture);
    // Fetched after SetTexture, so that the entry describes the texture just set.
    const Quillan::PropertySheet::TexEnvEntry* entry = sheet.GetTexEnvEntry(id);
    if (entry == nullptr)
        return;
    float scaleX = fallbackX;
    float scaleY = fallbackY;
    // PaddedTextureScale is called first and fills in the scales, so the correction reaches the
    // "_ST" vector below even when there is no binding to update.
    if (PaddedTextureScale(texture, dataWidth, dataHeight, scaleX, scaleY) && entry->texEnv != nullptr)
        entry->texEnv->SetUVScale(scaleX, scaleY);
    if (entry->st != nullptr)
    {
        entry->st[0] = scaleX;
        entry->st[1] = scaleY;
        entry->st[2] = 0.0f;
        entry->st[3] = 0.0f;
    }
}

// Clamps to 0 to 1 and cuts off the fraction instead of rounding: 0.5 gives 127.5 and so 127, and
// only values of 1 or more reach 255.
uint8_t GUIColorByte(float value)
{
    // Written so that not a number lands on 0 rather than in an undefined conversion.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f);
}

// Writes the vertices and indices into a chunk of the dynamic buffer and draws it with the pass's
// bindings; nothing when the buffer cannot give a chunk.
void DrawGUIChunk(GfxDevice& device, const GUITextureVertex* vertices, int vertexCount, const uint16_t* indices,
               int indexCount, const VertexChannelBindings& bindings)
{
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    if (!vbo.GetChunk(kGUIVertexChannels, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount),
                      kDrawIndexedTriangles, &vertexMemory, &indexMemory))
        return;
    std::memcpy(vertexMemory, vertices, sizeof(GUITextureVertex) * static_cast<size_t>(vertexCount));
    // The chunk may come without index memory; the release below then reports 0 indices, matching
    // what was written.
    if (indexMemory != nullptr)
        std::memcpy(indexMemory, indices, sizeof(uint16_t) * static_cast<size_t>(indexCount));
    vbo.ReleaseChunk(static_cast<uint32_t>(vertexCount), indexMemory != nullptr ? static_cast<uint32_t>(indexCount) : 0);
    vbo.DrawChunk(bindings);
}

// An edge plus (or minus) a border, in double: a damaged border near the range of int must not
// overflow.
float Offset(int edge, int border) { return static_cast<float>(static_cast<double>(edge) + static_cast<double>(border)); }
float Inset(int edge, int border) { return static_cast<float>(static_cast<double>(edge) - static_cast<double>(border)); }

// u or v at a border of a texture side of that many pixels (no border for a side without pixels).
float BorderFraction(int border, int size) { return size > 0 ? static_cast<float>(border) / static_cast<float>(size) : 0.0f; }
} // namespace

int RoundGUICoordinate(float value)
{
    constexpr double kLimit = 2147483520.0; // the largest float below 2^31
    const double shifted = static_cast<double>(value) + 0.5;
    // Only not a number differs from itself. It has to be caught here, since the clamp would let
    // it through to an undefined conversion.
    if (!(shifted == shifted))
        return 0;
    // Below zero the subtraction is done in double: in float, -1 - 0.99999994 rounds to -2.
    const double rounded = shifted >= 0.0 ? shifted : shifted - 0.99999994;
    // Infinities and huge values end at the limits, which an int can hold.
    return static_cast<int>(std::clamp(rounded, -kLimit, kLimit));
}

ColorRGBA32 GUIColorToColorRGBA32(const ColorRGBAf& color)
{
    return ColorRGBA32(GUIColorByte(color.r), GUIColorByte(color.g), GUIColorByte(color.b), GUIColorByte(color.a));
}

// --- The built-in shader and material ------------------------------------------------------------------

Shader* GetGUITextureShader()
{
    // A remembered id is trusted only while it still resolves; otherwise it is dropped and the
    // resource is looked up again.
    if (s_ShaderID != 0)
    {
        if (Shader* shader = PPtr<Shader>::Dereference(s_ShaderID))
            return shader;
        s_ShaderID = 0;
    }
    Shader* shader = GetBuiltinResource<Shader>(kGUITextureShaderResource);
    // A failed lookup stores 0, so the next call tries again instead of remembering the failure.
    s_ShaderID = shader != nullptr ? shader->GetInstanceID() : 0;
    return shader;
}

// Follows the same pattern as GetGUITextureShader, but creates the material itself, which is why
// CleanupClass has to destroy it. Returns null while the shader cannot be found.
Material* GetGUITextureMaterial()
{
    if (s_MaterialID != 0)
    {
        if (Material* material = PPtr<Material>::Dereference(s_MaterialID))
            return material;
        s_MaterialID = 0;
    }
    Shader* shader = GetGUITextureShader();
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, Material::kHideFlagsEngineObject);
    s_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// --- GUITexture --------------------------------------------------------------------------------------

GUITexture::GUITexture(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode)
{
    // The limit in force at construction; a draw compares it with the texture's effective one.
    m_CachedTextureLimit = Texture::GetMasterTextureLimit();
}

GUITexture::~GUITexture()
{
    // SetupMaterialProperties gets the sheet either from the parsed shader or from new; both kinds
    // are given up through Release, not delete.
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    m_PropertySheet = nullptr;
}

// One field list serves writing, reading, reference remapping and type tree building, so its order
// and names define the stored form. The property sheet, state hash and cached sizes are left out
// because AwakeAfterLoad derives them again from the texture.
template <class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", kMetaSimpleEditor);
    transfer.Transfer(m_Color, "m_Color", kMetaSimpleEditor);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

template void GUITexture::Transfer(BinaryWriteTransfer&);
template void GUITexture::Transfer(BinaryReadTransfer&);
template void GUITexture::Transfer(PPtrRemapTransfer&);
template void GUITexture::Transfer(TypeTreeBuildTransfer&);

// Sets colour, borders and inset back to their defaults. The texture reference and the property
// sheet are not touched here.
void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_PixelInset = Rectf();
}

void GUITexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The texture reference has been read by now, so the sheet can be built from it.
    SetupMaterialProperties();
}

Texture* GUITexture::GetTexture() const { return PPtr<Texture>::Dereference(m_Texture.GetInstanceID()); }

void GUITexture::SetTexture(Texture* texture)
{
    // Null is stored as id 0. SetupMaterialProperties then returns before touching the sheet, and
    // RenderGUIElement draws nothing until a texture is set again.
    m_Texture.SetInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
    SetupMaterialProperties();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    // The colour reaches the screen through the vertices: BuildGrid reads it on each draw, and it
    // is not part of the sheet.
    m_Color = color;
    SetupMaterialProperties();
}

// Rebuilds the element's sheet for its current texture. It runs on load, from the setters, and
// from RenderGUIElement when the cached sizes no longer match. Without a texture the previous
// sheet and cached values stay as they were.
void GUITexture::SetupMaterialProperties()
{
    Shader* shader = GetGUITextureShader();
    GetGUITextureMaterial();
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // Without a parsed shader a bare sheet still holds the texture, but RenderGUIElement does not
    // draw until the shader is there.
    m_PropertySheet = parsed != nullptr ? parsed->CreatePropertySheet() : new Quillan::PropertySheet();
    ++m_SheetBuilds;
    // The sizes the sheet was built for: a draw rebuilds it when the texture's differ.
    m_CachedWidth = texture->GetDataWidth();
    m_CachedHeight = texture->GetDataHeight();
    // Stores the effective limit, not the master one, because the draw compares against the
    // effective one. For a texture without mip maps that is 0, so changing the master limit does
    // not cause a rebuild.
    m_CachedTextureLimit = EffectiveTextureLimit(*texture);
    SetMainTexture(*m_PropertySheet, *texture, m_CachedWidth, m_CachedHeight, 1.0f, 1.0f);
    if (parsed != nullptr)
    {
        // Computed once the texture and its scale are in the sheet, and kept because each draw
        // passes the hash to ApplyPass along with the same sheet.
        m_StateHash = Quillan::ComputeStatePropertiesHash(parsed->GetStatePropertyIds(), m_PropertySheet);
        parsed->PrepareStates(m_StateHash, m_PropertySheet);
    }
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    // Without a transform both vectors are zero, which leaves just the pixel inset, measured from
    // the rect's corner.
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f::zero();
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f::zero();
    const float w = cameraRect.width;
    const float h = cameraRect.height;
    const Rectf& i = m_PixelInset;
    const float left = w * (p.x - s.x * 0.5f) + i.x;
    const float right = w * (p.x + s.x * 0.5f) + (i.x + i.width);
    const float bottom = h * (p.y - s.y * 0.5f) + i.y;
    const float top = h * (p.y + s.y * 0.5f) + (i.y + i.height);
    return Rectf(left, bottom, right - left, top - bottom);
}

// Lays out the grid with row 0 at the bottom. For x = 10, width = 100, side borders of 8 and a
// texture 64 wide, the columns lie at 10, 18, 102 and 110 and u runs 0, 0.125, 0.875, 1. The
// corners thus keep their pixel size while the middle stretches.
void GUITexture::BuildGrid(const Rectf& rect, int textureWidth, int textureHeight,
                           GUITextureVertex outVertices[kGUITextureGridVertexCount]) const
{
    // Edges are rounded, not the width, so two rects that share an edge value meet at the same
    // pixel. With x = 10.4 and width = 20.4 the edges become 10 and 31.
    const int xMin = RoundGUICoordinate(rect.x);
    const int xMax = RoundGUICoordinate(rect.x + rect.width);
    const int yMin = RoundGUICoordinate(rect.y);
    const int yMax = RoundGUICoordinate(rect.y + rect.height);
    const float columns[4] = {static_cast<float>(xMin), Offset(xMin, m_LeftBorder),
                              Inset(xMax, m_RightBorder), static_cast<float>(xMax)};
    const float rows[4] = {static_cast<float>(yMin), Offset(yMin, m_BottomBorder),
                           Inset(yMax, m_TopBorder), static_cast<float>(yMax)};
    const float us[4] = {0.0f, BorderFraction(m_LeftBorder, textureWidth), 1.0f - BorderFraction(m_RightBorder, textureWidth), 1.0f};
    const float vs[4] = {0.0f, BorderFraction(m_BottomBorder, textureHeight), 1.0f - BorderFraction(m_TopBorder, textureHeight),
                         1.0f};
    const ColorRGBA32 color = GUIColorToColorRGBA32(m_Color);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            GUITextureVertex& vertex = outVertices[row * 4 + column];
            vertex.position = Vector3f(columns[column], rows[row], 0.0f);
            vertex.color = color;
            vertex.uv = Vector2f(us[column], vs[row]);
        }
    }
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    // The padding scale in the sheet depends on these three values, so a change in one of them
    // makes the sheet stale.
    if (m_PropertySheet == nullptr || texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        EffectiveTextureLimit(*texture) != m_CachedTextureLimit)
        SetupMaterialProperties();
    Shader* shader = GetGUITextureShader();
    Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0 || m_PropertySheet == nullptr || !IsGfxDevice())
        return;

    GfxDevice& device = GetGfxDevice();
    // The projection set next would otherwise remain for whatever is drawn after this element;
    // Restore puts the old matrices back after the last pass.
    SavedDeviceMatrices saved(device);
    // The origin is 0, 0 and not the camera rect's own corner, because GetScreenRect returns
    // positions relative to that corner.
    SetOrthoProjectionForRect(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
    GUITextureVertex vertices[kGUITextureGridVertexCount];
    BuildGrid(GetScreenRect(cameraRect), texture->GetDataWidth(), texture->GetDataHeight(), vertices);
    // The passes of the active subshader, each applied with the element's own sheet.
    Quillan::SubShader& subShader = parsed->GetActiveSubShader();
    for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
    {
        // A pass that yields no bindings is skipped, and the remaining passes still draw.
        if (const VertexChannelBindings* bindings = subShader.GetPass(pass)->ApplyPass(m_StateHash, m_PropertySheet, shader->GetInstanceID()))
            DrawGUIChunk(device, vertices, kGUITextureGridVertexCount, kGUITextureGridIndices, kGUITextureGridIndexCount, *bindings);
    }
    saved.Restore();
}

// The returned id is dropped, since each user looks the name up again through GUIMainTexID.
void GUITexture::InitializeClass() { GUIMainTexID(); }

void GUITexture::CleanupClass()
{
    // The material was created here and so is destroyed here. The shader came from the built-in
    // resources, so just its id is forgotten. With both ids at 0, the next use fetches them
    // afresh.
    if (Object* material = s_MaterialID != 0 ? Object::IDToPointer(s_MaterialID) : nullptr)
        Object::DestroySingleObject(material);
    s_MaterialID = 0;
    s_ShaderID = 0;
}

void GUITexture::RegisterClass()
{
    // GUIElement::RegisterClass in turn registers Behaviour if needed, so the whole chain of bases
    // exists before this class.
    if (Object::ClassIDToClassRecord(GUIElement::kClassID) == nullptr)
        GUIElement::RegisterClass();
    Object::RegisterClassInfo(kClassID, GUIElement::kClassID, kClassName, sizeof(GUITexture),
                              &ProduceObjectOfClass<GUITexture>, false);
}

void GUITexture::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &GUITexture::RegisterClass, &GUITexture::InitializeClass, nullptr,
                           &GUITexture::CleanupClass);
}

// --- Immediate drawing ------------------------------------------------------------------------------

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, Material* material)
{
    GetGUITextureShader();
    Material* builtin = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ORVEL_ERROR("DrawGUITexture: texture is null");
        return;
    }
    // The caller's material takes precedence. The built-in one can itself be null when its shader
    // is not found, hence the second test.
    if (material == nullptr)
        material = builtin;
    if (material == nullptr || !IsGfxDevice())
        return;

    const int xMin = RoundGUICoordinate(screenRect.x);
    const int xMax = RoundGUICoordinate(screenRect.x + screenRect.width);
    const int yMin = RoundGUICoordinate(screenRect.y);
    const int yMax = RoundGUICoordinate(screenRect.y + screenRect.height);
    // The source rect is in texture coordinates: (0, 0, 1, 1) covers the whole texture.
    const float uMin = sourceRect.x;
    const float uMax = sourceRect.x + sourceRect.width;
    const float vMin = sourceRect.y;
    const float vMax = sourceRect.y + sourceRect.height;
    const int tw = texture->GetDataWidth();
    const int th = texture->GetDataHeight();

    GUITextureVertex vertices[kGUITextureGridVertexCount];
    int vertexCount = 4;
    int indexCount = 6;
    // Vertices 0 and 1 are the bottom corners, 2 and 3 the top ones. Both triangles run in the
    // same direction as those of the grid indices.
    static const uint16_t kQuadIndices[6] = {0, 2, 1, 1, 2, 3};
    const uint16_t* indices = kQuadIndices;
    // Without borders the texture stretches evenly, so four corners are enough. One border that is
    // not zero calls for the full grid of 16 vertices.
    if (leftBorder == 0 && rightBorder == 0 && topBorder == 0 && bottomBorder == 0)
    {
        const float x0 = static_cast<float>(xMin), x1 = static_cast<float>(xMax);
        const float y0 = static_cast<float>(yMin), y1 = static_cast<float>(yMax);
        // Here y grows downwards, so the largest y, the bottom edge, takes vMin.
        vertices[0] = {Vector3f(x0, y1, 0.0f), color, Vector2f(uMin, vMin)};
        vertices[1] = {Vector3f(x1, y1, 0.0f), color, Vector2f(uMax, vMin)};
        vertices[2] = {Vector3f(x0, y0, 0.0f), color, Vector2f(uMin, vMax)};
        vertices[3] = {Vector3f(x1, y0, 0.0f), color, Vector2f(uMax, vMax)};
    }
    else
    {
        // Rows from the bottom of the rect (its largest y in GUI space) up, so that the texture's
        // bottom border lies at the bottom of the rect.
        const float columns[4] = {static_cast<float>(xMin), Offset(xMin, leftBorder),
                                  Inset(xMax, rightBorder), static_cast<float>(xMax)};
        // With yMin = 0, yMax = 50, a bottom border of 10 and a top border of 5, the rows lie at
        // 50, 40, 5 and 0.
        const float rows[4] = {static_cast<float>(yMax), Inset(yMax, bottomBorder),
                               Offset(yMin, topBorder), static_cast<float>(yMin)};
        // A border counts pixels of the whole texture, not of the source rect. For u from 0.25 to
        // 0.75 and borders of 8 on a texture 64 wide, the inner columns get 0.375 and 0.625.
        const float us[4] = {uMin, uMin + BorderFraction(leftBorder, tw), uMax - BorderFraction(rightBorder, tw), uMax};
        const float vs[4] = {vMin, vMin + BorderFraction(bottomBorder, th), vMax - BorderFraction(topBorder, th), vMax};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                vertices[row * 4 + column] = {Vector3f(columns[column], rows[row], 0.0f), color, Vector2f(us[column], vs[row])};
        vertexCount = kGUITextureGridVertexCount;
        indexCount = kGUITextureGridIndexCount;
        indices = kGUITextureGridIndices;
    }

    Quillan::PropertySheet* sheet = material->GetProperties();
    if (sheet == nullptr)
        return;
    // The sheet is edited directly below, so the material has to be told of the change before its
    // passes are set. The texture and scale stay in the material after the draw, including one
    // supplied by the caller.
    material->SetPropertiesChanged(true);
    // Without the padding correction the scale is the texture's UV scale.
    SetMainTexture(*sheet, *texture, tw, th, texture->GetUVScaleX(), texture->GetUVScaleY());

    // Unlike RenderGUIElement, no projection is set here: the vertices are drawn under the
    // matrices the device already holds, so the caller has to set up a matching pixel space first.
    GfxDevice& device = GetGfxDevice();
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        if (const VertexChannelBindings* bindings = material->SetPass(pass))
            DrawGUIChunk(device, vertices, vertexCount, indices, indexCount, *bindings);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material)
{
    // Zero borders select the plain quad, and the unit source rect shows the whole texture.
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Material* material)
{
    // Borders apply to the whole texture here; a part of it needs the overload that takes a source
    // rect.
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, bottomBorder,
                   color, material);
}
