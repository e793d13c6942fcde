#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"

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
} // namespace Quillan
