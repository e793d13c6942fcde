#pragma once
// What the camera and render-loop tests share (CameraTestClasses.cpp): the classes a camera needs
// registered once per program, stand-in assets, a cull-and-render of one camera, and setting and
// reading a component's world pose.

#include <cstdint>

class Camera;
class Component;
class GfxDevice;
class Object;
class Shader;
struct Quaternionf;
struct Vector3f;

// Registers the game object, component, transform, behaviour, camera, manager, time manager,
// shader and texture classes the first time; later calls do nothing.
void EnsureCameraTestClassesRegistered();
// A render texture as a camera target (what sends a camera to the off-screen list), and a shader.
Object* NewTestRenderTexture();
Object* NewTestShader();
// Culls for the camera (with the replacement shader and "RenderType" when one is given) and renders
// with the flags.
void CullAndRender(Camera& camera, GfxDevice& device, uint32_t flags, Shader* replacementShader = nullptr);
void SetTestPose(Component& component, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
void GetTestPose(Component& component, Vector3f& position, Quaternionf& rotation, Vector3f& scale);
