#pragma once
// IPhysics2D: the 2D physics module's manager. The module stores it at start-up
// (SetPhysics2DModule, below) and clears it at its cleanup. The player loop does not
// call it through the holder: it reaches 2D physics through the module's step entries of the
// callback table, which call these operations.
//
// Main thread only.

class IPhysics2D
{
public:
    // One fixed step of the 2D world.
    virtual void FixedUpdate() = 0;
    // Once per frame after the fixed steps: interpolation of the bodies' transforms.
    virtual void DynamicUpdate() = 0;

protected:
    ~IPhysics2D() = default;
};

// The holder (Runtime/Player/ModuleInterfaces.cpp): the 2D physics module stores its instance at
// start-up (not owned; null clears); null while none is stored.
IPhysics2D* GetPhysics2DModule();
void SetPhysics2DModule(IPhysics2D* physics2D);
