/*
 * Connects animation curves to renderers through three bindings: blend shape weights, material
 * slots and material property values. GenerateBinding turns a curve's attribute text into a 32-bit
 * number. BindValue then resolves that number against a target and packs the result into the
 * pointer-sized value of a BoundValue, which the get and set methods unpack on each access.
 * Registration creates one shared object per binding and hands it to the animation binding cache,
 * so it has to run before the getters at the end return anything. Unregistration withdraws the
 * objects from the cache and then deletes them.
 */
#include "Runtime/Meshes/RendererAnimationBindings.h"

#include "Runtime/Core/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <zlib.h>

#include <cstring>

namespace
{
// Code below skips these prefixes with sizeof minus 1, which leaves out the terminating zero. That
// works only while they stay arrays; as plain pointers, sizeof would give the pointer's size.
constexpr const char kBlendShapePrefix[] = "blendShape.";
constexpr const char kBlendShapeWeightsPath[] = "m_BlendShapeWeights.Array.data[";
constexpr const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPropertyPrefix[] = "material.";

float ColourComponent(const ColorRGBAf& colour, uint32_t component)
{
    // The mask keeps the index within the four entries whatever is passed in: 0 to 3 select r, g,
    // b, a, and 5 would select g.
    const float values[4] = {colour.r, colour.g, colour.b, colour.a};
    return values[component & 3u];
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A plain decimal number (an optional minus, then at least one digit) at text[begin...], ending at
// a character that is no digit; false for anything else or a value beyond 32 bits.
bool ParseDecimal(const std::string& text, size_t begin, long long& out)
{
    // Parsing starts at the digits just after a prefix: "12]" gives 12 and "-3]" gives -3, while
    // "]", "-" and an empty rest fail. On failure out is left as it was.
    size_t at = begin;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative)
        ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        // The limit is tested after every digit, so value is at most 0xFFFFFFFF before the next
        // multiplication and a long run of digits cannot overflow the 64-bit number.
        value = value * 10 + (text[at] - '0');
        if (value > 0xFFFFFFFFll)
            return false;
    }
    out = negative ? -value : value;
    return true;
}

SkinnedMeshRenderer* AsSkinnedRenderer(Object* object)
{
    // The class ID is tested before the static_cast, which checks nothing itself. Null or an
    // object of another class gives null, and callers treat that as nothing to animate.
    return object != nullptr && IsDerivedFrom(object->GetClassID(), kSkinnedMeshRendererClassID)
               ? static_cast<SkinnedMeshRenderer*>(object)
               : nullptr;
}

Renderer* AsRenderer(Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetClassID(), kRendererClassID) ? static_cast<Renderer*>(object) : nullptr;
}

int ChannelIndexFromHash(const Mesh& mesh, uint32_t hash)
{
    // Linear search by name hash. When two channels share a hash the first one wins, and -1 means
    // the mesh has no such channel.
    const auto& channels = mesh.GetBlendShapes().channels;
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].nameHash == hash)
            return static_cast<int>(i);
    return -1;
}

// The renderer's property block as an editable copy (empty without one).
ShaderPropertyBlock CopyCustomProperties(const Renderer& renderer)
{
    // Edits go through a copy because the renderer offers its block only by value here.
    // SetFloatValue changes one property in the copy and writes the whole block back, which keeps
    // the other overrides.
    ShaderPropertyBlock block;
    renderer.GetPropertyBlock(block);
    return block;
}

// Owned here, created together and deleted together, so a null s_BlendShapes stands for all three
// being absent.
BlendshapePropertyBinding* s_BlendShapes = nullptr;
RendererAnimationBinding* s_MaterialSlots = nullptr;
RendererMaterialAnimationBinding* s_MaterialProperties = nullptr;
} // namespace

uint32_t ComputeBlendShapeNameHash(const std::string& name)
{
    // The inner crc32 call with a null buffer returns zlib's starting value. The result is
    // compared with each channel's nameHash, so both must be computed the same way or no curve
    // finds its channel.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(name.data()),
                                       static_cast<uInt>(name.size())));
}

// ---- Blend shapes ---------------------------------------------------------------------------

bool BlendshapePropertyBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve) const
{
    // Only the yes or no answer matters to this overload; the generated number is thrown away.
    GenericBinding scratch;
    return GenerateBinding(attribute, isPPtrCurve, scratch);
}

bool BlendshapePropertyBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    if (isPPtrCurve || !StartsWith(attribute, kBlendShapePrefix))
        return false;
    // Only the part after the prefix is hashed: "blendShape.Smile" stores the hash of "Smile".
    // Whether a mesh has that channel is not known until BindValue.
    binding.attribute = ComputeBlendShapeNameHash(attribute.substr(sizeof(kBlendShapePrefix) - 1));
    return true;
}

int BlendshapePropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const
{
    SkinnedMeshRenderer* renderer = AsSkinnedRenderer(&target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return kBoundValueUnbound;
    // The name is looked up once, at bind time. Later reads and writes use the stored channel
    // index directly, so a mesh with a different channel order needs a new bind.
    const int channel = ChannelIndexFromHash(*mesh, binding.attribute);
    if (channel < 0)
        return kBoundValueUnbound;
    // The pointer field carries the channel number itself, not an address, and must never be
    // dereferenced. The accessors cast it back through intptr_t.
    bound.value = reinterpret_cast<void*>(static_cast<intptr_t>(channel));
    bound.target = &target;
    bound.kind = kBlendShapeBindingType;
    // The bound value keeps a raw pointer to this binding, so it must not be used after
    // UnregisterRendererAnimationBindings has deleted the object.
    bound.binding = const_cast<BlendshapePropertyBinding*>(this);
    return kBoundValueTypeFloat;
}

float BlendshapePropertyBinding::GetFloatValue(const BoundValue& bound) const
{
    SkinnedMeshRenderer* renderer = AsSkinnedRenderer(bound.target);
    // A target that is no skinned renderer reads as 0, and the setter below ignores it.
    return renderer != nullptr ? renderer->GetBlendShapeWeight(static_cast<int>(reinterpret_cast<intptr_t>(bound.value))) : 0.0f;
}

void BlendshapePropertyBinding::SetFloatValue(const BoundValue& bound, float value) const
{
    if (SkinnedMeshRenderer* renderer = AsSkinnedRenderer(bound.target))
        renderer->SetBlendShapeWeight(static_cast<int>(reinterpret_cast<intptr_t>(bound.value)), value);
}

std::string BlendshapePropertyBinding::PathToAttribute(Object& target, const std::string& path) const
{
    long long index = 0;
    // Translates an indexed path into a named attribute: with channel 3 called "Smile",
    // "m_BlendShapeWeights.Array.data[3]" becomes "blendShape.Smile". An empty string reports
    // failure.
    if (!StartsWith(path, kBlendShapeWeightsPath) || !ParseDecimal(path, sizeof(kBlendShapeWeightsPath) - 1, index))
        return std::string();
    SkinnedMeshRenderer* renderer = AsSkinnedRenderer(&target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (mesh == nullptr || index < 0 || static_cast<size_t>(index) >= mesh->GetBlendShapes().channels.size())
        return std::string();
    return std::string(kBlendShapePrefix) + mesh->GetBlendShapes().channels[static_cast<size_t>(index)].name;
}

std::string BlendshapePropertyBinding::AttributeToPath(uint32_t index) const
{
    return FormatString("%s%u]", kBlendShapeWeightsPath, index);
}

bool BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath,
                                                                       std::string& outAttribute) const
{
    // A null path must be caught here, since building a std::string from a null pointer is
    // undefined.
    outAttribute = propertyPath != nullptr ? PathToAttribute(target, propertyPath) : std::string();
    return !outAttribute.empty();
}

bool BlendshapePropertyBinding::CurveAttributeToSerializedPath(const BoundValue& bound, const std::string& /*attribute*/,
                                                               std::string& outPath) const
{
    // The path comes from the bound channel number alone, so channel 3 gives
    // "m_BlendShapeWeights.Array.data[3]" and the attribute text is not consulted.
    outPath = AttributeToPath(static_cast<uint32_t>(reinterpret_cast<intptr_t>(bound.value)));
    return true;
}

// ---- Material slots -------------------------------------------------------------------------

bool RendererAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve) const
{
    GenericBinding scratch;
    return GenerateBinding(attribute, isPPtrCurve, scratch);
}

bool RendererAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    // Slots hold object references, so only reference curves qualify, the reverse of the other two
    // bindings. "m_Materials.Array.data[2]" yields slot 2.
    if (!isPPtrCurve || !StartsWith(attribute, kMaterialSlotPrefix) || attribute.find(']') == std::string::npos)
        return false;
    long long slot = 0;
    // Any negative slot (not only -1) names no material slot.
    if (!ParseDecimal(attribute, sizeof(kMaterialSlotPrefix) - 1, slot) || slot < 0)
        return false;
    // Nothing is lost in the cast: ParseDecimal has already refused values above 32 bits and
    // negatives were refused above.
    binding.attribute = static_cast<uint32_t>(slot);
    return true;
}

int RendererAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const
{
    // Binding succeeds for any slot number. The range is checked on each read and write instead,
    // against the material count at that moment.
    bound.value = reinterpret_cast<void*>(static_cast<uintptr_t>(binding.attribute));
    bound.target = &target;
    bound.kind = kRendererMaterialSlotBindingType;
    bound.binding = const_cast<RendererAnimationBinding*>(this);
    return kBoundValueTypeMaterial;
}

void RendererAnimationBinding::SetPPtrValue(const BoundValue& bound, int instanceID) const
{
    Renderer* renderer = AsRenderer(bound.target);
    const uintptr_t slot = reinterpret_cast<uintptr_t>(bound.value);
    // Testing the slot first means a curve for a slot that does not exist is dropped silently,
    // rather than reaching SetMaterial, which reports it.
    if (renderer != nullptr && slot < static_cast<uintptr_t>(renderer->GetMaterialCount()))
        renderer->SetMaterial(PPtr<Material>(instanceID), static_cast<int>(slot));
}

int RendererAnimationBinding::GetPPtrValue(const BoundValue& bound) const
{
    Renderer* renderer = AsRenderer(bound.target);
    const uintptr_t slot = reinterpret_cast<uintptr_t>(bound.value);
    // Instance ID 0 stands for no material, here also for a wrong target or a slot out of range.
    if (renderer == nullptr || slot >= static_cast<uintptr_t>(renderer->GetMaterialCount()))
        return 0;
    return renderer->GetMaterial(static_cast<int>(slot)).GetInstanceID();
}

// ---- Material properties --------------------------------------------------------------------

bool RendererMaterialAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve) const
{
    GenericBinding scratch;
    return GenerateBinding(attribute, isPPtrCurve, scratch);
}

bool RendererMaterialAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve,
                                                       GenericBinding& binding) const
{
    if (isPPtrCurve || !StartsWith(attribute, kMaterialPropertyPrefix))
        return false;
    const std::string rest = attribute.substr(sizeof(kMaterialPropertyPrefix) - 1);
    const size_t dot = rest.find('.');
    // Without a second dot the whole rest is the name of a float property, as in
    // "material._Glossiness".
    if (dot == std::string::npos)
    {
        binding.attribute = MakeWord(ComputePropertyNameHash(rest.c_str()), 0, kFloat);
        return true;
    }
    // Exactly one character must follow the first dot. In "_Color.r" the dot is at 6 and the size
    // is 8, which passes; "_Color.rg" and "_Color." are rejected.
    if (rest.size() != dot + 2)
        return false;
    static constexpr char kColour[] = "rgba";
    static constexpr char kVector[] = "xyzw";
    const char c = rest[dot + 1];
    uint32_t kind = 0, component = 0;
    // strchr also matches the terminating zero of the string it searches, so a zero character has
    // to be excluded explicitly. The two letter sets share no letter, so the letter alone decides
    // between colour and vector: "b" is colour component 2, "y" vector component 1.
    if (const char* at = std::strchr(kColour, c); at != nullptr && c != '\0')
    {
        kind = kColorComponent;
        component = static_cast<uint32_t>(at - kColour);
    }
    else if (const char* v = std::strchr(kVector, c); v != nullptr && c != '\0')
    {
        kind = kVectorComponent;
        component = static_cast<uint32_t>(v - kVector);
    }
    else
        return false;
    binding.attribute = MakeWord(ComputePropertyNameHash(rest.substr(0, dot).c_str()), component, kind);
    return true;
}

int RendererMaterialAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const
{
    // Swaps the low 28 bits from name hash to property id and keeps the top four, which hold
    // component and kind. Accessors then need no name lookup for each animated value.
    const int id = FastPropertyName::InitByHash(binding.attribute & 0x0FFFFFFFu);
    const uint32_t word = (static_cast<uint32_t>(id) & 0x0FFFFFFFu) | (binding.attribute & 0xF0000000u);
    bound.value = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
    bound.target = &target;
    bound.kind = kRendererMaterialPropertyBindingType;
    bound.binding = const_cast<RendererMaterialAnimationBinding*>(this);
    return kBoundValueTypeFloat;
}

namespace
{
// The unpacked form of a bound material value; id is negative when the property name was unknown.
struct MaterialWord
{
    int id;
    uint32_t component;
    uint32_t kind;
};

MaterialWord DecodeWord(const BoundValue& bound)
{
    // Bits 0 to 27 are the id, 28 and 29 the component, 30 and 31 the kind. For example 0x20000005
    // gives id 5, component 2, kind 0.
    const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.value));
    int id = static_cast<int>(word & 0x0FFFFFFFu);
    // An unknown name bound as -1: its low 28 bits are all ones.
    if (id == 0x0FFFFFFF)
        id = -1;
    return {id, (word >> 28) & 3u, (word >> 30) & 3u};
}
} // namespace

void RendererMaterialAnimationBinding::SetFloatValue(const BoundValue& bound, float value) const
{
    Renderer* renderer = AsRenderer(bound.target);
    const MaterialWord word = DecodeWord(bound);
    if (renderer == nullptr || word.id < 0)
        return;
    // Values go into the renderer's own property block, so materials shared with other renderers
    // stay unchanged.
    ShaderPropertyBlock block = CopyCustomProperties(*renderer);
    switch (word.kind)
    {
    case kVectorComponent: block.ReplacePartialFloatProperty(word.id, value, 4, static_cast<int>(word.component)); break;
    case kColorComponent: block.ReplacePartialColorProperty(word.id, value, 4, static_cast<int>(word.component)); break;
    case kFloat: block.ReplacePropertyFloat(word.id, value); break;
    // An unrecognised kind leaves before the write-back, so the renderer's block is not touched.
    default: return;
    }
    // The view is taken from the local block, which has to stay alive until SetCustomProperties
    // has copied from it.
    const MaterialPropertyBlockView view = block.GetView();
    renderer->SetCustomProperties(&view); // copies the values and recomputes the block's hash
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundValue& bound) const
{
    Renderer* renderer = AsRenderer(bound.target);
    const MaterialWord word = DecodeWord(bound);
    if (renderer == nullptr || word.id < 0)
        return 0.0f;
    // Overrides are consulted first because they are drawn over the materials' values. A block
    // that lacks the property falls through to the materials below.
    if (renderer->GetCustomProperties() != nullptr)
    {
        const ShaderPropertyBlock block = CopyCustomProperties(*renderer);
        if (word.kind == kVectorComponent)
        {
            if (const float* v = block.GetVector(word.id))
                return v[word.component];
        }
        else if (word.kind == kColorComponent)
        {
            ColorRGBAf colour;
            if (block.GetColor(word.id, colour))
                return ColourComponent(colour, word.component);
        }
        else if (word.kind == kFloat)
        {
            if (const float* f = block.GetFloat(word.id))
                return *f;
        }
    }
    for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        Material* material = renderer->GetMaterial(slot).Get();
        // Empty slots and materials without the property are skipped, so the first slot that has
        // it supplies the value, even when later materials hold a different one.
        if (material == nullptr || !material->HasProperty(word.id))
            continue;
        if (word.kind == kFloat)
            return material->GetFloat(word.id);
        // Vectors are read through the colour getter too, with x, y, z, w taken as r, g, b, a.
        return ColourComponent(material->GetColor(word.id), word.component);
    }
    return 0.0f;
}

// ---- Registration ---------------------------------------------------------------------------

void RegisterRendererAnimationBindings()
{
    // Repeated calls reuse the existing objects. They are created even when there is no cache yet,
    // so a later call can still register them.
    if (s_BlendShapes == nullptr)
    {
        s_BlendShapes = new BlendshapePropertyBinding();
        s_MaterialSlots = new RendererAnimationBinding();
        s_MaterialProperties = new RendererMaterialAnimationBinding();
    }
    AnimationBindingCache* cache = GetAnimationBindingCache();
    if (cache == nullptr)
        return;
    cache->RegisterBinding(kSkinnedMeshRendererClassID, kBlendShapeBindingType, s_BlendShapes);
    cache->RegisterBinding(kRendererClassID, kRendererMaterialSlotBindingType, s_MaterialSlots);
    cache->RegisterBinding(kRendererClassID, kRendererMaterialPropertyBindingType, s_MaterialProperties);
}

void UnregisterRendererAnimationBindings()
{
    if (AnimationBindingCache* cache = GetAnimationBindingCache())
    {
        // Withdrawn before the deletes below, so the cache is not left pointing at freed objects.
        cache->UnregisterBinding(kBlendShapeBindingType, s_BlendShapes);
        cache->UnregisterBinding(kRendererMaterialSlotBindingType, s_MaterialSlots);
        cache->UnregisterBinding(kRendererMaterialPropertyBindingType, s_MaterialProperties);
    }
    delete s_BlendShapes;
    delete s_MaterialSlots;
    delete s_MaterialProperties;
    // Clearing the pointers lets a later registration create new objects and makes a second
    // unregistration delete only null, which is harmless.
    s_BlendShapes = nullptr;
    s_MaterialSlots = nullptr;
    s_MaterialProperties = nullptr;
}

// These three return null before registration and after unregistration. Callers borrow the object
// and must not delete it.
BlendshapePropertyBinding* GetBlendshapePropertyBinding() { return s_BlendShapes; }
RendererAnimationBinding* GetRendererAnimationBinding() { return s_MaterialSlots; }
RendererMaterialAnimationBinding* GetRendererMaterialAnimationBinding() { return s_MaterialProperties; }
