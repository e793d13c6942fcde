#pragma once
// The shell's part of the graphics start-up: it creates the process's graphics device (headless
// by default, see InitializeGfxDevice for the --gles choice) and hands the player loop and the
// engine's start-up the device calls they make each frame and at shut-down.

struct GfxDeviceOptions;
struct PlayerEngineServices;
struct PlayerLevelServices;

// Creates the device (with the options, or those of the command line) and installs the player
// loop's device calls and the device's present callback (OrvelPresentFrame). False when no device
// can be made (the caller prints the failure line); nothing is installed then.
bool StartGraphicsDevice(const GfxDeviceOptions* options = nullptr);
// The reports the frames print: the first frame's cameras, meshes, avatars, dances, controllers
// and overlays (--report first-frame); the dancer's lights each frame and the animations each
// second (--report frames).
void SetPlayerReports(bool firstFrame, bool frames);
bool IsFramesReportOn();
// The frames presented since the device started.
long GetPresentedFrameCount();
// The device-related entries of the engine services (GPU check, device presence, finishing the
// device's work before teardown) and the shader runtime's start-up and shut-down (the Quillan
// runtime and the built-in textures, then the error shader; released in reverse).
void FillGraphicsEngineServices(PlayerEngineServices& services);
// The level steps' entry of the render textures: a loaded level destroys every free temporary one.
void FillRenderTextureLevelServices(PlayerLevelServices& services);
// Prints one line per built-in shader of the data's script mapper (loaded from the built-in
// resource file, so built for the device): its name, active subshader and passes, the subshader of
// each render path, or "-> error shader" for one the device cannot run; then a summary line. Without
// a script mapper the embedded sources are built instead.
void PrintBuiltinShaders();
// What the present draws over the frame after the app's capture and before the frame's
// screenshots (the window's overlay; the app controller installs it); null: nothing.
void SetPresentOverlay(void (*drawOverlay)());
bool IsPresentOverlaySet();
// What puts the engine's last picture back into the back buffer for a frame run while the engine
// is paused (the app controller installs it); true when it did.
void SetPausedFrameRedraw(bool (*redraw)());
// A frame while the engine is paused under a modal screen: the last picture drawn again, then
// presented as any frame (the overlay over it, the frame's screenshots, counted among the
// presented frames). False, with nothing presented, without a device, a picture or the present
// (suppressed, resigned).
bool PresentPausedFrame();
// Removes the player loop's device calls and destroys the device (after the engine's shut-down).
void StopGraphicsDevice();

// The draw calls of every frame the device presented since it started.
long long GetPresentedDrawCalls();
// Their triangles.
long long GetPresentedTriangles();
