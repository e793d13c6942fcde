#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"

namespace
{
// The texts of Resources/Shaders as byte arrays and kSources, written at configure time.
#include "BuiltinShaderSourcesData.inc"
} // namespace

namespace Quillan
{
std::span<const BuiltinShaderSource> GetBuiltinShaderSources()
{
    return std::span<const BuiltinShaderSource>(kSources, sizeof(kSources) / sizeof(kSources[0]));
}

int ParseBuiltinShaders(int rendererKind)
{
    int failed = 0;
    size_t errorCount = 0;
    std::string details;
    for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
    {
        ShaderErrors errors;
        const std::unique_ptr<ParserShader> shader = ParseShader(source.text, source.length, rendererKind, errors);
        if (shader == nullptr || errors.HasErrors())
            ++failed;
        for (const ShaderError& error : errors.GetErrors())
        {
            errorCount += error.warning ? 0 : 1;
            details += FormatString("  %s:%d: %s%s\n", source.fileName, error.line, error.warning ? "warning: " : "",
                                    error.message.c_str());
        }
    }
    PrintToConsole("%d built-in shaders parsed, %d errors\n%s", static_cast<int>(GetBuiltinShaderSources().size()),
                   static_cast<int>(errorCount), details.c_str());
    return failed;
}
} // namespace Quillan
