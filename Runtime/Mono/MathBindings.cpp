#include "Runtime/Mono/MathBindings.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix3x3f.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Vector3f.h"

namespace
{
// The interpolation factor brought into [0, 1]; a NaN stays as it is (both comparisons fail).
float ClampInterpolation(float t)
{
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return 1.0f;
    return t;
}

float FlipSign(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bits ^= 0x80000000u;
    std::memcpy(&value, &bits, sizeof(bits));
    return value;
}

void Vector3_INTERNAL_CALL_Slerp(const Vector3f* from, const Vector3f* to, float t, Vector3f* value)
{
    *value = Slerp(*from, *to, ClampInterpolation(t));
}

void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* value)
{
    // Half the angle, in radians.
    const float half = angle / 360.0f * 2.0f * kPi * 0.5f;
    const float length = Magnitude(*axis);
    if (length > 0.000001f)
    {
        const float s = std::sin(half) / length;
        *value = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
    }
    else
        *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* value)
{
    if (Magnitude(*from) < 0.00001f || Magnitude(*to) < 0.00001f)
    {
        *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    *value = MatrixToQuaternion(FromToRotationMatrix(Normalize(*from), Normalize(*to)));
}

void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* value)
{
    Quaternionf result(0.0f, 0.0f, 0.0f, 1.0f);
    if (LookRotation(*forward, *upwards, result))
    {
        *value = result;
        return;
    }
    const float length = Magnitude(*forward);
    if (length > 0.00001f)
    {
        *value = MatrixToQuaternion(FromToRotationMatrix(Vector3f(0.0f, 0.0f, 1.0f), *forward / length));
        return;
    }
    ORVEL_LOG("Look rotation viewing vector is zero");
    *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* from, const Quaternionf* to, float t, Quaternionf* value)
{
    *value = Slerp(*from, *to, ClampInterpolation(t));
}

// The conjugate, by sign flips (so 0 becomes -0); a quaternion that is not unit stays so.
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* value)
{
    *value = Quaternionf(FlipSign(rotation->x), FlipSign(rotation->y), FlipSign(rotation->z), rotation->w);
}

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* value)
{
    const float length = Magnitude(*rotation);
    const Quaternionf unit = length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : *rotation / length;
    *value = QuaternionToEuler(unit);
}

void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* value)
{
    *value = EulerToQuaternion(*euler);
}

// A singular matrix gives the zero matrix.
void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* matrix, Matrix4x4f* value)
{
    Matrix4x4f copy = *matrix;
    InvertMatrix4x4Full(copy, copy);
    *value = copy;
}

void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale,
                                 Matrix4x4f* value)
{
    Matrix4x4f result;
    result.SetTRS(*position, *rotation, *scale);
    *value = result;
}

// Gizmos are an editor's drawing aid: the player draws none.
void Gizmos_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*) {}
void Gizmos_INTERNAL_CALL_DrawWireSphere(const Vector3f*, float) {}
void Gizmos_INTERNAL_CALL_DrawWireCube(const Vector3f*, const Vector3f*) {}
void Gizmos_INTERNAL_set_color(const ColorRGBAf*) {}

template <class Function> const void* MathCall(Function* function) { return reinterpret_cast<const void*>(function); }

const ScriptingInternalCall kMathInternalCalls[] = {
    {"OrvelEngine.Vector3::INTERNAL_CALL_Slerp", MathCall(&Vector3_INTERNAL_CALL_Slerp)},
    {"OrvelEngine.Quaternion::INTERNAL_CALL_AngleAxis", MathCall(&Quaternion_INTERNAL_CALL_AngleAxis)},
    {"OrvelEngine.Quaternion::INTERNAL_CALL_FromToRotation", MathCall(&Quaternion_INTERNAL_CALL_FromToRotation)},
    {"OrvelEngine.Quaternion::INTERNAL_CALL_LookRotation", MathCall(&Quaternion_INTERNAL_CALL_LookRotation)},
    {"OrvelEngine.Quaternion::INTERNAL_CALL_Slerp", MathCall(&Quaternion_INTERNAL_CALL_Slerp)},
    {"OrvelEngine.Quaternion::INTERNAL_CALL_Inverse", MathCall(&Quaternion_INTERNAL_CALL_Inverse)},
    {"OrvelEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", MathCall(&Quaternion_INTERNAL_CALL_Internal_ToEulerRad)},
    {"OrvelEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", MathCall(&Quaternion_INTERNAL_CALL_Internal_FromEulerRad)},
    {"OrvelEngine.Matrix4x4::INTERNAL_CALL_Inverse", MathCall(&Matrix4x4_INTERNAL_CALL_Inverse)},
    {"OrvelEngine.Matrix4x4::INTERNAL_CALL_TRS", MathCall(&Matrix4x4_INTERNAL_CALL_TRS)},
    {"OrvelEngine.Gizmos::INTERNAL_CALL_DrawLine", MathCall(&Gizmos_INTERNAL_CALL_DrawLine)},
    {"OrvelEngine.Gizmos::INTERNAL_CALL_DrawWireSphere", MathCall(&Gizmos_INTERNAL_CALL_DrawWireSphere)},
    {"OrvelEngine.Gizmos::INTERNAL_CALL_DrawWireCube", MathCall(&Gizmos_INTERNAL_CALL_DrawWireCube)},
    {"OrvelEngine.Gizmos::INTERNAL_set_color", MathCall(&Gizmos_INTERNAL_set_color)},
};
} // namespace

ScriptingInternalCallTable GetMathInternalCalls()
{
    return {kMathInternalCalls, static_cast<int>(sizeof(kMathInternalCalls) / sizeof(kMathInternalCalls[0]))};
}
