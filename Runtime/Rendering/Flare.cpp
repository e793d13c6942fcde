/*
 * Loads and saves flare assets, works out which part of the atlas each element shows, and ties
 * lens flare and flare layer components to the global flare manager. A LensFlare owns one manager
 * entry through its handle. Its setters, a load and a transform change all end in
 * UpdateFlareEntry, which pushes the complete current state and does nothing while the handle is
 * -1. A FlareLayer registers the camera on its game object, so that fades are kept for that
 * camera. Lights reach the same manager through a table of calls that is installed and removed
 * separately.
 */
#include "Runtime/Rendering/Flare.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/BitField.h"
#include "Runtime/Textures/Texture.h"

namespace
{

// The layer as a single mask bit: layer 2 gives 4, which the default ignore layers (6) contain. A
// missing game object counts as layer 0. A layer outside 0..31 gives 0, which keeps the shift
// defined and matches no ignore mask.
uint32_t LayerBitOf(const GameObject* gameObject)
{
    const int layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}

// An element as it lies in a resource image: the stream's 32 bytes, fields in transfer order.
FlareElement DecodeStoredElement(const uint8_t* bytes)
{
    // The offsets must follow FlareElement::Transfer: 4 + 4 + 4 + 16 bytes, then four one-byte
    // flags, 32 in all. Copying with memcpy puts no alignment demand on the source, and comparing
    // the flags with 0 turns any stored byte into a valid bool.
    FlareElement element;
    std::memcpy(&element.m_ImageIndex, bytes, 4);
    std::memcpy(&element.m_Position, bytes + 4, 4);
    std::memcpy(&element.m_Size, bytes + 8, 4);
    std::memcpy(&element.m_Color, bytes + 12, 16);
    element.m_UseLightColor = bytes[28] != 0;
    element.m_Rotate = bytes[29] != 0;
    element.m_Zoom = bytes[30] != 0;
    element.m_Fade = bytes[31] != 0;
    return element;
}

// The lights keep their flares in the same manager.
const LightFlareCalls kManagerFlareCalls = {
    [] { return GetFlareManager().AddFlare(); },
    [](int handle, PPtr<Flare> flare, const Vector3f& where, bool directional, float brightness, const ColorRGBAf& color,
       float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers) {
        // The manager is fetched on each call instead of being held, so the table stays usable
        // after CleanupFlareManager: the next call creates a new manager.
        GetFlareManager().UpdateFlare(handle, flare, where, directional, brightness, color, fadeSpeed, layerMask,
                                      ignoreLayers);
    },
    [](int handle) { GetFlareManager().DeleteFlare(handle); },
};
} // namespace

// --- FlareElement and the atlas --------------------------------------------------------------------

template <class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    // This order is the stored format, and DecodeStoredElement reads the same bytes by fixed
    // offset. A field added or moved here has to change there too, along with kStoredSize.
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", kMetaSimpleEditor);
    transfer.Transfer(m_Position, "m_Position", kMetaSimpleEditor);
    transfer.Transfer(m_Size, "m_Size", kMetaSimpleEditor);
    transfer.Transfer(m_Color, "m_Color", kMetaSimpleEditor);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

FlareAtlasRect GetFlareAtlasRect(int layout, uint32_t index, float hx, float hy)
{
    FlareAtlasRect rect;
    // The table has no row for a negative layout: such a stored value is taken as the default.
    if (layout < 0)
        layout = 0;
    // Index 0 fills the full width for v 0 to 0.5. Indices 1 to 4 fill two columns and two rows
    // below it: index 3 gives column 0, row 1, so u 0 to 0.5 and v 0.75 to 1, before the inset.
    if (layout == 0)
    {
        if (index == 0)
            return {hx, 1.0f - hx, hy, 0.5f - hy};
        const float c = static_cast<float>((index - 1) % 2);
        const float r = static_cast<float>((index - 1) / 2);
        return {c * 0.5f + hx, (c + 1.0f) * 0.5f - hx, 0.5f + r * 0.25f + hy, 0.5f + (r + 1.0f) * 0.25f - hy};
    }
    if (layout == 1)
    {
        // The large and medium images have no inset on their lower u and v edges.
        switch (index)
        {
        case 0:
            return {0.0f, 1.0f - hx, 0.0f, 0.5f - hy};
        case 1:
            return {0.0f, 0.5f - hx, 0.5f, 0.75f - hy};
        case 2:
            return {0.0f, 0.5f - hx, 0.75f, 1.0f - hy};
        default:
            break;
        }
        // Indices 3 to 10 share the right half of the lower part, two columns by four rows. Index
        // 6 gives column 1, row 1: u 0.75 to 1 and v 0.625 to 0.75, before the inset.
        const float c = static_cast<float>((index - 3) % 2);
        const float r = static_cast<float>((index - 3) / 2);
        return {0.5f + c * 0.25f + hx, 0.5f + (c + 1.0f) * 0.25f - hx, 0.5f + r * 0.125f + hy,
                0.5f + (r + 1.0f) * 0.125f - hy};
    }
    // The layout is at least 2 here, so the grid is at least 1 and the divisions are defined.
    // Layout 4 gives a 3 x 3 grid, where index 5 lands in column 2, row 1.
    const uint32_t grid = static_cast<uint32_t>(layout - 1);
    const float g = static_cast<float>(grid);
    const float c = static_cast<float>(index % grid);
    const float r = static_cast<float>(index / grid);
    rect.uMin = c / g + hx;
    rect.uMax = (c + 1.0f) / g - hx;
    rect.vMin = r / g + hy;
    rect.vMax = (r + 1.0f) / g - hy;
    return rect;
}

// --- Flare ---------------------------------------------------------------------------------------

Flare::Flare(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

void Flare::Reset()
{
    Super::Reset();
    // Replaces whatever elements there were; the texture and the cached half texel size are not
    // touched.
    m_Elements.assign(1, FlareElement());
    m_TextureLayout = 0;
    m_UseFog = true;
}

void Flare::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_HalfTexelSize[0] = m_HalfTexelSize[1] = -1.0f;
}

void Flare::SetTexture(PPtr<Texture> texture)
{
    m_FlareTexture = texture;
    m_HalfTexelSize[0] = m_HalfTexelSize[1] = -1.0f;
}

void Flare::GetHalfTexelSize(Texture* atlas, float& outX, float& outY)
{
    // Only the first value is tested, so whoever asks for a recompute must set both to -1. A
    // missing atlas caches zeros, and these too are kept until SetTexture or a load resets them.
    if (m_HalfTexelSize[0] == -1.0f)
    {
        m_HalfTexelSize[0] = atlas != nullptr ? 0.5f * atlas->GetTexelSizeX() : 0.0f;
        m_HalfTexelSize[1] = atlas != nullptr ? 0.5f * atlas->GetTexelSizeY() : 0.0f;
    }
    outX = m_HalfTexelSize[0];
    outY = m_HalfTexelSize[1];
}

template <class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", kMetaSimpleEditor);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", kMetaSimpleEditor);
    bool elementsDone = false;
    // The resource image is a matter for the binary reader alone, so the branch is compiled only
    // for that transfer type and the others need no GetCachedReader.
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        // Elements kept in the active resource image: count x 32 bytes, copied out.
        CachedReader& reader = transfer.GetCachedReader();
        if (reader.GetActiveResourceImage() != nullptr)
        {
            uint32_t count = 0;
            const uint8_t* bytes = reader.ReadResourceImageArray(FlareElement::kStoredSize, count);
            // Clearing comes before the null test, so an array that cannot be had leaves the flare
            // with no elements instead of its former ones.
            m_Elements.clear();
            if (bytes != nullptr)
            {
                m_Elements.reserve(count);
                for (uint32_t i = 0; i < count; ++i)
                    m_Elements.push_back(DecodeStoredElement(bytes + size_t(i) * FlareElement::kStoredSize));
            }
            // Set even when no bytes came back: the array belongs to the image, and reading it
            // again as an inline vector would consume stream bytes that belong to the next field.
            elementsDone = true;
        }
    }
    if (!elementsDone)
        transfer.Transfer(m_Elements, "m_Elements", kMetaSimpleEditor);
    transfer.Transfer(m_UseFog, "m_UseFog");
}

// The Transfer template is defined in this source file, so the transfer types that other files use
// have to be instantiated here.
IMPLEMENT_OBJECT_SERIALIZE(Flare)

template void Flare::Transfer(BinaryWriteTransfer&);
template void Flare::Transfer(BinaryReadTransfer&);
template void Flare::Transfer(PPtrRemapTransfer&);
template void Flare::Transfer(TypeTreeBuildTransfer&);

void Flare::RegisterClass()
{
    // The base class must have its record before this class names it as parent; the test keeps it
    // from being registered twice.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Flare), &ProduceObjectOfClass<Flare>,
                              false);
}

void Flare::RegisterClassID() { RegisterClassCallbacks(kClassID, &Flare::RegisterClass, nullptr, nullptr, nullptr); }

// --- LensFlare -----------------------------------------------------------------------------------

LensFlare::LensFlare(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

// The flare handle is left alone because it records registration, not a stored value. The manager
// entry keeps its former values until the next UpdateFlareEntry.
void LensFlare::Reset()
{
    Super::Reset();
    m_Flare = PPtr<Flare>();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = kDefaultIgnoreLayers;
    m_Directional = false;
}

void LensFlare::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A load writes the fields directly and bypasses the setters, so an entry already in the
    // manager has to be refreshed here.
    if ((mode & 1) == 0 && m_FlareHandle != -1)
        UpdateFlareEntry();
}

template <class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", kMetaSimpleEditor);
    transfer.Transfer(m_Color, "m_Color", kMetaSimpleEditor);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    TransferBitField(transfer, m_IgnoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}

IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

template void LensFlare::Transfer(BinaryWriteTransfer&);
template void LensFlare::Transfer(BinaryReadTransfer&);
template void LensFlare::Transfer(PPtrRemapTransfer&);
template void LensFlare::Transfer(TypeTreeBuildTransfer&);

void LensFlare::AddToManager()
{
    // The handle must be stored before the update, which returns at once while it is -1.
    m_FlareHandle = GetFlareManager().AddFlare();
    UpdateFlareEntry();
}

void LensFlare::RemoveFromManager()
{
    if (m_FlareHandle == -1)
        return;
    GetFlareManager().DeleteFlare(m_FlareHandle);
    // The manager hands freed slots out again, so a handle kept past this point could overwrite
    // another flare's entry. It also makes a second removal do nothing.
    m_FlareHandle = -1;
}

void LensFlare::UpdateFlareEntry()
{
    if (m_FlareHandle == -1)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    Vector3f where(0.0f, 0.0f, 0.0f);
    // For a directional flare the manager expects a direction in place of a position: the
    // transform's forward axis, or plain +z without a transform. Any other flare passes its world
    // position, or the origin without a transform.
    if (transform != nullptr)
        where = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    else if (m_Directional)
        where = Vector3f(0.0f, 0.0f, 1.0f);
    GetFlareManager().UpdateFlare(m_FlareHandle, m_Flare, where, m_Directional, m_Brightness, m_Color, m_FadeSpeed,
                                  LayerBitOf(gameObject), m_IgnoreLayers);
}

// Like the setters below, it stores first and pushes second, because UpdateFlareEntry reads the
// members. Before registration only the member changes, and AddToManager passes it on later.
void LensFlare::SetFlare(PPtr<Flare> flare)
{
    m_Flare = flare;
    UpdateFlareEntry();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    UpdateFlareEntry();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    UpdateFlareEntry();
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
    UpdateFlareEntry();
}

void LensFlare::SetIgnoreLayers(uint32_t layers)
{
    m_IgnoreLayers = layers;
    UpdateFlareEntry();
}

void LensFlare::SetDirectional(bool directional)
{
    m_Directional = directional;
    UpdateFlareEntry();
}

void LensFlare::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(LensFlare),
                              &ProduceObjectOfClass<LensFlare>, false);
}

void LensFlare::InstallLightFlareCalls() { SetLightFlareCalls(&kManagerFlareCalls); }

void LensFlare::RemoveLightFlareCalls()
{
    // Cleared only while this table is the installed one, so a table that someone else has set
    // since stays in place.
    if (GetLightFlareCalls() == &kManagerFlareCalls)
        SetLightFlareCalls(nullptr);
}

void LensFlare::InitializeClass()
{
    if (GetMessageHandlerRegistry() != nullptr)
    {
        RegisterMessageHandler(
            kClassID, kTransformChanged,
            [](Object* receiver, int /*messageIndex*/, MessageData& /*data*/) {
                // The cast relies on the handler being registered under this class's id. The
                // message may arrive before AddToManager or after RemoveFromManager, since the
                // update ignores a handle of -1.
                static_cast<LensFlare*>(receiver)->UpdateFlareEntry();
            },
            kMessageParameterInt);
    }
}

// The manager is shared, so this also drops the entries of lights and the brightness values of all
// cameras.
void LensFlare::CleanupClass()
{
    CleanupFlareManager();
}

void LensFlare::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &LensFlare::RegisterClass, &LensFlare::InitializeClass, nullptr,
                           &LensFlare::CleanupClass);
}

// --- FlareLayer ----------------------------------------------------------------------------------

FlareLayer::FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

template void FlareLayer::Transfer(BinaryWriteTransfer&);
template void FlareLayer::Transfer(BinaryReadTransfer&);
template void FlareLayer::Transfer(PPtrRemapTransfer&);
template void FlareLayer::Transfer(TypeTreeBuildTransfer&);

void FlareLayer::AddToManager()
{
    GameObject* gameObject = GetGameObjectPtr();
    // The exact class id is what makes the cast to Camera below valid. Without a camera the stored
    // id stays 0, and RemoveFromManager then has nothing to undo.
    Component* camera = gameObject != nullptr ? gameObject->GetComponentExactClassID(Camera::kClassID) : nullptr;
    if (camera == nullptr)
        return;
    m_CameraInstanceID = camera->GetInstanceID();
    GetFlareManager().AddCamera(static_cast<Camera&>(*camera));
}

void FlareLayer::RemoveFromManager()
{
    if (m_CameraInstanceID == 0)
        return;
    GetFlareManager().RemoveCamera(m_CameraInstanceID);
    m_CameraInstanceID = 0;
}

void FlareLayer::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(FlareLayer),
                              &ProduceObjectOfClass<FlareLayer>, false);
}

void FlareLayer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &FlareLayer::RegisterClass, nullptr, nullptr, nullptr);
}
