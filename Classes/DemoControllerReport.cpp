/*
 * Looks up the animator controllers under "demo controllers" and prints a one-line description of
 * each, or one line saying there is none.
 */
#include "Classes/DemoControllerReport.h"

#include <vector>

#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

void ReportDemoControllers()
{
    std::vector<Object*> controllers;
    if (GetResourceManager() != nullptr)
        ResourcesLoadAll("demo controllers", AnimatorController::kClassID, controllers);
    if (controllers.empty())
    {
        PrintToConsole("Orvel player: no demo animator controller among the resources\n");
        return;
    }
    for (Object* object : controllers)
    {
        // The cast is unchecked and relies on the lookup above having asked for
        // AnimatorController's class ID.
        const auto& controller = static_cast<const AnimatorController&>(*object);
        PrintToConsole("Orvel player: animator controller \"%s\": %s\n", controller.GetName(),
                       DescribeAnimatorController(controller).c_str());
    }
}
