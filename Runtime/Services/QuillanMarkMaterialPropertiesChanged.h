#pragma once
// Quillan::SetMarkMaterialPropertiesChanged: held and called by orvel_quillan (PropertySheet.cpp);
// docs/upcalls.md lists who fills it and when.

class Material;

namespace Quillan
{
// The properties-changed flag of materials: set by texture environments of a material's sheet
// (mip bias, UV scale). The material layer registers it; unset, nothing is marked.
using MarkMaterialPropertiesChangedFunction = void (*)(Material& material);
void SetMarkMaterialPropertiesChanged(MarkMaterialPropertiesChangedFunction function);
} // namespace Quillan
