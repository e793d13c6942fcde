/*
 * Wraps one SDL window: starts and stops the video subsystem, turns SDL events into WindowEvents
 * and copies RGBA frames to the window's surface. PollEvents also does the bookkeeping for game
 * controllers, opening and closing them and counting start presses, so ReadGameControllers depends
 * on regular polling after OpenGameControllers. m_Controllers and m_StartPresses run in parallel,
 * one entry per controller at the same index. Close releases everything in reverse dependency
 * order and is also run by the destructor.
 */
#include "Platform/Window/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
SDL_Window* AsWindow(void* window) { return static_cast<SDL_Window*>(window); }

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return value != nullptr && value[0] != '\0';
}

// The engine's key codes that are not the character itself.
struct KeyPair
{
    SDL_Keycode sdl;
    int engine;
};
// KeyCodeFromSDL searches this from the top and takes the first match. Two SDL keys may share an
// engine code, as SDLK_APPLICATION and SDLK_MENU do with 319. An entry for a code from 32 to 126
// would never be reached, because those are answered before the search.
constexpr KeyPair kKeyPairs[] = {
    {SDLK_KP_0, 256},          {SDLK_KP_1, 257},        {SDLK_KP_2, 258},         {SDLK_KP_3, 259},
    {SDLK_KP_4, 260},          {SDLK_KP_5, 261},        {SDLK_KP_6, 262},         {SDLK_KP_7, 263},
    {SDLK_KP_8, 264},          {SDLK_KP_9, 265},        {SDLK_KP_PERIOD, 266},    {SDLK_KP_DIVIDE, 267},
    {SDLK_KP_MULTIPLY, 268},   {SDLK_KP_MINUS, 269},    {SDLK_KP_PLUS, 270},      {SDLK_KP_ENTER, 271},
    {SDLK_KP_EQUALS, 272},     {SDLK_UP, 273},          {SDLK_DOWN, 274},         {SDLK_RIGHT, 275},
    {SDLK_LEFT, 276},          {SDLK_INSERT, 277},      {SDLK_HOME, 278},         {SDLK_END, 279},
    {SDLK_PAGEUP, 280},        {SDLK_PAGEDOWN, 281},    {SDLK_F1, 282},           {SDLK_F2, 283},
    {SDLK_F3, 284},            {SDLK_F4, 285},          {SDLK_F5, 286},           {SDLK_F6, 287},
    {SDLK_F7, 288},            {SDLK_F8, 289},          {SDLK_F9, 290},           {SDLK_F10, 291},
    {SDLK_F11, 292},           {SDLK_F12, 293},         {SDLK_F13, 294},          {SDLK_F14, 295},
    {SDLK_F15, 296},           {SDLK_NUMLOCKCLEAR, 300}, {SDLK_CAPSLOCK, 301},    {SDLK_SCROLLLOCK, 302},
    {SDLK_RSHIFT, 303},        {SDLK_LSHIFT, 304},      {SDLK_RCTRL, 305},        {SDLK_LCTRL, 306},
    {SDLK_RALT, 307},          {SDLK_LALT, 308},        {SDLK_RGUI, 309},         {SDLK_LGUI, 310},
    {SDLK_MODE, 313},          {SDLK_HELP, 315},        {SDLK_PRINTSCREEN, 316},  {SDLK_SYSREQ, 317},
    {SDLK_PAUSE, 19},          {SDLK_APPLICATION, 319}, {SDLK_MENU, 319},         {SDLK_POWER, 320},
    {SDLK_UNDO, 322},          {SDLK_CLEAR, 12},        {SDLK_KP_CLEAR, 12},
};

// SDL numbers the buttons 1 left, 2 middle, 3 right, 4 and 5 the side buttons; the engine's mouse
// buttons are 0 left, 1 right, 2 middle.
int EngineMouseButton(uint8_t sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    // A negative result makes PollEvents drop the event.
    default: return -1;
    }
}
} // namespace

Window::~Window() { Close(); }

// SDL_VIDEODRIVER counts too, so a driver chosen by name, such as "offscreen", can open without a
// display server.
bool Window::IsDisplayNamed() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("SDL_VIDEODRIVER"); }

bool Window::Open(const char* title, int width, int height)
{
    // Clearing first means that GetError does not show an earlier failure after a successful Open.
    // The checks that follow come before SDL is started, so their early returns have nothing to
    // undo.
    m_Error.clear();
    if (m_Window != nullptr)
    {
        m_Error = "The window is already open";
        return false;
    }
    if (width <= 0 || height <= 0)
    {
        m_Error = "A window needs a positive size";
        return false;
    }
    if (!IsDisplayNamed())
    {
        m_Error = "No display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        m_Error = std::string("No display: the video subsystem did not start (") + SDL_GetError() + ")";
        return false;
    }
    SDL_Window* window = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        m_Error = std::string("The window could not be made (") + SDL_GetError() + ")";
        // SDL counts the starts of each subsystem, so the one made above has to be given back when
        // no window results.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m_Window = window;
    // The size is kept as requested; PollEvents uses m_Height to turn mouse positions upside down.
    m_Width = width;
    m_Height = height;
    // Typed text arrives as text events, apart from the keys.
    SDL_StartTextInput();
    return true;
}

void Window::Close()
{
    // Makes a second Close, or the destructor after an explicit one, do nothing, so the subsystem
    // counts are not lowered twice.
    if (m_Window == nullptr)
        return;
    SDL_StopTextInput();
    for (void* controller : m_Controllers)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
    m_Controllers.clear();
    m_StartPresses.clear();
    // The controllers were closed above because their handles must not outlive the subsystem that
    // made them. The window goes before the video subsystem for the same reason.
    if (m_GameControllers)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    m_GameControllers = false;
    SDL_DestroyWindow(AsWindow(m_Window));
    m_Window = nullptr;
    m_Width = m_Height = 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Window::GetDriverName() const
{
    const char* driver = m_Window != nullptr ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver != nullptr ? driver : "";
}

int Window::KeyCodeFromSDL(int32_t sdlKeycode)
{
    // Printable keys and the ASCII control keys carry their character in both numberings; SDL
    // sends letters in lower case, as the engine names them.
    if (sdlKeycode == SDLK_BACKSPACE || sdlKeycode == SDLK_TAB || sdlKeycode == SDLK_RETURN ||
        sdlKeycode == SDLK_ESCAPE || sdlKeycode == SDLK_DELETE)
        return sdlKeycode;
    // '5' is 53 and is returned unchanged, while 'A' to 'Z' (65 to 90) and '{' (123) give 0.
    if (sdlKeycode >= 32 && sdlKeycode <= 126)
    {
        // The engine has no key for the percent sign or the characters beyond 'z'.
        if (sdlKeycode == '%' || (sdlKeycode > 64 && sdlKeycode < 91) || sdlKeycode > 122)
            return 0;
        return sdlKeycode;
    }
    for (const KeyPair& pair : kKeyPairs)
    {
        if (pair.sdl == sdlKeycode)
            return pair.engine;
    }
    // Zero stands for no engine key, and PollEvents drops such events.
    return 0;
}

void Window::PollEvents(std::vector<WindowEvent>& outEvents)
{
    if (m_Window == nullptr)
        return;
    const uint32_t windowID = SDL_GetWindowID(AsWindow(m_Window));
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
    {
        WindowEvent out;
        // Inside this switch, break leads on to the push_back below, while continue goes straight
        // to the next SDL event and delivers nothing.
        switch (event.type)
        {
        // SDL also sends a quit when its last window is closed, so one click on the close button
        // can yield two kClose events; callers should accept repeats.
        case SDL_QUIT:
            out.type = WindowEvent::kClose;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event != SDL_WINDOWEVENT_CLOSE || event.window.windowID != windowID)
                continue;
            out.type = WindowEvent::kClose;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Held keys repeat as further key-down events; the engine keeps the held state itself.
            if (event.key.repeat != 0)
                continue;
            out.key = KeyCodeFromSDL(event.key.keysym.sym);
            if (out.key == 0)
                continue;
            out.type = event.type == SDL_KEYDOWN ? WindowEvent::kKeyDown : WindowEvent::kKeyUp;
            break;
        case SDL_MOUSEMOTION:
            out.type = WindowEvent::kMouseMove;
            out.x = static_cast<float>(event.motion.x);
            // SDL counts y from the top and the engine from the bottom: in a window 480 high,
            // SDL's row 0 becomes 479 and row 479 becomes 0.
            out.y = static_cast<float>(m_Height - 1 - event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.button = EngineMouseButton(event.button.button);
            if (out.button < 0)
                continue;
            out.type = event.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::kMouseDown : WindowEvent::kMouseUp;
            out.x = static_cast<float>(event.button.x);
            out.y = static_cast<float>(m_Height - 1 - event.button.y);
            break;
        case SDL_MOUSEWHEEL:
            out.type = WindowEvent::kMouseWheel;
            // With flipped ("natural") scrolling SDL reports reversed values, so the sign is
            // turned back: a flipped -3 becomes 3.
            out.wheel = static_cast<float>(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
            break;
        case SDL_TEXTINPUT:
            out.type = WindowEvent::kText;
            out.text = event.text.text;
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // In this event "which" is a device index, as SDL_GameControllerOpen expects; in the
            // removal and button events it is an instance ID. The two must not be compared with
            // each other.
            if (m_GameControllers)
                if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which))
                {
                    m_Controllers.push_back(controller);
                    m_StartPresses.push_back(0);
                }
            continue;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (size_t i = 0; i < m_Controllers.size(); ++i)
            {
                SDL_GameController* controller = static_cast<SDL_GameController*>(m_Controllers[i]);
                // Matching goes by instance ID, which stays with a controller while it is
                // connected, whereas device indexes shift as others come and go.
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == event.cdevice.which)
                {
                    SDL_GameControllerClose(controller);
                    // Both vectors lose the same index; erasing from one alone would credit later
                    // start presses to the wrong controller.
                    m_Controllers.erase(m_Controllers.begin() + static_cast<long>(i));
                    m_StartPresses.erase(m_StartPresses.begin() + static_cast<long>(i));
                    break;
                }
            }
            continue;
        case SDL_CONTROLLERBUTTONDOWN:
            // Presses are counted as events rather than sampled, so one that begins and ends
            // between two reads still shows up.
            for (size_t i = 0; i < m_Controllers.size(); ++i)
                if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START &&
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(m_Controllers[i]))) ==
                        event.cbutton.which)
                    ++m_StartPresses[i];
            continue;
        default:
            continue;
        }
        outEvents.push_back(std::move(out));
    }
}

bool Window::OpenGameControllers()
{
    // A repeated call does not start the subsystem again, which keeps it matched with the single
    // quit in Close.
    if (m_GameControllers)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        m_Error = SDL_GetError();
        return false;
    }
    m_GameControllers = true;
    // The ones already connected come as device-added events with the next poll.
    return true;
}

int Window::ReadGameControllers(WindowGameController* out, int maxCount)
{
    // The caller's array must have room for maxCount entries. Entries beyond the returned count
    // are left untouched.
    int count = 0;
    for (size_t i = 0; i < m_Controllers.size() && count < maxCount; ++i)
    {
        SDL_GameController* controller = static_cast<SDL_GameController*>(m_Controllers[i]);
        const auto axis = [controller](SDL_GameControllerAxis which) {
            // SDL axes run from -32768 to 32767, so the lowest value would divide to slightly
            // below -1; the clamp keeps the range at -1 to 1.
            return std::max(-1.0F, static_cast<float>(SDL_GameControllerGetAxis(controller, which)) / 32767.0F);
        };
        const auto button = [controller](SDL_GameControllerButton which) { return SDL_GameControllerGetButton(controller, which) != 0; };
        WindowGameController& pad = out[count++];
        pad = WindowGameController();
        pad.leftStick[0] = axis(SDL_CONTROLLER_AXIS_LEFTX);
        // SDL's vertical axes grow downwards; the sign change makes pushing the stick up positive.
        pad.leftStick[1] = -axis(SDL_CONTROLLER_AXIS_LEFTY);
        pad.rightStick[0] = axis(SDL_CONTROLLER_AXIS_RIGHTX);
        pad.rightStick[1] = -axis(SDL_CONTROLLER_AXIS_RIGHTY);
        pad.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        pad.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        pad.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        pad.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        pad.buttonA = button(SDL_CONTROLLER_BUTTON_A);
        pad.buttonB = button(SDL_CONTROLLER_BUTTON_B);
        pad.buttonX = button(SDL_CONTROLLER_BUTTON_X);
        pad.buttonY = button(SDL_CONTROLLER_BUTTON_Y);
        pad.leftShoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        pad.rightShoulder = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        // Triggers become plain on/off buttons at half travel: a raw 16384 is just above 0.5 and
        // counts as pressed, 16383 does not.
        pad.leftTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 0.5F;
        pad.rightTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 0.5F;
        pad.startPresses = m_StartPresses[i];
        // Each press is reported once. Controllers left out because of maxCount keep their counts
        // for a later read.
        m_StartPresses[i] = 0;
    }
    return count;
}

bool Window::Present(const uint8_t* rgba, int width, int height, bool bottomUp)
{
    if (m_Window == nullptr)
    {
        m_Error = "No window is open";
        return false;
    }
    // The surface is fetched for every frame rather than stored, because SDL invalidates it when
    // the window's size changes.
    SDL_Surface* surface = SDL_GetWindowSurface(AsWindow(m_Window));
    if (surface == nullptr)
    {
        m_Error = std::string("The window has no surface (") + SDL_GetError() + ")";
        return false;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
    {
        m_Error = std::string("The window surface could not be locked (") + SDL_GetError() + ")";
        return false;
    }
    // A frame larger than the surface is clipped to its bottom-left part, losing its top rows and
    // right columns.
    const int rows = std::min(height, surface->h);
    const int columns = std::min(width, surface->w);
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    // The rest of the surface (a frame smaller than the window) is black.
    if (rows < surface->h || columns < surface->w)
        std::memset(pixels, 0, static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h));
    // Here y counts up from the bottom. With a top-down frame 3 high on a surface 2 high, y = 0
    // copies source row 2 to surface row 1, y = 1 copies row 1 to row 0, and source row 0 is
    // dropped. A null rgba skips the copying, but the surface is still shown.
    for (int y = 0; y < rows && rgba != nullptr; ++y)
    {
        // The frame's bottom row goes to the surface's bottom row.
        const int sourceRow = bottomUp ? y : height - 1 - y;
        // The offsets are worked out in size_t, so a large frame does not overflow int.
        const uint8_t* source = rgba + static_cast<size_t>(sourceRow) * static_cast<size_t>(width) * 4u;
        uint8_t* target = pixels + static_cast<size_t>(surface->h - 1 - y) * static_cast<size_t>(surface->pitch);
        // RGBA32 names the bytes in memory order, whatever the machine's word order.
        if (SDL_ConvertPixels(columns, 1, SDL_PIXELFORMAT_RGBA32, source, width * 4, surface->format->format, target,
                              surface->pitch) != 0)
        {
            m_Error = std::string("The frame could not be converted for the window (") + SDL_GetError() + ")";
            // The early return has to release the lock itself, as the unlock after the loop is not
            // reached.
            if (SDL_MUSTLOCK(surface))
                SDL_UnlockSurface(surface);
            return false;
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    // Nothing appears on screen until this call; it comes after the unlock because SDL must be
    // able to read the surface.
    if (SDL_UpdateWindowSurface(AsWindow(m_Window)) != 0)
    {
        m_Error = std::string("The window surface could not be shown (") + SDL_GetError() + ")";
        return false;
    }
    return true;
}
