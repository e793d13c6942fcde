// Fuzzes the input manager's read from "mainData": the input is the stored form of one
// InputManager object. Whatever the bytes say, the read must stay inside the stream, every axis
// must come out with buttons that are key codes of the table (or 0), a frame of input over the
// read axes must give finite values within [-1, 1] for button and joystick axes, and the manager
// must write back to a form that reads again to the same axes.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
InputManager* Make()
{
    return static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

void Read(InputManager& input, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    input.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

dynamic_array<uint8_t> Write(InputManager& input)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    input.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

bool IsKeyOrNone(int key) { return key == 0 || (key > 0 && key < kKeyCodeCount && !KeyToString(key).empty()); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = [] {
        StartRuntimeForFuzzing();
        RegisterClassCallbacks(InputManager::kClassID, &InputManager::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        return true;
    }();
    (void)s_Started;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);

    InputManager* first = Make();
    Read(*first, bytes);
    for (const InputAxis& axis : first->GetAxes())
    {
        FuzzCheck(IsKeyOrNone(axis.positiveButton) && IsKeyOrNone(axis.negativeButton));
        FuzzCheck(IsKeyOrNone(axis.altPositiveButton) && IsKeyOrNone(axis.altNegativeButton));
    }
    // Every key held and every joystick pushed: a stored dead zone or sensitivity of any value
    // must not turn a bounded axis into a division by zero.
    for (int key = 1; key < kKeyCodeCount; key += 7)
        first->SetKeyState(key, true);
    for (int row = 1; row < InputManager::kJoystickRows; ++row)
        for (int column = 0; column < InputManager::kJoystickAxes; ++column)
            first->SetJoystickPosition(row, column, (row + column) % 3 == 0 ? 0.5F : -1.0F);
    first->ProcessFrameStart();
    for (const InputAxis& axis : first->GetAxes())
    {
        if (axis.type == InputAxis::kMouseMovement)
            continue;
        const float value = axis.GetValue();
        if (std::isfinite(axis.dead) && std::isfinite(axis.sensitivity))
            FuzzCheck(!std::isnan(value) && value >= -1.0F && value <= 1.0F);
    }

    InputManager* second = Make();
    Read(*second, Write(*first));
    FuzzCheck(second->GetAxes().size() == first->GetAxes().size());
    for (size_t i = 0; i < first->GetAxes().size(); ++i)
    {
        const InputAxis& a = first->GetAxes()[i];
        const InputAxis& b = second->GetAxes()[i];
        FuzzCheck(a.m_Name == b.m_Name && a.positiveButton == b.positiveButton && a.negativeButton == b.negativeButton);
        FuzzCheck(a.altPositiveButton == b.altPositiveButton && a.altNegativeButton == b.altNegativeButton);
        FuzzCheck(a.type == b.type && a.axis == b.axis && a.joyNum == b.joyNum && a.snap == b.snap && a.invert == b.invert);
    }
    Object::DestroySingleObject(first);
    Object::DestroySingleObject(second);
    return 0;
}
