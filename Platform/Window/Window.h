#pragma once
// Window: our small layer over SDL2 for the player's --window option. It opens one window of the
// frame's size, pumps its events each frame as engine-level events (keys as the engine's key codes,
// mouse position from the bottom-left corner, buttons, wheel, typed text, the window's close), and
// shows a frame of RGBA pixels by copying it to the window's surface.
//
// A window needs a display: DISPLAY or WAYLAND_DISPLAY set, or SDL_VIDEODRIVER naming a driver on
// purpose (the tests use "offscreen" and "dummy"), and the video subsystem must start. Open returns
// false with the reason in GetError() when it cannot; the player then goes on headless.
//
//     Window window;
//     if (!window.Open("Orvel", 640, 480)) PrintToConsole("%s\n", window.GetError().c_str());
//     std::vector<WindowEvent> events;
//     window.PollEvents(events);            // each frame
//     window.Present(pixels, 640, 480, true);
//
// SDL's types stay out of this header. One window per process; main thread only.

#include <cstdint>
#include <string>
#include <vector>

struct WindowEvent
{
    enum Type : int
    {
        kKeyDown,      // key: the engine key code (0 is never sent)
        kKeyUp,
        kMouseMove,    // x, y: the pointer in pixels, from the window's bottom-left corner
        kMouseDown,    // button: 0 left, 1 right, 2 middle, 3 and 4 the side buttons
        kMouseUp,
        kMouseWheel,   // wheel: steps, positive away from the user
        kText,         // text: UTF-8 typed text
        kClose,        // the window's close button
    };
    Type type = kKeyDown;
    int key = 0;
    int button = 0;
    float x = 0.0F;
    float y = 0.0F;
    float wheel = 0.0F;
    std::string text;
};

// One game controller as SDL's game-controller layer maps it: sticks from -1 to 1 (y up), the
// buttons held now, and the presses of its start button since the last read.
struct WindowGameController
{
    float leftStick[2] = {};
    float rightStick[2] = {};
    bool up = false, right = false, down = false, left = false;
    bool buttonA = false, buttonB = false, buttonX = false, buttonY = false;
    bool leftShoulder = false, rightShoulder = false, leftTrigger = false, rightTrigger = false;
    int startPresses = 0;
};

class Window
{
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // True when the environment names a display or a video driver (see above); the video
    // subsystem may still refuse to start.
    static bool IsDisplayNamed();

    // Starts SDL's video subsystem and opens a visible window of that size. False, with
    // GetError() set and nothing kept, without a display, when the subsystem does not start or
    // the window cannot be made, for a size that is not positive, or when already open.
    bool Open(const char* title, int width, int height);
    // Closes the window and stops the video subsystem. Safe to call more than once.
    void Close();
    bool IsOpen() const { return m_Window != nullptr; }

    // Appends the events that arrived since the last call, in order. Events SDL sends that the
    // engine has no use for (or keys without an engine key code) are dropped.
    void PollEvents(std::vector<WindowEvent>& outEvents);

    // Shows a frame: rgba holds width × height pixels of 4 bytes, rows bottom-up when bottomUp
    // (as read back from the GPU). A frame of another size than the window's is shown from its
    // bottom-left corner, cropped or with the rest black. False (GetError() set) when no window is
    // open or the surface cannot be had.
    bool Present(const uint8_t* rgba, int width, int height, bool bottomUp);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const std::string& GetError() const { return m_Error; }
    // The video driver in use ("x11", "wayland", "offscreen", ...), empty when not open.
    std::string GetDriverName() const;

    // Starts SDL's game-controller subsystem (with the window; false, GetError() set, when it does
    // not start). Controllers are opened as SDL reports them and closed when they go.
    bool OpenGameControllers();
    // The connected controllers, up to maxCount, in the order they were opened; the start-button
    // presses counted by PollEvents are handed over and reset.
    int ReadGameControllers(WindowGameController* out, int maxCount);

    // The engine key code of an SDL key code (SDL_Keycode's value), 0 for keys the engine has no
    // code for.
    static int KeyCodeFromSDL(int32_t sdlKeycode);

private:
    void* m_Window = nullptr; // SDL_Window
    int m_Width = 0;
    int m_Height = 0;
    std::string m_Error;
    bool m_GameControllers = false;
    std::vector<void*> m_Controllers;    // SDL_GameController
    std::vector<int> m_StartPresses;     // per opened controller
};
