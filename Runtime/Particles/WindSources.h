#pragma once
// Wind sources: the one global list of the sources of wind that move things with air (the
// particle systems' External Forces module; later the trees), and the wind one source gives a box
// at a time. A source is directional (mode 0: along its transform's forward axis everywhere) or
// spherical (any other mode: within its radius, falling off with the squared distance), with a
// strength that pulses over time and a turbulence amount.
//
// The list starts empty and no component of the engine inserts into it yet, so the wind is zero;
// whatever owns a source links its node in (InsertWindSource) and out (RemoveWindSource) itself.
// Main thread only.

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"

class Transform;

// The wind on a box: the wind vector and the turbulence.
struct WindValue
{
    Vector3f wind = Vector3f(0.0f, 0.0f, 0.0f);
    float turbulence = 0.0f;
};

struct WindSource
{
    int mode = 0; // 0 directional, any other value spherical
    float radius = 20.0f;
    float strength = 1.0f;
    float turbulence = 1.0f;
    float pulseMagnitude = 0.5f;
    float pulseFrequency = 0.01f;
    // What places the source: its transform when it has one, else this matrix.
    Transform* transform = nullptr;
    Matrix4x4f localToWorld = Matrix4x4f::identity();

    Matrix4x4f GetLocalToWorld() const;
};

// A node of the circular list; the list's sentinel links to itself when empty.
struct WindSourceNode
{
    WindSourceNode* prev = this;
    WindSourceNode* next = this;
    WindSource* source = nullptr;
    bool IsLinked() const { return next != this; }
};

// The sentinel of the global list (callers walk it from sentinel.next until they are back).
WindSourceNode& GetWindSources();
// Links node (holding source) at the end of the list; a linked node is moved there.
void InsertWindSource(WindSourceNode& node, WindSource& source);
void RemoveWindSource(WindSourceNode& node);
int CountWindSources();

// The pulse factor of a strength at a time: 1 + magnitude x 0.333 x (cos p + cos 0.375p +
// cos 0.05p) with p = phase.
float WindPulse(float phase, float pulseMagnitude);

// The wind of one source on a box at a time: (wind vector, turbulence).
WindValue ComputeWind(const WindSource& source, const AABB& box, float time);
// The sum over the list at the current time (seconds since the level was loaded).
WindValue ComputeTotalWind(const WindSourceNode& list, const AABB& box);
