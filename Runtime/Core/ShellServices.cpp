#include "Runtime/Core/ShellServices.h"

#include <unistd.h>

namespace
{
ShellServices s_Services;

int DefaultProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}
} // namespace

void SetShellServices(const ShellServices& services)
{
    s_Services = services;
}

int GetProcessorCount()
{
    return s_Services.getProcessorCount != nullptr ? s_Services.getProcessorCount() : DefaultProcessorCount();
}
