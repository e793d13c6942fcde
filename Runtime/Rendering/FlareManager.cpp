/*
 * Keeps the list of active flares with a fade brightness per camera, and draws the visible ones as
 * textured quads in camera space. A handle is an index into the entry list and into each camera's
 * brightness array, so these must grow together and slots are reused, not erased. RenderFlares
 * first calls Update, which fades the entries of the current camera by viewport and raycast tests.
 * It then places each entry that is still bright and lets DrawFlare spread its elements along the
 * line through the screen centre. A camera that was not added has no brightness array and draws no
 * flares.
 */
#include "Runtime/Rendering/FlareManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/IRaycast.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

namespace
{
std::unique_ptr<FlareManager> s_FlareManager;

// The flare material's hide flags: not saved, not shown, not unloaded with the scene.
constexpr int kFlareMaterialHideFlags = 13;
// A directional source's occlusion ray: far enough to cross any scene.
constexpr float kDirectionalRayLength = 10000.0f;
constexpr uint32_t kFlareVertexChannels = kVertexMaskPosition | kVertexMaskColor | kVertexMaskTexCoord0;

// The chunk vertex of kFlareVertexChannels in its default layout.
struct FlareVertex
{
    // DrawFlare writes these structs straight into chunk memory, so order and size must match the
    // channel mask: 12 bytes of position, 4 of colour and 8 of UV make 24.
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "position, colour and one UV, packed");

// Colours multiplied by brightness can exceed 1, and converting an out-of-range float to a byte is
// undefined, hence the clamp. 0.5 becomes 127.5 and is cut to 127.
uint8_t ToByte(float c)
{
    // Clamped to 0..1, scaled and truncated.
    return static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f);
}

ColorRGBA32 ToColor32(const ColorRGBAf& c) { return ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)); }

// Whether a viewport point lies strictly inside the viewport.
bool InsideViewport(const Vector3f& v) { return v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f; }

// The camera transform's world position (the view's without a transform).
Vector3f CameraPosition(const Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr)
        return transform->GetPosition();
    return camera.GetCameraToWorldMatrix().GetPosition();
}

// The frame step of the fades: the game's delta time while the world plays, else a whole second.
float FadeDeltaTime()
{
    // With a step of one second, a fade speed of 3 reaches full brightness in one update and goes
    // out in one as well (3 * 0.5 = 1.5), so flares switch without a visible fade outside play.
    if (!IsWorldPlaying())
        return 1.0f;
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 1.0f;
}
} // namespace

// Created on first use, and again on the first use after CleanupFlareManager; entries and cameras
// do not carry over.
FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = std::make_unique<FlareManager>();
    return *s_FlareManager;
}

void CleanupFlareManager()
{
    if (s_FlareManager == nullptr)
        return;
    // The material is held by id, so it is looked up first in case it has already been destroyed.
    // This must come before the reset, which discards the id.
    if (s_FlareManager->m_MaterialInstanceID != 0 && Object::IDToPointer(s_FlareManager->m_MaterialInstanceID) != nullptr)
        Object::DestroyByInstanceID(s_FlareManager->m_MaterialInstanceID);
    s_FlareManager.reset();
}

// --- Entries and cameras ---------------------------------------------------------------------------

int FlareManager::AddFlare()
{
    // The first free slot wins: with slots 0 to 2 and slot 1 deleted, this returns 1, and the call
    // after it appends slot 3.
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        if (m_Flares[i].used)
            continue;
        m_Flares[i] = FlareEntry();
        // Without this the new flare would start at the fade its predecessor had reached. Indexing
        // by i relies on each camera's array being as long as the entry list.
        for (auto& [camera, brightness] : m_CameraBrightness)
            brightness[i] = 0.0f;
        return static_cast<int>(i);
    }
    m_Flares.emplace_back();
    for (auto& [camera, brightness] : m_CameraBrightness)
        brightness.push_back(0.0f);
    return static_cast<int>(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int handle, PPtr<Flare> flare, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask,
                               uint32_t ignoreLayers)
{
    if (handle < 0 || handle >= GetEntryCount())
        return;
    FlareEntry& entry = m_Flares[static_cast<size_t>(handle)];
    // Only the id is kept, so the entry does not depend on the asset staying alive; RenderFlares
    // resolves it again at each draw.
    entry.flareInstanceID = flare.GetInstanceID();
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
}

// The slot is marked free but not erased, since erasing would shift the handles of all later
// entries. Handles out of range, -1 included, are ignored.
void FlareManager::DeleteFlare(int handle)
{
    if (handle >= 0 && handle < GetEntryCount())
        m_Flares[static_cast<size_t>(handle)].used = false;
}

bool FlareManager::IsUsed(int handle) const
{
    return handle >= 0 && handle < GetEntryCount() && m_Flares[static_cast<size_t>(handle)].used;
}

void FlareManager::AddCamera(const Camera& camera)
{
    // Adding a camera that is already known restarts all its fades from 0.
    m_CameraBrightness[camera.GetInstanceID()].assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(int cameraInstanceID) { m_CameraBrightness.erase(cameraInstanceID); }

float FlareManager::GetBrightness(int cameraInstanceID, int handle) const
{
    const auto it = m_CameraBrightness.find(cameraInstanceID);
    // -1 tells an unknown camera or handle apart from a flare that has faded to 0.
    if (it == m_CameraBrightness.end() || handle < 0 || static_cast<size_t>(handle) >= it->second.size())
        return -1.0f;
    return it->second[static_cast<size_t>(handle)];
}

// --- Brightness ------------------------------------------------------------------------------------

// Each used entry that its own ignore layers do not exclude fades towards 1 while its source lies
// inside the viewport (a non-directional one nearer than the far plane) and no collider of the
// other layers lies on the ray from the camera to it, else towards 0; fading out runs at half the
// speed of fading in.
void FlareManager::Update()
{
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    const auto it = m_CameraBrightness.find(camera->GetInstanceID());
    if (it == m_CameraBrightness.end() || m_Flares.empty())
        return;
    std::vector<float>& brightness = it->second;
    brightness.resize(m_Flares.size(), 0.0f);
    const float farPlane = camera->GetFar();
    const Vector3f cameraPosition = CameraPosition(*camera);
    const float deltaTime = FadeDeltaTime();
    IRaycast* raycast = GetRaycastInterface();

    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        // A skipped entry keeps its brightness unchanged: it does not fade out. One that is
        // excluded from the start stays at 0 and is not drawn. With ignore layers 6, an entry
        // whose layer bit is 4 is skipped.
        if (!entry.used || (entry.layerMask & entry.ignoreLayers) != 0)
            continue;
        float target = 0.0f;
        Vector3f rayDirection;
        float rayLength = 0.0f;
        bool inside = false;
        if (entry.directional)
        {
            inside = InsideViewport(camera->WorldToViewportPoint(cameraPosition + entry.position));
            // The entry holds the direction in which the light travels, so the source lies the
            // opposite way.
            rayDirection = -entry.position;
            rayLength = kDirectionalRayLength;
        }
        else
        {
            const Vector3f viewport = camera->WorldToViewportPoint(entry.position);
            inside = viewport.z < farPlane && InsideViewport(viewport);
            const Vector3f toSource = entry.position - cameraPosition;
            rayLength = Magnitude(toSource);
            // A camera exactly at the source would divide by zero. The zero length also skips the
            // raycast below, so nothing counts as hiding such a source.
            rayDirection = rayLength > 0.0f ? toSource / rayLength : Vector3f(0.0f, 0.0f, 0.0f);
        }
        if (inside)
        {
            RaycastHit hit;
            // The inverted mask makes ignored layers transparent to the ray: 6 leaves out layers 1
            // and 2. For a positioned source the ray ends at the source, so colliders behind it do
            // not hide it. Without a raycast interface nothing is hidden.
            const bool hidden = raycast != nullptr && rayLength > 0.0f &&
                                raycast->Raycast(cameraPosition, rayDirection, rayLength, ~entry.ignoreLayers, hit);
            target = hidden ? 0.0f : 1.0f;
        }
        // With speed 3 and a delta of 0.02 the step is 0.06 up and 0.03 down, so a full fade in
        // takes 17 updates and a full fade out 34. The clamps stop the last step from
        // overshooting.
        const float step = entry.fadeSpeed * deltaTime;
        float& b = brightness[i];
        if (target > b)
            b = std::min(b + step, 1.0f);
        else if (target < b)
            b = std::max(b - step * 0.5f, 0.0f);
    }
}

// --- Drawing ---------------------------------------------------------------------------------------

Material* FlareManager::GetFlareMaterial()
{
    // The flag is set before the attempt, so a missing shader or a failed creation is not retried
    // on every draw; only a new manager looks again.
    if (!m_MaterialLookedUp)
    {
        m_MaterialLookedUp = true;
        const ScriptMapper* mapper = GetScriptMapper();
        if (Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Flare") : nullptr)
        {
            if (Material* material = Material::CreateWithShader(shader, kFlareMaterialHideFlags))
                m_MaterialInstanceID = material->GetInstanceID();
        }
    }
    if (m_MaterialInstanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(m_MaterialInstanceID);
    // The id may no longer name a live object, or not a material, so both are checked before the
    // cast. A destroyed material is not recreated, and flares then stop drawing.
    return object != nullptr && object->GetClassID() == Material::kClassID ? static_cast<Material*>(object) : nullptr;
}

void FlareManager::RenderFlares()
{
    Material* material = GetFlareMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (shader == nullptr || camera == nullptr)
        return;

    // Runs before any drawing so that this draw uses the new brightness. The returns above skip
    // it, so fades stand still while the shader or the camera is missing.
    Update();

    GfxDevice& device = GetGfxDevice();
    Matrix4x4f savedView, savedWorld;
    // Both matrices are copied out because the identity view set below replaces them. That view is
    // needed because DrawFlare writes vertices already in camera space.
    std::memcpy(savedView.m_Data, device.GetViewMatrix(), sizeof(savedView.m_Data));
    std::memcpy(savedWorld.m_Data, device.GetWorldMatrix(), sizeof(savedWorld.m_Data));
    // The device also puts the world matrix back to identity with the view.
    device.SetViewMatrix(Matrix4x4f::identity().GetPtr());
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();

    const auto it = m_CameraBrightness.find(camera->GetInstanceID());
    Quillan::ParsedShader* parsed = shader->GetParsedShader();
    const int subShader = parsed != nullptr ? parsed->GetActiveSubShaderIndex() : 0;
    Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal();
    // Looked up on each draw: the shader runtime's clean-up (between two devices) renumbers the names.
    const int flareTextureProperty = FastPropertyName("_FlareTexture").index;
    DynamicVBO& vbo = device.GetDynamicVBO();
    Texture* previousTexture = nullptr;
    const VertexChannelBindings* channels = nullptr;

    for (size_t i = 0; it != m_CameraBrightness.end() && i < m_Flares.size() && i < it->second.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        const float b = it->second[i];
        if (!entry.used || b <= 0.0f)
            continue;
        Object* flareObject = Object::IDToPointer(entry.flareInstanceID);
        if (flareObject == nullptr || flareObject->GetClassID() != Flare::kClassID)
            continue;
        Flare& flare = static_cast<Flare&>(*flareObject);
        Vector3f point;
        // Only the direction matters here, so it is rotated without translation, turned towards
        // the source and scaled to twice the near distance. With a near plane of 0.3 and a unit
        // direction, the point is 0.6 from the camera.
        if (entry.directional)
            point = -worldToCamera.MultiplyVector3(entry.position * (2.0f * camera->GetNear()));
        else
            point = worldToCamera.MultiplyPoint3(entry.position);
        Texture* atlas = flare.GetTexture();
        if (atlas == nullptr)
            continue;
        // The pass is set only when the atlas changes, so neighbouring entries with the same atlas
        // share it. The global texture goes in first so that the pass is set up with it. If the
        // pass yields no channels, entries with this atlas are not drawn.
        if (atlas != previousTexture)
        {
            if (global != nullptr)
                global->SetTexture(flareTextureProperty, atlas);
            channels = material->SetPassWithShader(0, shader, subShader);
            previousTexture = atlas;
        }
        if (channels != nullptr)
            DrawFlare(vbo, *channels, flare, atlas, point, b * entry.brightness, entry.color);
    }

    // View first, then world: setting the view resets the world matrix, so the other order would
    // lose the restored one.
    device.SetViewMatrix(savedView.GetPtr());
    device.SetWorldMatrix(savedWorld.GetPtr());
}

void FlareManager::DrawFlare(DynamicVBO& vbo, const VertexChannelBindings& channels, Flare& flare, Texture* atlas,
                             const Vector3f& point, float intensity, const ColorRGBAf& color)
{
    float hx = 0.0f, hy = 0.0f;
    flare.GetHalfTexelSize(atlas, hx, hy);
    const std::vector<FlareElement>& elements = flare.GetElements();
    // More elements than one quad chunk holds are not drawn past what fits.
    const size_t count = std::min<size_t>(elements.size(), DynamicVBO::kMaxQuadChunkVertices / 4);
    if (count == 0)
        return;

    const float px = point.x, py = point.y, pz = point.z;
    Vector3f rotation(1.0f, 0.0f, 0.0f);
    const float lengthSquared = px * px + py * py;
    // Close to the view axis the direction to the source is undefined, so the x axis is used. The
    // limit applies to the squared length and corresponds to an offset of about 0.003.
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        rotation = Vector3f(px / length, py / length, 0.0f);
    }
    float k = intensity;
    if (flare.GetUseFog())
    {
        // A fog factor of 0.25 leaves 0.75 of the intensity. Without render settings the flare is
        // drawn unfogged.
        if (const RenderSettings* settings = GetRenderSettings())
            k *= 1.0f - settings->GetFogFactor(pz);
    }

    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    if (!vbo.GetChunk(kFlareVertexChannels, static_cast<uint32_t>(count * 4), 0, kDrawQuads, &vertexMemory, &indexMemory))
        return;
    auto* vertex = static_cast<FlareVertex*>(vertexMemory);
    for (size_t e = 0; e < count; ++e)
    {
        const FlareElement& element = elements[e];
        const FlareAtlasRect rect = GetFlareAtlasRect(flare.GetTextureLayout(), element.m_ImageIndex, hx, hy);
        // Half the quad's side. Scaling by depth keeps the size on screen independent of distance
        // under perspective: size 0.5 at depth 10 and k 1 gives 0.05. Zoom makes it shrink and
        // grow with the intensity.
        const float s = element.m_Size * pz * (element.m_Zoom ? 0.01f * k : 0.01f);
        float a = s, b = s;
        if (element.m_Rotate)
        {
            // Turns the quad so that the corner of vertex 2 points along the direction to the
            // source. For direction (1, 0), a is 0 and b is 1.4 s, which puts that corner at (1.4
            // s, 0). The factor is close to the square root of 2, so the size matches the
            // unrotated quad.
            a = rotation.y * 1.4f * s;
            b = rotation.x * 1.4f * s;
        }
        // Position 0 stays on the source, 1 reaches the axis and larger values cross to the other
        // side: with px 0.4, position 1.5 gives -0.2.
        const float qx = (1.0f - element.m_Position) * px;
        const float qy = (1.0f - element.m_Position) * py;
        ColorRGBAf c;
        if (!element.m_UseLightColor)
            c = ColorRGBAf(element.m_Color.r * k, element.m_Color.g * k, element.m_Color.b * k, element.m_Color.a * k);
        else
        {
            c = ColorRGBAf(element.m_Color.r * color.r, element.m_Color.g * color.g, element.m_Color.b * color.b,
                           element.m_Color.a * color.a);
            // Without fade the colour ignores k, so intensity and fog act on such an element only
            // through its zoom.
            if (element.m_Fade)
                c = ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
        }
        const ColorRGBA32 c32 = ToColor32(c);
        // Atlas rectangles count v from the opposite edge, hence 1 - v: a range of 0 to 0.5
        // becomes 1 to 0.5. The four corners go round the quad in order, as quad drawing needs.
        vertex[0] = {Vector3f(qx - b, qy - a, pz), c32, rect.uMax, 1.0f - rect.vMin};
        vertex[1] = {Vector3f(qx + a, qy - b, pz), c32, rect.uMin, 1.0f - rect.vMin};
        vertex[2] = {Vector3f(qx + b, qy + a, pz), c32, rect.uMin, 1.0f - rect.vMax};
        vertex[3] = {Vector3f(qx - a, qy + b, pz), c32, rect.uMax, 1.0f - rect.vMax};
        vertex += 4;
    }
    // The count must equal the vertices written above, and the chunk is released before it is
    // drawn.
    vbo.ReleaseChunk(static_cast<uint32_t>(count * 4), 0);
    vbo.DrawChunk(channels);
}
