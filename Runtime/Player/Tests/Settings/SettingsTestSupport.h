#pragma once
// Fixtures of the player and quality settings tests: the real settings classes registered once
// (their init callbacks run, so the field renames are entered), objects made and destroyed per
// test, a byte round trip woken as after a load, and a preference store in memory behind the
// player's preference hooks.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

inline void EnsureSettingsTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    CreateNameConversionRegistry();
    StartTestWorld({.registerClasses = [] {
        GameManager::RegisterClassID();
        PlayerSettings::RegisterClassID();
        QualitySettings::RegisterClassID();
    }});
}

// Integer preferences in memory, behind the player's hooks while installed.
struct MemoryPreferences
{
    static std::map<std::string, int>& Ints()
    {
        static std::map<std::string, int> s_Ints;
        return s_Ints;
    }
    static void Install()
    {
        Ints().clear();
        PlayerPrefsHooks hooks;
        hooks.getInt = [](const char* key, int& out) {
            const auto found = Ints().find(key);
            if (found == Ints().end())
                return false;
            out = found->second;
            return true;
        };
        hooks.setInt = [](const char* key, int value) {
            Ints()[key] = value;
            return true;
        };
        SetPlayerPrefsHooks(&hooks);
    }
    static void Remove() { SetPlayerPrefsHooks(nullptr); }
};

class SettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureSettingsTestClassesRegistered(); }

    void SetUp() override { MemoryPreferences::Install(); }

    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::DestroySingleObject(object);
        MemoryPreferences::Remove();
        SetPlayerSettingsHooks(nullptr);
        SetQualitySettingsHooks(nullptr);
    }

    template <class T>
    T* Make()
    {
        auto* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Made.push_back(object);
        return object;
    }

    // Writes the object and reads its bytes into a fresh one, woken as after a read from a file.
    template <class T>
    T* RoundTrip(T& object)
    {
        T* read = Make<T>();
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(object);
        EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        read->AwakeAfterLoad(kAwakeReadOnMainThread);
        return read;
    }

    std::vector<Object*> m_Made;
};
