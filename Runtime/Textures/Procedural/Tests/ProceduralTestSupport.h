/*
 * Gives the tests a live procedural system, the objects it works on and a record of what it sends
 * to the device. SetUp installs the device before creating the system; MakePackage then supplies
 * the graph, and MakeMaterial builds the textures, links them with the material in both directions
 * and wakes it last. UpdateUntil runs the main thread's half of the work until the worker's
 * results show. Objects made by the helpers are listed by instance ID as they are made, and
 * TearDown takes things down in a fixed order: materials, textures and packages, the system, the
 * device.
 */
#pragma once
// The procedural tests' set-up: the classes registered once per program, a recording device in
// place of the current one, and a small package (constant, noise and blend; "$outputsize",
// "$randomseed" and "Blend" as inputs; the blend as output 10, the noise as output 11) with
// materials made as the loading code makes them (fields set, then woken).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Procedural/ProceduralGraph.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Procedural/SubstanceArchive.h"

class ProceduralRecordingDevice : public GfxNullDevice
{
public:
    struct Upload
    {
        int texture, width, height, format, mipCount;
        uint32_t flags;
        int skip;
        std::vector<uint8_t> data;
    };
    // The renderer is set to OpenGL ES 3.0, so code that asks the device for it does not see the
    // null device's own.
    ProceduralRecordingDevice() { m_Renderer = kGfxRendererOpenGLES30; }
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t flags, int skip, int, int) override
    {
        // The bytes are copied, so the record does not depend on the caller's buffer after the
        // call. The unnamed arguments are not recorded.
        uploads.push_back({texture.m_ID, width, height, format, mipCount, flags, skip, {data, data + dataSize}});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.m_ID); }

    std::vector<Upload> uploads;
    std::vector<int> deleted;
};

inline void EnsureProceduralClassesRegistered()
{
    // SetUp calls this before each test, but registration must happen only once. The material
    // class stands for all three, which are registered together.
    if (Object::ClassIDToClassRecord(ProceduralMaterial::kClassID) != nullptr)
        return;
    RegisterClassCallbacks(SubstanceArchive::kClassID, &SubstanceArchive::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ProceduralMaterial::kClassID, &ProceduralMaterial::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ProceduralTexture::kClassID, &ProceduralTexture::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// The test package's assembly bytes.
inline std::vector<uint8_t> MakeTestAssembly(float blend = 0.25f)
{
    // The input names, their order, kinds and default values are repeated in MakeMaterial's table;
    // a change here has to be made there as well. The size 3, 3 stands for 8 x 8 pixels.
    SubstanceAssemblyWriter writer;
    writer.AddInput(1, "$outputsize", 8, 3, 3);
    writer.AddInput(2, "$randomseed", 4, 0);
    writer.AddInput(3, "Blend", 0, blend);
    const uint32_t base = writer.AddConstant(0.9f, 0.9f, 0.8f, 1.0f);
    const uint32_t noise = writer.AddNoise(4.0f, 2, 0.0f, 2);
    const uint32_t blended = writer.AddBlend(base, noise, blend, 3);
    writer.AddOutput(10, blended);
    writer.AddOutput(11, noise);
    return writer.Write();
}

class ProceduralFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are global and changed for the test, so they are put back in TearDown.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&m_Device);
        EnsureProceduralClassesRegistered();
        // A failure here skips the test's body, but TearDown still runs.
        ASSERT_TRUE(CreateProceduralSystem());
        m_System = GetProceduralSystem();
    }
    void TearDown() override
    {
        // Materials first (they leave the system), then their textures and packages, by id.
        for (int id : m_MaterialIDs)
            Object::DestroyByInstanceID(id);
        for (int id : m_OtherIDs)
            Object::DestroyByInstanceID(id);
        DestroyProceduralSystem();
        // The device is a member of the fixture, so the global pointer must be cleared before the
        // fixture goes away, and only after the system that uses it is gone.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    SubstanceArchive* MakePackage(std::vector<uint8_t> bytes = MakeTestAssembly())
    {
        auto* package = static_cast<SubstanceArchive*>(Object::Produce(SubstanceArchive::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        package->SetName("Test Package");
        package->SetData(std::move(bytes));
        m_OtherIDs.push_back(package->GetInstanceID());
        return package;
    }

    ProceduralTexture* MakeTexture(uint32_t outputID, const char* name = "Test Output")
    {
        auto* texture = static_cast<ProceduralTexture*>(Object::Produce(ProceduralTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->SetName(name);
        // Both 32-bit halves hold the output's identifier: 10 gives 0x0000000A0000000A. The cast
        // comes before the shift because shifting a 32-bit value by 32 is undefined.
        texture->SetSubstanceTextureUIDs(uint64_t(outputID) << 32 | outputID);
        texture->SetFormatSelector(1); // RGBA32
        m_OtherIDs.push_back(texture->GetInstanceID());
        return texture;
    }

    // A material of the package with a texture per output, its inputs as the package declares them
    // (identifiers still to be read), woken as if read on the main thread.
    ProceduralMaterial* MakeMaterial(SubstanceArchive* package, const std::string& prototype, std::vector<uint32_t> outputs = {10},
                                     int loadingBehavior = ProceduralMaterial::kDoNothing, uint32_t flags = 0,
                                     AwakeFromLoadMode mode = kAwakeReadOnMainThread)
    {
        auto* material = static_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_MaterialIDs.push_back(material->GetInstanceID());
        material->SetName(prototype.c_str());
        material->SetPrototypeName(prototype);
        material->SetSubstancePackage(package);
        material->SetLoadingBehavior(loadingBehavior);
        material->SetFlags(flags);
        std::vector<PPtr<ProceduralTexture>> textures;
        for (uint32_t output : outputs)
        {
            ProceduralTexture* texture = MakeTexture(output, (prototype + " " + std::to_string(output)).c_str());
            texture->SetSubstanceMaterialPPtr(PPtr<ProceduralMaterial>(material));
            textures.push_back(PPtr<ProceduralTexture>(texture));
        }
        material->SetTextureReferences(textures);
        const struct
        {
            const char* name;
            int kind;
            float value[2];
        } inputs[] = {{"$outputsize", 8, {3, 3}}, {"$randomseed", 4, {0, 0}}, {"Blend", 0, {0.25f, 0}}};
        // The row number becomes internalIndex, so the rows have to keep the order of the AddInput
        // calls, and the count 3 has to follow the table's length.
        for (uint32_t i = 0; i < 3; ++i)
        {
            SubstanceInput input;
            input.name = inputs[i].name;
            input.internalType = inputs[i].kind;
            input.internalIndex = i;
            input.value.scalar[0] = inputs[i].value[0];
            input.value.scalar[1] = inputs[i].value[1];
            if (input.name == "Blend")
            {
                input.flags |= SubstanceInput::kClamp;
                input.minimum = 0.0f;
                input.maximum = 1.0f;
            }
            material->GetInputs().push_back(input);
        }
        // Must stay last: waking works on the fields set above and may already mark the material
        // broken or queue it, depending on its package, textures and loading behaviour.
        material->AwakeAfterLoad(mode);
        return material;
    }

    // Steps the system as the player loop does until the condition holds (or about 10 s pass).
    bool UpdateUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 10000; ++i)
        {
            // Updating before testing lets the condition see what this step uploaded. On a timeout
            // false is returned, and the caller has to assert on it.
            m_System->Update(0);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    GraphicsCaps m_SavedCaps;
    ProceduralRecordingDevice m_Device;
    ProceduralSystem* m_System = nullptr;
    // Destroyed from front to back, so the order matters when materials share objects, as a clone
    // and its source do.
    std::vector<int> m_MaterialIDs;
    std::vector<int> m_OtherIDs;
};
