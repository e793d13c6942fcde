#pragma once
// The base of the data builder's texture test fixtures: the data-build classes and Texture2D
// registered once, and a persistent manager over path names for each test, deleted after it.

#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Tools/Tests/DataBuildTestSupport.h"

class TextureBuildTestBase : public SceneTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureDataBuildClassesRegistered();
        EnsureTexture2DRegistered();
    }
    void SetUp() override
    {
        SceneTest::SetUp();
        InitPathNamePersistentManager();
    }
    void TearDown() override
    {
        DeletePersistentManager();
        SceneTest::TearDown();
    }
};
