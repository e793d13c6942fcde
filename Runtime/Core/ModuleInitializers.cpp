/*
 * Collects module initialisers in one process-wide fixed array and calls them in the order they
 * were registered. The free functions all work on that single table, which has no lock, and
 * registration has to come before the run for an entry to count in place of the default modules.
 */
#include "Runtime/Core/ModuleInitializers.h"

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// Constant initialisation makes the table usable before any static initialiser runs, so modules
// can register from theirs in whatever order the files are initialised.
constinit ModuleInitializerTable s_ModuleInitializers;

// Placeholders for modules that are not linked in; a module that is replaces its entry's role by
// registering its own before the run.
void NoModuleWork() {}

const ModuleInitializerEntry kOptionalModules[] = {
    {"Navigation", NoModuleWork, NoModuleWork}, {"LegacyAnimation", NoModuleWork, NoModuleWork},
    {"Physics", NoModuleWork, NoModuleWork},    {"Terrain", NoModuleWork, NoModuleWork},
    {"Physics2D", NoModuleWork, NoModuleWork},  {"Audio", NoModuleWork, NoModuleWork},
    {"UICanvas", NoModuleWork, NoModuleWork},
};
static_assert(sizeof(kOptionalModules) / sizeof(kOptionalModules[0]) == 7, "seven optional modules");
} // namespace

bool ModuleInitializerTable::Register(const ModuleInitializerEntry& entry)
{
    if (m_Count >= kMaxEntries)
    {
        ORVEL_ERROR("Too many module initializers registered (at most 10); dropping one");
        return false;
    }
    m_Entries[m_Count++] = entry;
    return true;
}

void ModuleInitializerTable::Run()
{
    if (m_Count == 0)
    {
        for (const ModuleInitializerEntry& entry : kOptionalModules)
            Register(entry);
    }
    // The count is read again on each pass, so an entry that an initialiser registers during the
    // run is called in the same run.
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].initialize != nullptr)
            m_Entries[i].initialize();
    }
}

ModuleInitializerTable& GetModuleInitializerTable()
{
    return s_ModuleInitializers;
}

bool RegisterModuleInitializer(const ModuleInitializerEntry& entry)
{
    return s_ModuleInitializers.Register(entry);
}

void RunModuleInitializers()
{
    s_ModuleInitializers.Run();
}
