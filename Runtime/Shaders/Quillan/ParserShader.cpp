/*
 * Fills in and merges the values a shader parse tree holds. Render states start from SetDefaults,
 * which also clears their tags and channel bindings. Tags and bindings can then be merged from
 * another set, with opposite precedence: MergeTags keeps what the receiver has, while
 * ParserBindChannels::Merge lets the incoming binding win. Property declarations are appended to a
 * list, their attributes sorted into flags and leftovers. Sub-program parameters go to a place
 * that depends on whether a constant buffer has been opened, so the order of calls matters there.
 */
#include "Runtime/Shaders/Quillan/ParserShader.h"

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"

namespace Quillan
{
ParserColor ParserColor::Literal(float red, float green, float blue, float alpha)
{
    ParserColor color;
    color.r = FloatVal::Literal(red);
    color.g = FloatVal::Literal(green);
    color.b = FloatVal::Literal(blue);
    color.a = FloatVal::Literal(alpha);
    return color;
}

// When several sources are merged in turn, the earliest one to supply a tag decides its value, so
// callers must merge the most specific source first.
void MergeTags(ParserTagMap& to, const ParserTagMap& from)
{
    for (const auto& tag : from)
        to.insert(tag); // insert keeps a value already present
}

void ParserBindChannels::Reset()
{
    // -1 marks a target without a source; 0 can't serve for that because it is a real source
    // number.
    for (int32_t& source : sourceForTarget)
        source = -1;
    targetMask = 0;
    sourceMask = 0;
}

// Targets 0 and 13 to 28 accept any source; the others accept only the listed pairs. For example,
// 2 to 2 and 4 to 12 pass, but 2 to 3 fails. Passing null for errors turns this into a silent
// query.
bool IsValidChannelBinding(int source, int target, ShaderErrors* errors)
{
    const bool valid = target == 0 || (target >= 13 && target <= 28) || (source == 0 && target == 1) ||
                       (source == 1 && target == 3) || (source == 2 && target == 2) ||
                       (source >= 3 && source <= 5 && target >= 4 && target <= 12);
    if (!valid && errors != nullptr)
        errors->AddError(FormatString("Invalid channel binding (%d to %d)", source, target), 0, false);
    return valid;
}

void ParserBindChannels::Bind(int source, int target, bool check, ShaderErrors* errors)
{
    if (check && !IsValidChannelBinding(source, target, errors))
        return;
    // Still needed when check is false, since target indexes the array and sets the shift. The
    // shift also requires kTargetCount to stay at or below 32.
    if (target < 0 || target >= kTargetCount)
        return;
    // Target 0 gets no slot or mask bit, but its source is still recorded in sourceMask below.
    if (target != 0)
    {
        sourceForTarget[target] = source;
        targetMask |= 1u << target;
    }
    if (source >= 0 && source < 32)
        sourceMask |= 1u << source;
}

void ParserBindChannels::Merge(const ParserBindChannels& other)
{
    // Starts at 1 because Bind never stores a source for target 0. Targets that other leaves
    // unbound keep their present source: with 2 bound here and 1 bound in other, both are bound
    // afterwards.
    for (int target = 1; target < kTargetCount; ++target)
    {
        const int source = other.sourceForTarget[target];
        // A recorded binding of an unknown source (-1) is carried over too; the runtime skips it.
        if (source == -1 && (other.targetMask & (1u << target)) == 0)
            continue;
        sourceForTarget[target] = source;
        targetMask |= 1u << target;
        if (source >= 0 && source < 32)
            sourceMask |= 1u << source;
    }
}

void ParserShaderState::SetDefaults()
{
    name.clear();
    zTest = FloatVal::Literal(4);
    zWrite = FloatVal::Literal(1);
    alphaTestFunction = FloatVal::Literal(0);
    alphaTestReference = FloatVal::Literal(0);
    shininess = FloatVal::Literal(0);
    cull = FloatVal::Literal(2);
    offsetFactor = FloatVal::Literal(0);
    offsetUnits = FloatVal::Literal(0);
    lighting = false;
    alphaToMask = FloatVal::Literal(0);
    srcBlend = FloatVal::Literal(1);
    destBlend = FloatVal::Literal(0);
    srcBlendAlpha = FloatVal::Literal(1);
    destBlendAlpha = FloatVal::Literal(0);
    blendOp = FloatVal::Literal(0);
    blendOpAlpha = FloatVal::Literal(0);
    colorMask = FloatVal::Literal(15);
    color = diffuse = ambient = specular = emission = ParserColor::Literal(0, 0, 0, 1);
    separateSpecular = false;
    stencil = stencilFront = stencilBack = ParserStencilOps();
    stencilReadMask = FloatVal::Literal(255);
    stencilWriteMask = FloatVal::Literal(255);
    stencilRef = FloatVal::Literal(0);
    // The fixed-function fog follows the global fog properties unless a Fog block sets literals.
    fogStart = FloatVal::Property(FastPropertyName().Init("orvel_FogStart"));
    fogEnd = FloatVal::Property(FastPropertyName().Init("orvel_FogEnd"));
    fogDensity = FloatVal::Property(FastPropertyName().Init("orvel_FogDensity"));
    fogColor = ParserColor::Literal(0, 0, 0, 0);
    // Has to follow the assignment of the literal, which replaces the whole colour and would wipe
    // out an ID set earlier.
    fogColor.propertyID = FastPropertyName().Init("orvel_FogColor");
    fogMode = -1;
    gpuProgramID = -1;
    colorMaterial = 0;
    channels.Reset();
    tags.clear();
    lod = 0;
}

// The two recognised attributes, matched in any case, become flag bits and are not stored as text;
// the rest keep their order. So "hideininspector" and "Foo" give kHideInInspector and an attribute
// list holding only "Foo".
ParserProperty::ParserProperty(std::string propertyName, std::string propertyDescription, int32_t propertyKind,
                               const std::vector<std::string>& propertyAttributes)
    : name(std::move(propertyName)), description(std::move(propertyDescription)), kind(propertyKind)
{
    for (const std::string& attribute : propertyAttributes)
    {
        if (StrICmp(attribute.c_str(), "HideInInspector") == 0)
            flags |= kHideInInspector;
        else if (StrICmp(attribute.c_str(), "PerRendererData") == 0)
            flags |= kPerRendererData;
        else
            attributes.push_back(attribute);
    }
}

// Always appends, without looking for an earlier property of the same name.
void AddColorProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, const float value[4])
{
    ParserProperty& property = list.emplace_back(std::move(name), std::move(description), ParserProperty::kColor, attributes);
    for (int i = 0; i < 4; ++i)
        property.defaults[i] = value[i];
}

void AddVectorProperty(ParserPropertyList& list, std::string name, std::string description,
                       const std::vector<std::string>& attributes, const float value[4])
{
    ParserProperty& property = list.emplace_back(std::move(name), std::move(description), ParserProperty::kVector, attributes);
    for (int i = 0; i < 4; ++i)
        property.defaults[i] = value[i];
}

void AddFloatProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, float value)
{
    ParserProperty& property = list.emplace_back(std::move(name), std::move(description), ParserProperty::kFloat, attributes);
    property.defaults[0] = value;
}

// Packs the three numbers as value, minimum, maximum, so 0.5 in 0 to 1 is stored as 0.5, 0, 1. The
// value is not clamped here.
void AddRangeProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, float value, float minimum, float maximum)
{
    ParserProperty& property = list.emplace_back(std::move(name), std::move(description), ParserProperty::kRange, attributes);
    property.defaults[0] = value;
    property.defaults[1] = minimum;
    property.defaults[2] = maximum;
}

// The default is a texture name rather than numbers, so defaults is left untouched.
void AddTextureProperty(ParserPropertyList& list, std::string name, std::string description,
                        const std::vector<std::string>& attributes, const ParserTextureOptions& options)
{
    ParserProperty& property = list.emplace_back(std::move(name), std::move(description), ParserProperty::kTexture, attributes);
    property.textureMatrixName = options.matrixName;
    property.defaultTextureName = options.defaultTextureName;
    property.dimension = options.dimension;
    property.texgenMode = options.texgenMode;
}

ParserSubProgram::ParserSubProgram()
{
    // Only capacity is reserved; the lists start empty and may grow past these sizes.
    vectorParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

// Once a constant buffer exists, parameters go to the last one; before that, to the sub-program's
// own list. A parameter must therefore be added after its buffer and before the next buffer is
// appended.
void ParserSubProgram::AddVectorParam(ParserVectorParam param)
{
    if (!constantBuffers.empty())
        constantBuffers.back().vectorParams.push_back(std::move(param));
    else
        vectorParams.push_back(std::move(param));
}

// Follows the same placement rule as AddVectorParam; the two must agree, or one buffer's
// parameters would be split between lists.
void ParserSubProgram::AddMatrixParam(ParserMatrixParam param)
{
    if (!constantBuffers.empty())
        constantBuffers.back().matrixParams.push_back(std::move(param));
    else
        matrixParams.push_back(std::move(param));
}

void ParserSubProgram::SetKeywords(const std::vector<std::string>& names)
{
    // Clearing first makes each call replace the earlier keyword set instead of adding to it.
    keywordMask[0] = keywordMask[1] = 0;
    for (const std::string& keyword : names)
    {
        const int index = ShaderKeywordMap::Create(keyword.c_str());
        // The mask has two 32-bit words, so indices outside 0 to 63 are skipped to keep the write
        // in bounds. Index 37 sets bit 5 of word 1.
        if (index >= 0 && index < 64)
            keywordMask[index >> 5] |= 1u << (index & 31);
    }
}
} // namespace Quillan
