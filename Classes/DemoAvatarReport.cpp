/*
 * Prints one console line for each avatar found under "demo avatars", or a single line when the
 * lookup yields none.
 */
#include "Classes/DemoAvatarReport.h"

#include <string>
#include <vector>

#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

void ReportDemoAvatars()
{
    std::vector<Object*> avatars;
    // Without a resource manager the list stays empty, so that case ends in the same "no demo
    // avatar" line below.
    if (GetResourceManager() != nullptr)
        ResourcesLoadAll("demo avatars", Avatar::kClassID, avatars);
    if (avatars.empty())
    {
        PrintToConsole("Orvel player: no demo avatar among the resources\n");
        return;
    }
    for (Object* object : avatars)
    {
        const Avatar& avatar = static_cast<const Avatar&>(*object);
        PrintToConsole("Orvel player: avatar \"%s\": %s\n", avatar.GetName(), tarvok::animation::DescribeAvatar(avatar).c_str());
    }
}
