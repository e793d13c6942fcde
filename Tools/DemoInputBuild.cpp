/*
 * Writes a fixed script of timed input to disk. The whole script is one string constant, joined by
 * the compiler from adjacent literals, with the selection screen's block coming in as a macro at
 * the end. WriteDemoInputFile hands those bytes to the atomic writer and reports a failure; it
 * neither parses nor checks the script. The order of the lines is part of the content: a tap or
 * drag counts on the screen, window or camera that the lines before it left behind, and the holds
 * give the player frames to get there.
 */
#include "Tools/DemoInputBuild.h"

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"

namespace
{
// The selection screen: the upper bar's menu button opens it (the engine pauses under it); a
// swipe on the dancers' carousel brings the next dancer, a swipe on the stages' carousel the next
// stage, and the decide button chooses them: the scripts hear "DoneSettingsView:YES" and the
// performance goes on with that dancer on that stage. Before the choice the catalogue opens (its
// announcement closed by a touch) and the news list with one of its pages.
#define kDemoSelectionInput                                                                        \
    "# The selection screen: the menu button of the upper bar (where the stage with a sequence\n" \
    "# camera has it, then where the other stages have it; the second tap lands beside the\n"     \
    "# screen's buttons when the first opened it).\n"                                             \
    "hold 5\n"                                                                                    \
    "touch-tap 417 22 | hold 20\n"                                                                \
    "touch-tap 320 22 | hold 20\n"                                                                \
    "# The catalogue button: the shop status comes from the static file host and the catalogue's\n" \
    "# rows show, one under its maintenance tape; half a second later an announcement fades in.\n" \
    "touch-tap 362 20 | hold 100\n"                                                                \
    "# A touch on the announcement closes it (where the alert of a status that could not be had\n" \
    "# has its button); the back button leaves the catalogue.\n"                                   \
    "touch-tap 320 287 | hold 40\n"                                                                \
    "touch-tap 46 22 | hold 20\n"                                                                  \
    "# The news button: the news list; its first item's page opens (and is read), then back to\n" \
    "# the list and back to the selection screen.\n"                                              \
    "touch-tap 278 21 | hold 20\n"                                                                 \
    "touch-tap 200 81 | hold 40\n"                                                                 \
    "touch-tap 46 22 | hold 20\n"                                                                  \
    "touch-tap 46 22 | hold 20\n"                                                                  \
    "# Back to the first dancer whatever the saved one is, then the next: the second dancer.\n"   \
    "pan 250 220 380 220 | hold 15\n"                                                             \
    "pan 250 220 380 220 | hold 15\n"                                                             \
    "pan 250 220 380 220 | hold 15\n"                                                             \
    "pan 380 220 250 220 | hold 20\n"                                                             \
    "# Back to the first stage, then the next: the second stage.\n"                               \
    "pan 250 372 380 372 | hold 15\n"                                                             \
    "pan 380 372 250 372 | hold 20\n"                                                             \
    "# The decide button; the performance goes on with the chosen dancer on the chosen stage.\n"  \
    "touch-tap 434 21 | hold 60\n"                                                                \
    "hold 40\n"

// A line takes a frame and "hold" adds waiting, so a line put in the middle moves everything after
// it to a later frame. At 60 frames per second "hold 20" is a third of a second, in which a rate
// of 3 per second goes from 0 to 1; "hold 150" is 2.5 seconds and outlasts the two-second long
// press before it. Mouse and touch positions differ in their y: the mouse counts from the bottom,
// while touches count from the top, so the notes window's drag from y 324 to 164 goes 160 points
// up. Keys put down stay down until their "up" line.
constexpr const char kDemoInput[] =
    "# The demo's input, one line per frame at the player's 60 frames per second.\n"
    "# \"right\" held for 20 frames: \"Horizontal\" rises at 3 per second towards 1.\n"
    "down right | hold 20\n"
    "# \"left\" as well: both held, the value stays.\n"
    "down left | hold 5\n"
    "# \"left\" alone: the value snaps to 0, then falls.\n"
    "up right | hold 10\n"
    "# Nothing held: gravity brings it back to 0.\n"
    "up left | hold 20\n"
    "tap space\n"
    "\n"
    "mouse 40 30\n"
    "mouse 100 30 | wheel 1\n"
    "# Joystick 1 pushed down (y 0.6): \"Vertical\" reports it inverted and stretched past the dead zone.\n"
    "joy 1 1 0.6 | hold 10\n"
    "# Inside the dead zone (0.19): nothing.\n"
    "joy 1 1 0 | joy 2 0 -0.15 | hold 5\n"
    "# A key name that does not exist: reported with its line number and skipped.\n"
    "down lefty\n"
    "down mouse 0 | hold 3\n"
    "up mouse 0 | joy 2 0 0\n"
    "# A tap on the stage: finger 1 goes down and up between two frames (began, then ended).\n"
    "touch 1 began 320 200 | touch 1 ended 320 200\n"
    "# The device tilts to the right, a sample a frame: the stage camera leans with it.\n"
    "sensor accel 0.1 -0.95 -0.3\n"
    "sensor accel 0.25 -0.9 -0.35\n"
    "sensor accel 0.4 -0.85 -0.35 | hold 3\n"
    "# A sensor the device does not have: reported with its line number and skipped.\n"
    "sensor barometer 1013\n"
    "sensor accel 0.45 -0.8 -0.4\n"
    "# A remote notification; its badge is text, not a number: left at 0, the alert still read.\n"
    "push {\"aps\": {\"alert\": \"Tonight: a new stage\", \"badge\": \"three\"}, \"WVID\": \"12\"}\n"
    "# A tap on the humanoid dancer: a native message to its script, which dances \"Reach\" now.\n"
    "message \"Dancer Humanoid\" OnTap Reach\n"
    "# A finger rests on the stage's left while the device leans back and to the side: the touch\n"
    "# lamp right of the stage takes their colour.\n"
    "touch 2 began 160 240 | sensor attitude 0.1 -0.05 0 0.9937 | hold 3\n"
    "touch 2 ended 160 240\n"
    "# The stage notes window, dragged by its title bar 160 points up and 20 right over four frames.\n"
    "hold 6\n"
    "touch 3 began 250 324\n"
    "touch 3 moved 256 290\n"
    "touch 3 moved 262 240\n"
    "touch 3 moved 270 164\n"
    "touch 3 ended 270 164\n"
    "# The main screen, after a pause: on the first run three taps lead through the tutorial's\n"
    "# pages (later runs send them to the scripts as taps); a tap at the stage's centre, then the\n"
    "# lower bar's forward button: the next song.\n"
    "hold 40\n"
    "touch-tap 320 240 | hold 20\n"
    "touch-tap 320 240 | hold 20\n"
    "touch-tap 320 240 | hold 20\n"
    "touch-tap 320 240 | hold 15\n"
    "touch-tap 607 450\n"
    "# The show controls' window at the stage's right, at (408, 160) (the feed's y counts from the\n"
    "# bottom): a press on its slider's thumb, a drag to the right and the release; then a press on\n"
    "# its text field opens the on-screen keyboard, the typing goes into it and return closes it.\n"
    "mouse 472 202\n"
    "down mouse 0\n"
    "mouse 544 202 | hold 2\n"
    "up mouse 0\n"
    "mouse 508 235\n"
    "down mouse 0\n"
    "up mouse 0 | hold 2\n"
    "text hello stage\n"
    "tap return | hold 3\n"
    "# A photo: the lower bar's capture button at its left end (the shutter sounds, the post buttons\n"
    "# fly out over the bar), then the Twitter button once they are out: one post in the outbox.\n"
    "hold 10\n"
    "touch-tap 30 455 | hold 30\n"
    "touch-tap 32 400\n"
    "# A click on the corner logo, 40 points in from the bottom right (the feed's y counts from the\n"
    "# bottom): its script hears down, up as a click, and up through the camera's GUI layer.\n"
    "mouse 600 40 | hold 2\n"
    "tap mouse 0 | hold 2\n"
    "# A wrist shake (left, right, back to the middle within a second): the panel ring round the\n"
    "# skinned dancer sees it; then the up arrow held a quarter of a second moves the ring back.\n"
    "sensor accel -0.9 -0.3 -0.2 | hold 2\n"
    "sensor accel 0.9 -0.3 -0.2 | hold 2\n"
    "sensor accel 0 -0.95 -0.3 | hold 2\n"
    "down up | hold 15\n"
    "up up\n"
    "# On a first launch the introduction asks for the data-provision confirmation (an alert of three\n"
    "# buttons at the screen's centre): its first button keeps the usage data on the device, which\n"
    "# answers it (on later launches, or once answered, the tap lands on the stage).\n"
    "touch-tap 320 243 | hold 30\n"
    "# A tap on the speaker box at the dancer's left, the camera on its rails: the box is touched and\n"
    "# the marker shows where the finger landed, for two frames.\n"
    "touch-tap 240 318 | hold 10\n"
    "# The show, the introduction over. A pinch: the camera leaves its rails (on its second by now)\n"
    "# for the orbit round the dancer; a second pinch, once it orbits, opens to twice its span: the\n"
    "# field of view from 60 to 30.\n"
    "pinch 320 240 1.2 | hold 60\n"
    "pinch 320 240 2 | hold 30\n"
    "# Two fingers swipe to the right across the stage's lower half: the main screen sends the\n"
    "# scripts its swipe (after the pinches: a swipe holds off the pinch that follows it), and the\n"
    "# next dancer comes on.\n"
    "swipe 180 290 380 290 | hold 30\n"
    "# A finger held on the stage for two seconds: once the press is recognised (half a second in)\n"
    "# the dancers turn their heads towards it and keep looking while it is held.\n"
    "long-press 380 200 2 | hold 150\n"
    // The selection screen's block (kept apart so that other additions merge beside it).
    kDemoSelectionInput;
} // namespace

// The path is used just as it is given: kDemoInputFileName is not added here, so the caller joins
// it to its directory first. The result tells about the write alone. A mistake in the script's
// text still gives true here and shows up when the player reads the file, as the lines with the
// unknown key and the unknown sensor do on purpose.
bool WriteDemoInputFile(const std::string& path)
{
    // Passed by address to the writer for its reason, and read back only in the report below; the
    // caller gets no more than the bool, so the log is where the cause can be found.
    std::string error;
    // kDemoInput has to stay an array for this size to be right: sizeof then counts the whole
    // text, where for a pointer it would give the pointer's size, 4 or 8 bytes. The 1 taken off is
    // the terminating zero that the compiler adds to a literal; without that the file would end in
    // a zero byte after its last newline. For a text of "up up\n" sizeof gives 7 and 6 bytes are
    // written. The "#" lines lie inside the literals, so they go into the file too, while the C++
    // comment before the last block does not.
    if (!WriteFileAtomically(path, kDemoInput, sizeof(kDemoInput) - 1, &error))
    {
        // The report names both the path and the writer's reason, since the caller learns neither
        // from the result. The c_str() calls are needed because "%s" takes a C string, not a
        // std::string.
        ORVEL_ERROR("Data build: could not write the input file '%s' (%s)", path.c_str(), error.c_str());
        return false;
    }
    return true;
}
