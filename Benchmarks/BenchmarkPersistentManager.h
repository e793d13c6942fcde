#pragma once
// The rows' use of the one persistent manager, so that the rows do not depend on the order the
// program runs them in. Script worlds load their packages through a manager that lives as long as
// they do; the level and persistent-manager rows make and delete managers of their own in every
// iteration, with the world's set aside meanwhile.

#include "Runtime/Serialization/PersistentManager.h"

// Makes a manager when there is none and deletes what it made.
class PersistentManagerScope
{
public:
    PersistentManagerScope() : m_Made(GetPersistentManager() == nullptr)
    {
        if (m_Made)
            InitPathNamePersistentManager();
    }
    ~PersistentManagerScope()
    {
        if (m_Made)
            DeletePersistentManager();
    }
    PersistentManagerScope(const PersistentManagerScope&) = delete;
    PersistentManagerScope& operator=(const PersistentManagerScope&) = delete;

private:
    bool m_Made;
};

// Sets the process's manager aside for a row that makes and deletes its own, and puts it back after.
// The row's managers must hand out ids above those of the objects the set-aside one loaded (they
// still live): each iteration calls ReserveIDs after making its manager.
class OwnPersistentManagersScope
{
public:
    OwnPersistentManagersScope()
        : m_SetAside(DetachPersistentManager()), m_Highest(m_SetAside != nullptr ? m_SetAside->GetHighestInstanceID() : 0)
    {
    }
    ~OwnPersistentManagersScope() { RestorePersistentManager(m_SetAside); }
    void ReserveIDs() const
    {
        if (PersistentManager* manager = GetPersistentManager())
            manager->ReserveInstanceIDsUpTo(m_Highest);
    }
    OwnPersistentManagersScope(const OwnPersistentManagersScope&) = delete;
    OwnPersistentManagersScope& operator=(const OwnPersistentManagersScope&) = delete;

private:
    PersistentManager* m_SetAside;
    int32_t m_Highest;
};
