/*
 * Checks how Window maps SDL keys, refuses to open, translates events and places a frame's rows.
 * The tests that open a window clear the display variables first, then use one of SDL's
 * display-less drivers; the environment guard is declared before the window, so it is destroyed
 * after it. Input is pushed into SDL's process-wide queue and read back through PollEvents, while
 * pixels are read from the window's own surface.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Window/Window.h"

namespace
{
// The environment a test runs with, put back afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment()
    {
        // Starting with all three variables unset keeps the outcome independent of the desktop or
        // shell the tests run from.
        for (const char* name : kNames)
        {
            const char* value = std::getenv(name);
            // The flag tells an unset variable from one set to an empty string, which the
            // destructor restores differently. The value is copied because unsetenv may invalidate
            // the pointer from getenv.
            m_Saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
            unsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const Saved& saved : m_Saved)
        {
            if (saved.set)
                setenv(saved.name, saved.value.c_str(), 1);
            else
                unsetenv(saved.name);
        }
    }

private:
    // These are the variables Window::IsDisplayNamed looks at; one added there must be added here,
    // or it would leak into the tests.
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    struct Saved
    {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> m_Saved;
};

// The OpenGL driver keeps compiled shaders in the user's cache folder (found through the account's
// home even where HOME is changed): the program's go to a private temporary folder instead, unless
// the one running the tests chose a folder, and the variable is put back at the end.
class PrivateDriverCache : public ::testing::Environment
{
public:
    // googletest calls this before the first test and TearDown after the last, so one folder
    // serves the whole run.
    void SetUp() override
    {
        if (std::getenv("MESA_SHADER_CACHE_DIR") != nullptr)
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel-window-tests-XXXXXX").string();
        // mkdtemp replaces the X characters in place and creates the folder for its owner alone.
        // On failure m_Folder stays empty, and TearDown then leaves the environment as it is.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        m_Folder = pattern;
        setenv("MESA_SHADER_CACHE_DIR", m_Folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_Folder.empty())
            return;
        unsetenv("MESA_SHADER_CACHE_DIR");
        std::error_code ignored;
        // The overload with an error code reports a failed removal through it instead of throwing,
        // so leftover files do not fail the run.
        std::filesystem::remove_all(m_Folder, ignored);
    }

private:
    std::string m_Folder;
};
::testing::Environment* const s_PrivateDriverCache = ::testing::AddGlobalTestEnvironment(new PrivateDriverCache);

// Opens a window on SDL's display-less drivers: "offscreen", else "dummy".
bool OpenWithoutDisplay(Window& window, int width, int height)
{
    // A failed Open leaves the window closed, so the same object can try the next driver. Setting
    // SDL_VIDEODRIVER also makes IsDisplayNamed true, without which Open would stop before
    // reaching SDL.
    for (const char* driver : {"offscreen", "dummy"})
    {
        setenv("SDL_VIDEODRIVER", driver, 1);
        if (window.Open("test", width, height))
            return true;
    }
    // This records the failure but does not stop the test; the callers' ASSERT_TRUE on the result
    // does.
    ADD_FAILURE() << "no display-less video driver: " << window.GetError();
    return false;
}

uint32_t OpenWindowID()
{
    // Finds the window by trying IDs upwards from 1, which gives the right one while a single
    // window is open. Zero means none was found, as SDL gives no window that ID.
    for (uint32_t id = 1; id < 1000; ++id)
    {
        if (SDL_GetWindowFromID(id) != nullptr)
            return id;
    }
    return 0;
}

void PushKey(uint32_t type, SDL_Keycode key, uint8_t repeat = 0)
{
    SDL_Event event {};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.repeat = repeat;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    // SDL copies the event into its queue, so the local may go out of scope.
    SDL_PushEvent(&event);
}
} // namespace

TEST(Window, SDLKeysMapToTheEngineKeyCodes)
{
    struct Case
    {
        SDL_Keycode sdl;
        int engine;
    };
    // The cases cover both routes through the mapping: characters that keep their value, such as
    // 'a' as 97, and keys looked up in the table. They also sit on its edges: F15 is 296, while
    // F16 has no engine key and gives 0.
    const Case cases[] = {
        {SDLK_a, 97},          {SDLK_z, 122},          {SDLK_5, 53},           {SDLK_SPACE, 32},
        {SDLK_RETURN, 13},     {SDLK_ESCAPE, 27},      {SDLK_BACKSPACE, 8},    {SDLK_DELETE, 127},
        {SDLK_LEFTBRACKET, 91}, {SDLK_BACKQUOTE, 96},  {SDLK_PERCENT, 0},      {SDLK_KP_0, 256},
        {SDLK_KP_PLUS, 270},   {SDLK_KP_ENTER, 271},   {SDLK_UP, 273},         {SDLK_LEFT, 276},
        {SDLK_PAGEDOWN, 281},  {SDLK_F1, 282},         {SDLK_F15, 296},        {SDLK_F16, 0},
        {SDLK_LSHIFT, 304},    {SDLK_LCTRL, 306},      {SDLK_LALT, 308},       {SDLK_LGUI, 310},
        {SDLK_RGUI, 309},      {SDLK_CAPSLOCK, 301},   {SDLK_PAUSE, 19},       {SDLK_PRINTSCREEN, 316},
        {SDLK_MENU, 319},      {SDLK_VOLUMEUP, 0},     {SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Window::KeyCodeFromSDL(c.sdl), c.engine) << SDL_GetKeyName(c.sdl);
}

TEST(Window, WithoutADisplayItDoesNotOpen)
{
    ScopedEnvironment environment;
    Window window;
    EXPECT_FALSE(Window::IsDisplayNamed());
    EXPECT_FALSE(window.Open("test", 64, 48));
    EXPECT_NE(window.GetError().find("No display"), std::string::npos) << window.GetError();
    EXPECT_FALSE(window.IsOpen());
    // A video driver that does not exist fails as the subsystem's start.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    // The variable now counts as a named display, so Open gets as far as starting SDL's video
    // subsystem and fails there. Both messages begin with "No display", which is why the same
    // check serves twice.
    EXPECT_FALSE(window.Open("test", 64, 48));
    EXPECT_NE(window.GetError().find("No display"), std::string::npos) << window.GetError();
    // A zero width is refused before the environment or SDL is consulted.
    EXPECT_FALSE(window.Open("test", 0, 48));
}

TEST(Window, EventsArriveAsEngineEventsInOrder)
{
    ScopedEnvironment environment;
    Window window;
    ASSERT_TRUE(OpenWithoutDisplay(window, 64, 48));
    std::vector<WindowEvent> events;
    window.PollEvents(events); // what SDL sends on its own at opening
    events.clear();

    PushKey(SDL_KEYDOWN, SDLK_RIGHT);
    PushKey(SDL_KEYDOWN, SDLK_RIGHT, 1); // a repeat: dropped
    PushKey(SDL_KEYDOWN, SDLK_VOLUMEUP); // no engine key: dropped
    PushKey(SDL_KEYUP, SDLK_RIGHT);
    SDL_Event event {};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 5;
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    event.button.x = 3;
    event.button.y = 47;
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -2;
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof(event.text.text), "%s", "hé");
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = OpenWindowID() + 100; // another window's close: not this one
    SDL_PushEvent(&event);
    event.window.windowID = OpenWindowID();
    SDL_PushEvent(&event);

    // Ten events were pushed; the repeat, the volume key and the other window's close are dropped,
    // which leaves seven.
    window.PollEvents(events);
    // SDL may add events of its own (focus, shown); only the engine's kinds are kept.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].type, WindowEvent::kKeyDown);
    EXPECT_EQ(events[0].key, 275);
    EXPECT_EQ(events[1].type, WindowEvent::kKeyUp);
    EXPECT_EQ(events[1].key, 275);
    EXPECT_EQ(events[2].type, WindowEvent::kMouseMove);
    EXPECT_EQ(events[2].x, 10.0F);
    EXPECT_EQ(events[2].y, 42.0F); // from the bottom: 48 - 1 - 5
    EXPECT_EQ(events[3].type, WindowEvent::kMouseDown);
    EXPECT_EQ(events[3].button, 1);
    // The pushed y of 47 is the lowest row of a window 48 high: 48 - 1 - 47 = 0.
    EXPECT_EQ(events[3].y, 0.0F);
    EXPECT_EQ(events[4].type, WindowEvent::kMouseWheel);
    EXPECT_EQ(events[4].wheel, -2.0F);
    EXPECT_EQ(events[5].type, WindowEvent::kText);
    EXPECT_EQ(events[5].text, "hé");
    EXPECT_EQ(events[6].type, WindowEvent::kClose);
}

TEST(Window, PresentPutsTheFrameBottomRowAtTheBottom)
{
    ScopedEnvironment environment;
    Window window;
    ASSERT_TRUE(OpenWithoutDisplay(window, 2, 2));
    // Bottom-up rows: the first row (red, green) is the bottom one.
    const uint8_t frame[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(window.Present(frame, 2, 2, true)) << window.GetError();
    // This is the surface Present has drawn into. The lambda below keeps the pointer, so it also
    // sees the second frame.
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(OpenWindowID()));
    ASSERT_NE(surface, nullptr);
    auto pixel = [surface](int x, int y) {
        uint32_t value = 0;
        // Only the format's own byte count is copied, and value starts at zero, so narrower pixels
        // leave no stray bits. SDL_GetRGB then decodes it, whichever format the driver chose.
        std::memcpy(&value, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return std::vector<int> {r, g, b};
    };
    EXPECT_EQ(pixel(0, 1), (std::vector<int> {255, 0, 0}));   // bottom left
    EXPECT_EQ(pixel(1, 1), (std::vector<int> {0, 255, 0}));   // bottom right
    EXPECT_EQ(pixel(0, 0), (std::vector<int> {0, 0, 255}));   // top left
    EXPECT_EQ(pixel(1, 0), (std::vector<int> {255, 255, 255}));

    // A smaller frame keeps its bottom-left corner; the rest is black.
    const uint8_t one[] = {10, 20, 30, 255};
    ASSERT_TRUE(window.Present(one, 1, 1, true));
    EXPECT_EQ(pixel(0, 1), (std::vector<int> {10, 20, 30}));
    // The top right pixel was white after the first frame, so black here shows that the old
    // contents were cleared.
    EXPECT_EQ(pixel(1, 0), (std::vector<int> {0, 0, 0}));

    window.Close();
    EXPECT_FALSE(window.Present(frame, 2, 2, true));
}
