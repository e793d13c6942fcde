/*
 * Installs the canvas steps first and the rect transform hooks second, and removes them in reverse
 * order.
 */
#include "Runtime/UI/UIRegistration.h"

#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/RectTransform.h"

namespace UI
{
void RegisterUIServices()
{
    Canvas::InstallModuleSteps();
    RectTransform::InstallTransformHooks();
}

void UnregisterUIServices()
{
    RectTransform::RemoveTransformHooks();
    Canvas::RemoveModuleSteps();
}
} // namespace UI
