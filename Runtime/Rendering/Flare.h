#pragma once
// Flares: a Flare asset describes a set of textured quads (its elements) spread along the line
// from a bright source to the screen centre, cut from one atlas texture. A LensFlare component
// (and a light with a flare, Light.h) keeps an entry in the global flare manager
// (FlareManager.h); a FlareLayer on a camera's game object makes that camera draw the entries.
//
// Flare (class id 121, a NamedObject). Stored form, after m_Name: "m_FlareTexture"
// (PPtr<Texture>, meta flag 0x800), "m_TextureLayout" (int, 0x800), "m_Elements" (vector of
// "FlareElement", 0x800), "m_UseFog" (bool). A FlareElement is "m_ImageIndex" (unsigned int),
// "m_Position", "m_Size" (float), "m_Color" (ColorRGBA), all 0x800, then the bools
// "m_UseLightColor", "m_Rotate", "m_Zoom", "m_Fade". Every bool is one byte with no alignment
// after it, so an element is 32 bytes in the stream; the element array may also lie in the
// resource image (count x 32 bytes).
//
// LensFlare (class id 123, a Behaviour). Stored form, after the Behaviour part: "m_Flare"
// (PPtr<Flare>, 0x800), "m_Color" (ColorRGBA, 0x800), "m_Brightness", "m_FadeSpeed" (float),
// "m_IgnoreLayers" (BitField), "m_Directional" (bool).
//
// FlareLayer (class id 124, a Behaviour) stores nothing of its own.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

class Texture;

struct FlareElement
{
    // The bytes one element takes in the stream.
    static constexpr size_t kStoredSize = 32;

    uint32_t m_ImageIndex = 0;
    // 0 on the source, 1 on the view axis at the source's depth; beyond extends the line.
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    // Only with m_UseLightColor: the colour also follows the flare's brightness.
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An element is never less than its 32 stored bytes, so a read count of elements that cannot fit
// in what is left of the data is refused before anything is allocated.
template <>
struct SerializeTraits<FlareElement>
{
    static const char* GetTypeString() { return FlareElement::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = FlareElement::kStoredSize;

    template <class TransferFunction>
    static void Transfer(FlareElement& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// The texture rectangle of one atlas image.
struct FlareAtlasRect
{
    float uMin = 0.0f;
    float uMax = 0.0f;
    float vMin = 0.0f;
    float vMax = 0.0f;
};

// The rectangle of image index in an atlas of the layout, inset by the half texel (hx, hy).
// Layout 0: one large image over the first half, four small ones over the other half. Layout 1:
// one large, two medium and eight small images. Layout n >= 2: an (n - 1) x (n - 1) grid. A
// layout below 0 is taken as 0.
FlareAtlasRect GetFlareAtlasRect(int layout, uint32_t index, float hx, float hy);

class Flare : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Flare, NamedObject)

    Flare(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // One default element, layout 0, fog on.
    void Reset() override;
    // The half texel size is recomputed at the next draw (the atlas may have changed).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    const std::vector<FlareElement>& GetElements() const { return m_Elements; }
    void SetElements(std::vector<FlareElement> elements) { m_Elements = std::move(elements); }
    PPtr<Texture> GetTexture() const { return m_FlareTexture; }
    // Also asks for the half texel size to be recomputed.
    void SetTexture(PPtr<Texture> texture);
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

    // Half of the atlas's texel size: computed from the texture (0, 0 without one) while it is
    // (-1, -1), then kept.
    void GetHalfTexelSize(Texture* atlas, float& outX, float& outY);

private:
    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
    // (-1, -1): to be recomputed.
    float m_HalfTexelSize[2] = {0.0f, 0.0f};
};

class LensFlare : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(LensFlare, Behaviour)
    // The layers 1 and 2 (transparent effects, ignore raycast) do not hide a lens flare.
    static constexpr uint32_t kDefaultIgnoreLayers = 6;

    LensFlare(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    // The Behaviour part, then the entry follows the loaded values (unless mode bit 0 is set).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Registers the "OnTransformChanged" handler; the clean-up empties the flare manager.
    static void InitializeClass();
    static void CleanupClass();
    // The lights' flare calls (SetLightFlareCalls), entered and taken out by the rendering
    // module's registration (RenderingRegistration.h).
    static void InstallLightFlareCalls();
    static void RemoveLightFlareCalls();

    PPtr<Flare> GetFlare() const { return m_Flare; }
    void SetFlare(PPtr<Flare> flare);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness);
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetFadeSpeed(float speed);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t layers);
    bool GetDirectional() const { return m_Directional; }
    void SetDirectional(bool directional);

    // The manager entry, -1 while not added.
    int GetFlareHandle() const { return m_FlareHandle; }
    // Hands the current values to the manager entry; nothing while not registered.
    void UpdateFlareEntry();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    uint32_t m_IgnoreLayers = kDefaultIgnoreLayers;
    int32_t m_FlareHandle = -1;
    bool m_Directional = false;
};

class FlareLayer : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)

    FlareLayer(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()

protected:
    // Gives the camera of the game object its brightness values in the flare manager, and takes
    // them away again (by the camera's id, which outlives a camera destroyed first).
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    int32_t m_CameraInstanceID = 0;
};
