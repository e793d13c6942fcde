// Fuzzes the shader language's scanner and parser on arbitrary texts, and checks what they promise:
// the token stream always ends, every text value is a NUL-terminated copy, a text without a parse
// tree has an error in its list, a returned tree is well formed (no program in slot 0, no binding
// to target 0), and a failed parse leaves nothing behind for the next one.
//
// Input: byte 0 picks the renderer kind (0-15); the rest is the shader text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanScanner.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"

namespace
{
void FuzzScan(const char* text, size_t size)
{
    Quillan::ShaderErrors errors;
    Quillan::SetScanErrorList(&errors);
    FuzzCheck(Quillan::BeginScanBytes(text, size));
    // Every token consumes at least one byte, so a text of n bytes gives at most n tokens.
    size_t tokens = 0;
    for (int token = Quillan::ScanToken(); token != Quillan::kTokenEnd; token = Quillan::ScanToken())
    {
        FuzzCheck(++tokens <= size);
        if (token == Quillan::kTokenIdentifier || token == Quillan::kTokenString || token == Quillan::kTokenBracketName)
        {
            const char* value = Quillan::GetTokenValue().text;
            FuzzCheck(value != nullptr && std::strlen(value) <= size);
            Quillan::ReleaseTokenText(value);
        }
    }
    FuzzCheck(Quillan::ScanToken() == Quillan::kTokenEnd);
    Quillan::EndScan();
    Quillan::SetScanErrorList(nullptr);
}

void CheckTree(const Quillan::ParserShader& shader)
{
    for (const auto& subShader : shader.subShaders)
    {
        FuzzCheck(!subShader->passes.empty());
        for (const auto& base : subShader->passes)
        {
            if (base->kind != Quillan::ParserBasePass::kNormal)
                continue;
            const auto& pass = static_cast<const Quillan::ParserPass&>(*base);
            FuzzCheck(pass.programs[0] == nullptr);
            FuzzCheck((pass.state.channels.targetMask & 1u) == 0);
            for (int kind = 1; kind < Quillan::kProgramSlotCount; ++kind)
                if (pass.programs[kind] != nullptr)
                    for (const auto& sub : pass.programs[kind]->subPrograms)
                        for (const auto& param : sub->vectorParams)
                            FuzzCheck(param.index >= 0 && param.dimension >= 1 && param.dimension <= 4);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int renderer = data[0] & 15;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    FuzzScan(text, length);

    Quillan::ShaderErrors errors;
    const auto shader = Quillan::ParseShader(text, length, renderer, errors);
    if (shader == nullptr)
        FuzzCheck(errors.HasErrors());
    else
        CheckTree(*shader);

    // The next parse starts clean whatever this one left.
    static const char kPlain[] = "Shader \"P\" { SubShader { Pass { } } }";
    Quillan::ShaderErrors plainErrors;
    const auto plain = Quillan::ParseShader(kPlain, sizeof(kPlain) - 1, renderer, plainErrors);
    FuzzCheck(plain != nullptr && plainErrors.IsEmpty());
    const auto& pass = static_cast<const Quillan::ParserPass&>(*plain->subShaders[0]->passes[0]);
    FuzzCheck(pass.state.zTest.val == 4 && pass.state.cull.val == 2 && pass.programs[1] == nullptr);
    return 0;
}
