#pragma once
// GUILayer (class id 92, base Behaviour): makes the camera on its game object draw the GUI elements
// (GUIElement.h) after the scene and the image filters (Camera::RenderGUILayer), and answers the
// scripts' hit tests: which element lies under a screen point. It stores nothing beyond the
// Behaviour part and joins no manager.
//
// The class's init callback makes the GUI element registry, its cleanup frees it.
//
// Main thread only.

#include "Runtime/Player/Behaviours/Behaviour.h"

class Camera;
class GUIElement;

class GUILayer : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(GUILayer, Behaviour)

    GUILayer(MemoryLabel label, ObjectCreationMode mode);

    // Applies the registry's pending changes, then draws every element whose game object's layer
    // is in the camera's culling mask, in ascending order of its transform's local z (higher z on
    // top), into the camera's pixel rect. Nothing without a camera on the game object.
    void Render();

    // The element under the screen point (pixels on the window, rows from the bottom), or null:
    // null outside the camera's viewport. The point is taken into the camera's pixel rect, where
    // the element rects lie. Elements on the "Ignore Raycast" layer (2) and on layers outside the
    // culling mask are never hit; of the rest, the one of greatest local z wins (on equal z the
    // lowest instance id). The registry is read as the last draw left it.
    GUIElement* HitTest(float x, float y);

    static void InitializeClass();
    static void CleanupClass();

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    Camera* GetCamera();
};
