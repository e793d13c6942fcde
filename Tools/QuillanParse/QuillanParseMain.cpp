// quillan-parse FILE...: parses each shader text and prints its parse tree (properties,
// sub-shaders, passes with their render state, texture stages and programs) and then its error
// list with line numbers. Exit status 0 when every text parsed without errors, 1 when some text
// has errors, 2 for a bad command line (a wrong option, a missing value, a file that cannot be
// read: one line on the error stream, and nothing is parsed).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/RegularFileReader.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

using namespace Quillan;

namespace
{
constexpr int kDefaultRenderer = 11; // OpenGL ES 3, the player's default device
// Far beyond any shader text; a larger file is no shader and is not read.
constexpr int64_t kMaxShaderTextBytes = 64 << 20;

// A value is either a number or a reference to a material property; the reference prints as the
// property's name in brackets, as in "[_Cutoff]". The longest "%g" text of a float fits easily
// into the 32 bytes.
std::string Value(const FloatVal& value)
{
    if (value.IsReference())
        return std::string("[") + FastPropertyName::GetName(value.ref) + "]";
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value.val);
    return text;
}

// A colour can come from one property as a whole (an ID other than -1) or from four components,
// each of which may again be a reference: "(1, 0.5, [_Alpha], 1)".
std::string Color(const ParserColor& color)
{
    if (color.propertyID != -1)
        return std::string("[") + FastPropertyName::GetName(color.propertyID) + "]";
    return "(" + Value(color.r) + ", " + Value(color.g) + ", " + Value(color.b) + ", " + Value(color.a) + ")";
}

std::string Tags(const ParserTagMap& tags)
{
    std::string text = "{";
    // A length above 1 means that something already follows the brace, so a space is needed first:
    // "{A=B C=D}". An empty map gives "{}".
    for (const auto& [key, value] : tags)
        text += std::string(text.size() > 1 ? " " : "") + GetShaderTagName(key) + "=" + GetShaderTagName(value);
    return text + "}";
}

// Prints one pass's whole render state. Modes such as ZTest or Cull appear as the parser's
// numbers, or as a property's name, since any FloatVal may be a reference.
void PrintState(const ParserShaderState& s, const char* indent)
{
    // The strings made by Value and Color are temporaries that live until the end of the full
    // statement, so their c_str() pointers hold for the call. Do not move such a pointer into a
    // variable of its own.
    std::printf("%sZTest %s ZWrite %s Cull %s Offset %s, %s AlphaTest %s %s AlphaToMask %s ColorMask %s\n", indent,
                Value(s.zTest).c_str(), Value(s.zWrite).c_str(), Value(s.cull).c_str(), Value(s.offsetFactor).c_str(),
                Value(s.offsetUnits).c_str(), Value(s.alphaTestFunction).c_str(), Value(s.alphaTestReference).c_str(),
                Value(s.alphaToMask).c_str(), Value(s.colorMask).c_str());
    std::printf("%sBlend %s %s, %s %s BlendOp %s, %s\n", indent, Value(s.srcBlend).c_str(), Value(s.destBlend).c_str(),
                Value(s.srcBlendAlpha).c_str(), Value(s.destBlendAlpha).c_str(), Value(s.blendOp).c_str(),
                Value(s.blendOpAlpha).c_str());
    std::printf("%sLighting %s SeparateSpecular %s ColorMaterial %d Color %s Shininess %s\n", indent,
                s.lighting ? "On" : "Off", s.separateSpecular ? "On" : "Off", s.colorMaterial, Color(s.color).c_str(),
                Value(s.shininess).c_str());
    std::printf("%sMaterial diffuse %s ambient %s specular %s emission %s\n", indent, Color(s.diffuse).c_str(),
                Color(s.ambient).c_str(), Color(s.specular).c_str(), Color(s.emission).c_str());
    std::printf("%sFog mode %d color %s density %s range %s, %s\n", indent, s.fogMode, Color(s.fogColor).c_str(),
                Value(s.fogDensity).c_str(), Value(s.fogStart).c_str(), Value(s.fogEnd).c_str());
    // Each triple gives the general, the front-face and the back-face setting, in that order.
    std::printf("%sStencil ref %s read %s write %s comp %s/%s/%s pass %s/%s/%s fail %s/%s/%s zfail %s/%s/%s\n", indent,
                Value(s.stencilRef).c_str(), Value(s.stencilReadMask).c_str(), Value(s.stencilWriteMask).c_str(),
                Value(s.stencil.comp).c_str(), Value(s.stencilFront.comp).c_str(), Value(s.stencilBack.comp).c_str(),
                Value(s.stencil.pass).c_str(), Value(s.stencilFront.pass).c_str(), Value(s.stencilBack.pass).c_str(),
                Value(s.stencil.fail).c_str(), Value(s.stencilFront.fail).c_str(), Value(s.stencilBack.fail).c_str(),
                Value(s.stencil.zFail).c_str(), Value(s.stencilFront.zFail).c_str(), Value(s.stencilBack.zFail).c_str());
    std::string bindings;
    // Bit n of the mask says that target n is bound; target 0 is not listed. Source 2 feeding
    // target 3 prints as " 2->3", and the leading space lets the list follow straight after the
    // word "bindings".
    for (int target = 1; target < ParserBindChannels::kTargetCount; ++target)
        if ((s.channels.targetMask & (1u << target)) != 0)
            bindings += " " + std::to_string(s.channels.sourceForTarget[target]) + "->" + std::to_string(target);
    std::printf("%sGpuProgramID %d LOD %d tags %s bindings%s\n", indent, s.gpuProgramID, s.lod, Tags(s.tags).c_str(),
                bindings.empty() ? " none" : bindings.c_str());
}

void PrintPrograms(const ParserPass& pass)
{
    // Indexed by program slot. Slot 0 has no name and the loop skips it. A new slot needs its name
    // added here, or its entry would be a null pointer handed to printf.
    static const char* const kKinds[kProgramSlotCount] = {"", "vp", "fp", "gp", "hp", "dp"};
    for (int kind = 1; kind < kProgramSlotCount; ++kind)
    {
        // Slots the pass has no program for are null and print nothing.
        if (pass.programs[kind] == nullptr)
            continue;
        std::printf("      program \"%s\": %zu sub-program(s)\n", kKinds[kind], pass.programs[kind]->subPrograms.size());
        // The upper mask word goes first, so that the two read as one 64-bit number: words [0] = 5
        // and [1] = 1 print as 0000000100000005.
        for (const auto& sub : pass.programs[kind]->subPrograms)
            std::printf("        %zu bytes of text, keywords %08x%08x, %zu vector, %zu matrix, %zu texture, %zu buffer "
                        "parameter(s), %zu constant buffer(s)\n",
                        sub->programText.size(), sub->keywordMask[1], sub->keywordMask[0], sub->vectorParams.size(),
                        sub->matrixParams.size(), sub->textureParams.size(), sub->bufferParams.size(),
                        sub->constantBuffers.size());
    }
}

void PrintShader(const ParserShader& shader)
{
    // The order must follow the numbers of the property kinds, 0 to 4; a kind outside them prints
    // as "?".
    static const char* const kKinds[] = {"Color", "Vector", "Float", "Range", "Texture"};
    std::printf("shader \"%s\"\n", shader.name.c_str());
    std::printf("  properties: %zu\n", shader.properties.size());
    for (const ParserProperty& p : shader.properties)
    {
        std::printf("    %s \"%s\" %s", p.name.c_str(), p.description.c_str(),
                    p.kind >= 0 && p.kind <= 4 ? kKinds[p.kind] : "?");
        // A texture has a dimension and a default texture's name in place of numbers. The other
        // kinds print all four defaults, even those that use fewer.
        if (p.kind == ParserProperty::kTexture)
            std::printf(" dimension %d \"%s\" texgen %d matrix \"%s\"", p.dimension, p.defaultTextureName.c_str(),
                        p.texgenMode, p.textureMatrixName.c_str());
        else
            std::printf(" (%g, %g, %g, %g)", p.defaults[0], p.defaults[1], p.defaults[2], p.defaults[3]);
        std::printf(" flags %u", p.flags);
        for (const std::string& attribute : p.attributes)
            std::printf(" [%s]", attribute.c_str());
        std::printf("\n");
    }
    for (size_t i = 0; i < shader.subShaders.size(); ++i)
    {
        const ParserSubShader& sub = *shader.subShaders[i];
        std::printf("  subshader %zu: LOD %d tags %s, %zu pass(es)\n", i, sub.lod, Tags(sub.tags).c_str(), sub.passes.size());
        for (size_t j = 0; j < sub.passes.size(); ++j)
        {
            // The kind alone decides the cast, which is not checked at run time: whatever is
            // neither a UsePass nor a GrabPass is taken as an ordinary pass, so a new kind needs
            // its own branch before that point.
            const ParserBasePass& base = *sub.passes[j];
            if (base.kind == ParserBasePass::kUse)
            {
                std::printf("    pass %zu: UsePass \"%s\"\n", j, static_cast<const ParserUsePass&>(base).name.c_str());
                continue;
            }
            if (base.kind == ParserBasePass::kGrab)
            {
                const auto& grab = static_cast<const ParserGrabPass&>(base);
                std::printf("    pass %zu: GrabPass \"%s\" texture \"%s\" tags %s\n", j, grab.name.c_str(),
                            grab.textureName.c_str(), Tags(grab.tags).c_str());
                continue;
            }
            const auto& pass = static_cast<const ParserPass&>(base);
            std::printf("    pass %zu: \"%s\"\n", j, pass.state.name.c_str());
            PrintState(pass.state, "      ");
            // A matrix property of -1 means that the stage has none. The two combiners are printed
            // as raw hexadecimal words.
            for (const ParserTextureStage& stage : pass.stages)
                std::printf("      SetTexture [%s] combine %08x, %08x matrix %s constant %s\n",
                            FastPropertyName::GetName(stage.textureProperty), stage.colorCombiner, stage.alphaCombiner,
                            stage.matrixProperty == -1 ? "none" : FastPropertyName::GetName(stage.matrixProperty),
                            stage.hasConstantColor ? Color(stage.constantColor).c_str() : "none");
            PrintPrograms(pass);
        }
    }
    for (const auto& [name, value] : shader.dependencies)
        std::printf("  dependency \"%s\" = \"%s\"\n", name.c_str(), value.c_str());
    if (!shader.customEditor.empty())
        std::printf("  custom editor \"%s\"\n", shader.customEditor.c_str());
    // The "(off)" mark tells a fallback that was switched off from one whose name is merely empty.
    std::printf("  fallback \"%s\"%s\n", shader.fallback.c_str(), shader.fallbackOff ? " (off)" : "");
}
} // namespace

// Works in three rounds: the options, then reading all the files, then parsing and printing them
// one by one. The first two can end with status 2 before anything is written to the standard
// output.
int main(int argc, char** argv)
{
    // The command line: "--renderer KIND" before the files, "--" ends the options. A wrong or
    // missing value is one line and status 2, and nothing is parsed.
    int renderer = kDefaultRenderer;
    int first = 1;
    // Only arguments starting with two dashes are options; "-" or "-x" is taken as a file name.
    // When --renderer is given more than once, the last one counts.
    while (first < argc && std::strncmp(argv[first], "--", 2) == 0)
    {
        const char* option = argv[first];
        // Lets a file whose own name starts with "--" be given after it.
        if (std::strcmp(option, "--") == 0)
        {
            ++first;
            break;
        }
        if (std::strcmp(option, "--renderer") != 0)
        {
            std::fprintf(stderr, "quillan-parse: unknown option '%s'\n", option);
            return 2;
        }
        if (first + 1 >= argc)
        {
            std::fprintf(stderr, "quillan-parse: --renderer needs a renderer kind (a number from 0 to 1000)\n");
            return 2;
        }
        const char* text = argv[first + 1];
        char* end = nullptr;
        errno = 0;
        // strtol sets errno only on failure, which is why it is cleared first. No digits at all
        // leave end at text, "11x" leaves end on the x, and a number too large for a long sets
        // errno; the range check then keeps the cast to int exact.
        const long value = std::strtol(text, &end, 10);
        if (end == text || *end != 0 || errno != 0 || value < 0 || value > 1000)
        {
            std::fprintf(stderr, "quillan-parse: --renderer needs a renderer kind (a number from 0 to 1000), not '%s'\n",
                         text);
            return 2;
        }
        renderer = static_cast<int>(value);
        // Steps over the option and its value together.
        first += 2;
    }
    if (first >= argc)
    {
        std::fprintf(stderr, "usage: quillan-parse [--renderer KIND] FILE...\n"
                             "Prints the parse tree and the errors of each shader text (renderer kind %d unless given);\n"
                             "exit status 1 when a text has errors, 2 for a bad command line or a file that cannot be read.\n",
                     kDefaultRenderer);
        return 2;
    }

    // Every text is read before any is parsed, through the regular-file reader: a folder, a FIFO
    // or a device given as a shader text is refused at once (never waited on), as a missing file is.
    std::vector<std::string> texts(static_cast<size_t>(argc - first));
    // The loop goes on after a bad file, so that one run names all the unreadable ones.
    bool unreadable = false;
    for (int i = first; i < argc; ++i)
    {
        std::string error;
        // The texts are numbered from 0 while the arguments start at first: with first = 3,
        // argv[3] fills texts[0].
        if (ReadRegularFile(argv[i], kMaxShaderTextBytes, texts[static_cast<size_t>(i - first)], &error) !=
            RegularFileReadStatus::kRead)
        {
            std::fprintf(stderr, "quillan-parse: %s; nothing is parsed\n", error.c_str());
            unreadable = true;
        }
    }
    if (unreadable)
        return 2;

    bool anyErrors = false;
    for (int i = first; i < argc; ++i)
    {
        const char* path = argv[i];
        const std::string& text = texts[static_cast<size_t>(i - first)];
        ShaderErrors errors;
        // The error list is made anew for each file, so one text's errors neither show up under
        // nor count for the next.
        const std::unique_ptr<ParserShader> shader = ParseShader(text.data(), text.size(), renderer, errors);
        std::printf("%s:\n", path);
        if (shader != nullptr)
            PrintShader(*shader);
        else
            std::printf("  no parse tree\n");
        std::printf("  %zu error(s) and warning(s)\n", errors.GetCount());
        // Each entry has the "path:line: kind: message" form that many editors can jump from.
        for (const ShaderError& error : errors.GetErrors())
            std::printf("%s:%d: %s: %s\n", path, error.line, error.warning ? "warning" : "error", error.message.c_str());
        // A text without a parse tree counts as failed even if its error list is empty. The loop
        // does not stop there, so the remaining files are still printed.
        if (shader == nullptr || errors.HasErrors())
            anyErrors = true;
    }
    return anyErrors ? 1 : 0;
}
