#pragma once
// The table of the optional modules' initialisers. Modules append their entry (from a static
// initialiser or their start-up); the scripting runtime's start-up runs the table once, after the
// internal calls are registered. When nothing was registered, the seven optional modules are
// entered with initialisers that do nothing, so the run's order and count do not depend on which
// modules are linked.

using ModuleFunction = void (*)();

struct ModuleInitializerEntry
{
    const char* name;
    // Not called from RunModuleInitializers: classes register through the shell's class list.
    ModuleFunction registerClasses;
    ModuleFunction initialize;
};

class ModuleInitializerTable
{
public:
    static constexpr int kMaxEntries = 10;

    // Appends a copy of the entry; a full table is reported (error) and the entry dropped.
    // Returns whether it was stored.
    bool Register(const ModuleInitializerEntry& entry);
    // When the table is empty, enters the seven optional modules in this order: navigation,
    // legacy animation, 3D physics, terrain, 2D physics, audio, UI canvas. Then calls every
    // entry's non-null initialiser in table order.
    void Run();

    int GetCount() const { return m_Count; }
    const ModuleInitializerEntry& GetEntry(int index) const { return m_Entries[index]; }

    ModuleInitializerEntry m_Entries[kMaxEntries] = {};
    int m_Count = 0;
};

ModuleInitializerTable& GetModuleInitializerTable();
bool RegisterModuleInitializer(const ModuleInitializerEntry& entry);
void RunModuleInitializers();
