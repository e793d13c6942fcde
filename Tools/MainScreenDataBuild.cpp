/*
 * Produces the data the main screen works from: a property list of dancers, dances and stages, one
 * JSON layout per view, and two synthesised songs. WriteMainScreenData drives it all, asking
 * MainScreenCatalogue for the catalogue, MainScreenLayoutText for each layout by name and
 * MainScreenSong for the samples. The layout builders stack up from MainLayoutView, which the
 * button and label helpers extend and the screen builders nest under a "view" key. Nothing is kept
 * between calls, so the same input gives the same text and samples. A file that fails is reported
 * and the rest are still written.
 */
#include "Tools/MainScreenDataBuild.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Media/AudioReader.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
// Turns a braced list of key and value pairs into one dictionary, so that the catalogue below
// reads like a table. The elements of an initializer list are const, so the values reach Set as
// const references and cannot be moved out of the list.
PropertyList MainScreenItem(std::initializer_list<std::pair<const char*, PropertyList>> fields)
{
    PropertyList item = PropertyList::MakeDictionary();
    for (const auto& [key, value] : fields)
        item.Set(key, value);
    return item;
}

// A short song (mono, 22,050 frames a second): a kick on each beat and an arpeggio over one
// chord, at a tempo and pitch of its own.
std::vector<float> MainScreenSong(double seconds, double beatsPerMinute, int rootNote)
{
    // WriteMainScreenData passes the same 22,050 to the encoder; if only one of the two changed,
    // the song would play at the wrong speed and pitch.
    constexpr int rate = 22050;
    constexpr double pi = 3.14159265358979323846;
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> mono(frames, 0.0f);
    const double beat = 60.0 / beatsPerMinute;
    // Semitones above the root: the root itself, major third, fifth and octave, which make a major
    // chord.
    const int steps[4] = {0, 4, 7, 12};
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double inBeat = std::fmod(t, beat);
        // Each note lasts half a beat and the four repeat every two beats. At 120 beats a minute
        // half a beat is 0.25 s, so t = 0.6 gives 0.6 / 0.25 = 2.4, which is step 2, the fifth.
        const int step = static_cast<int>(t / (beat / 2)) % 4;
        // Twelve semitones double the frequency. Root 57 on step 0 gives 2^((57 + 0 - 69) / 12) =
        // 1/2, so 220 Hz; on step 3, an octave up, it gives 440 Hz.
        const double frequency = 440.0 * std::pow(2.0, (rootNote + steps[step] - 69) / 12.0);
        const double note = std::fmod(t, beat / 2);
        // The decay counts from the start of the note, so the loudness jumps back to full at each
        // half beat. After 0.25 s, e^-1.5 or about 22 percent of it is left.
        double value = 0.25 * std::sin(2 * pi * frequency * t) * std::exp(-note * 6.0);
        // The kick counts its phase from the beat, so it starts at sin(0) = 0 each time. The
        // factor in the phase drops from 130 to about 54 within a tenth of a second, which gives
        // the thump its falling pitch.
        value += 0.5 * std::sin(2 * pi * (50.0 + 80.0 * std::exp(-inBeat * 30.0)) * inBeat) * std::exp(-inBeat * 10.0);
        // Rises over the first 20 ms and falls over the last 50 ms, with 1.0 as the ceiling
        // between them, so the song neither starts nor stops with a click. The first frame is
        // exactly 0.
        const double fade = std::min({t / 0.02, (seconds - t) / 0.05, 1.0});
        // The voices reach at most 0.25 + 0.5 = 0.75, and 0.6 of that is 0.45, well inside the
        // range of -1 to 1.
        mono[i] = static_cast<float>(value * fade * 0.6);
    }
    return mono;
}
using MainLayoutJson = nlohmann::ordered_json;

// The common start of every view here: its class, its frame as x, y, width and height, and a tag
// only when that is not 0, so an untagged view has no "tag" key at all. The ordered JSON type
// keeps the keys in the order they were set, so the text of the files follows the order of the
// code.
MainLayoutJson MainLayoutView(const char* className, std::initializer_list<float> frame, int tag = 0)
{
    // The JSON library reads a braced list as an object when each element is a pair that starts
    // with a string, and otherwise as an array. This line relies on the first reading, the
    // background colours and the bars' lists of buttons on the second.
    MainLayoutJson view = {{"class", className}, {"frame", std::vector<float>(frame)}};
    if (tag != 0)
        view["tag"] = tag;
    return view;
}

// Every button starts as 44 x 40 points at the origin. Those in the two bars keep that frame in
// the file; the ones laid directly on the screen have it replaced by the caller, which overwrites
// the key and does not add a second one.
MainLayoutJson MainLayoutButton(const char* className, const char* image, int tag)
{
    MainLayoutJson button = MainLayoutView(className, {0, 0, 44, 40}, tag);
    button["image"] = image;
    return button;
}

// The colour comes in as floats but is stored as doubles, so 0.9f is written as
// 0.8999999761581421, while a background given as the double 0.92 is written as 0.92. The text is
// copied into the JSON, so the caller's string need not outlive the call.
MainLayoutJson MainLayoutLabel(const char* text, std::initializer_list<float> frame, const char* font, std::vector<float> color)
{
    MainLayoutJson label = MainLayoutView("UILabel", frame);
    label["text"] = text;
    label["font"] = font;
    label["color"] = std::move(color);
    label["alignment"] = "center";
    return label;
}

// The screen "Main" for the 320 x 480 points the kit starts with; the screen stretches the bars
// and the song line to the width it has.
MainLayoutJson MainLayoutMain()
{
    // The bars are 50 points high and lie at the two ends of the screen's 480: this one from 0 to
    // 50, the lower one from 430 to 480.
    MainLayoutJson upper = MainLayoutView("CUpperBarView", {0, 0, 320, 50}, kMainLayoutUpperBarTag);
    upper["background"] = {0.08, 0.08, 0.12, 0.78};
    upper["subviews"] = {MainLayoutButton("UIButton", "F_CAMERA-Switch", kMainLayoutCameraButtonTag),
                         MainLayoutButton("UIButton", "F_PLAY-Music", kMainLayoutListButtonTag),
                         MainLayoutButton("UIButton", "F_SETTING", kMainLayoutMenuButtonTag),
                         MainLayoutButton("UIButton", "F_HELP", kMainLayoutInformationButtonTag)};
    // A picture does not identify a button in this bar: F_CAMERA is on both the screenshot and the
    // movie button, which differ in class and tag.
    MainLayoutJson lower = MainLayoutView("CLowerBarView", {0, 430, 320, 50}, kMainLayoutLowerBarTag);
    lower["background"] = {0.08, 0.08, 0.12, 0.78};
    // The capture buttons on the left, the transport on the right (the bottom centre is the ad
    // banner's).
    lower["subviews"] = {MainLayoutButton("UIButton", "F_CAMERA", kMainLayoutScreenshotTag),
                         MainLayoutButton("CRemainButton", "F_CAMERA", kMainLayoutRecordMovieTag),
                         MainLayoutButton("CThreeImageButton", "F_PLAY-RepeatNO", kMainLayoutRepeatTag),
                         MainLayoutButton("UIButton", "F_PLAY-Prev", kMainLayoutRewindTag),
                         MainLayoutButton("UIButton", "F_PLAY-Play", kMainLayoutPlayMusicTag),
                         MainLayoutButton("UIButton", "F_PLAY-Next", kMainLayoutForwardTag)};
    // Starts 6 points under the upper bar and ends at 80; the artwork follows at 84.
    MainLayoutJson song = MainLayoutView("CLabelScrollView", {10, 56, 300, 24}, kMainLayoutSongLineTag);
    // The buttons that fly out over the lower bar after a photo, and the preview beside them.
    MainLayoutJson twitter = MainLayoutButton("CAnimationButton", "F_POST-Twitter", kMainLayoutPostTwitterTag);
    // The three posting buttons share the row from 380 to 420, which ends 10 points above the
    // lower bar. Their left edges, 10, 60 and 110, step by 50: the width of 44 and a gap of 6.
    twitter["frame"] = {10, 380, 44, 40};
    MainLayoutJson facebook = MainLayoutButton("CAnimationButton", "F_POST-Facebook", kMainLayoutPostFacebookTag);
    facebook["frame"] = {60, 380, 44, 40};
    MainLayoutJson contest = MainLayoutButton("CAnimationButton", "F_POST-Contest", kMainLayoutApplyContestTag);
    contest["frame"] = {110, 380, 44, 40};
    // Ends at x = 310, 10 points from the right edge, and at y = 370, 10 points above the row of
    // posting buttons.
    MainLayoutJson preview = MainLayoutView("UIButton", {190, 190, 120, 180}, kMainLayoutPreviewTag);
    MainLayoutJson artwork = MainLayoutView("UIView", {10, 84, 80, 80}, kMainLayoutArtworkTag);
    MainLayoutJson root = MainLayoutView("UIView", {0, 0, 320, 480});
    // The library's braced lists can move their elements, so the subtrees are handed over without
    // a copy and the variables must not be used afterwards. The order here is the order in the
    // file: song line and artwork ahead of the bars, the posting buttons and the preview last.
    root["subviews"] = {std::move(song),     std::move(artwork), std::move(upper),  std::move(lower), std::move(twitter),
                        std::move(facebook), std::move(contest), std::move(preview)};
    return {{"view", std::move(root)}};
}

// The title: the app's name on a rounded panel (tag 65538) over a dark screen.
MainLayoutJson MainLayoutTitle(bool shortScreen)
{
    // The root's height and the panel's top follow from this value; the rest of the layout is the
    // same for both screens.
    const float height = shortScreen ? 480.0f : 568.0f;
    MainLayoutJson root = MainLayoutView("UIView", {0, 0, 320, height});
    root["background"] = {0.02, 0.02, 0.05, 0.85};
    // Centred in both directions: 40 + 240 leaves 40 of the 320 points on the right, and 60 is
    // half the panel's height. On 568 points it runs from 224 to 344, on 480 from 180 to 300.
    MainLayoutJson panel = MainLayoutView("UIView", {40, height / 2 - 60, 240, 120}, 65538);
    panel["background"] = {0.95, 0.45, 0.25, 0.92};
    panel["subviews"] = {MainLayoutLabel("Orvel", {10, 20, 220, 50}, "Sans Bold 30", {1, 1, 1, 1}),
                         MainLayoutLabel("Dance with your music", {10, 72, 220, 30}, "Sans 13", {1, 1, 1, 0.9f})};
    root["subviews"] = {std::move(panel)};
    return {{"view", std::move(root)}};
}

// A tutorial page: a dimmed screen (tag 2048) with its panel (tag 2049) that slides in from above.
MainLayoutJson MainLayoutTutorial(int page, bool shortScreen)
{
    // page counts from 0 and indexes this table without a check, so it must be 0, 1 or 2; the loop
    // in MainScreenLayoutText keeps to that.
    static const char* const kTexts[3] = {"Pinch and drag the stage to move the camera", "Tap the stage to cheer the dancers",
                                          "Shake the device for a new move"};
    const float height = shortScreen ? 480.0f : 568.0f;
    MainLayoutJson root = MainLayoutView("UIView", {0, 0, 320, height}, 2048);
    root["background"] = {0, 0, 0, 0.45};
    // 90 is half the panel's height, so its top lies at 194 on the 568 point screen and at 150 on
    // the 480 point one.
    MainLayoutJson panel = MainLayoutView("UIView", {20, height / 2 - 90, 280, 180}, 2049);
    panel["background"] = {0.96, 0.96, 0.98, 0.95};
    // The page is shown counting from 1, so page 0 reads "Tap to go on (1/3)". The temporary
    // string behind c_str() lives until the whole statement is done, and by then MainLayoutLabel
    // has copied its text.
    panel["subviews"] = {MainLayoutLabel(kTexts[page], {10, 40, 260, 60}, "Sans Bold 15", {0.1f, 0.1f, 0.15f, 1}),
                         MainLayoutLabel(("Tap to go on (" + std::to_string(page + 1) + "/3)").c_str(), {10, 120, 260, 30}, "Sans 12",
                                         {0.3f, 0.3f, 0.35f, 1})};
    root["subviews"] = {std::move(panel)};
    return {{"view", std::move(root)}};
}

MainLayoutJson MainLayoutTips(const char* text)
{
    // A small strip, not a full screen. The label keeps 8 points clear on each side: 240 - 16 =
    // 224 and 60 - 16 = 44.
    MainLayoutJson root = MainLayoutView("UIView", {0, 0, 240, 60});
    root["background"] = {1.0, 0.95, 0.6, 0.92};
    root["subviews"] = {MainLayoutLabel(text, {8, 8, 224, 44}, "Sans Bold 13", {0.2f, 0.15f, 0.05f, 1})};
    return {{"view", std::move(root)}};
}
} // namespace

// Finds a layout by its exact, case-sensitive name and returns its JSON text, indented by one tab
// per level. An unknown name gives an empty string. A name added to the list in
// WriteMainScreenData must be answered here too, because an empty text is written there as an
// empty file without a report.
std::string MainScreenLayoutText(const std::string& name)
{
    if (name == kMainScreenLayoutName)
        return MainLayoutMain().dump(1, '\t');
    // Just two names get past this test, so the one that is not the plain name is the short
    // screen's.
    if (name == "Title000" || name == "Title000_i4S")
        return MainLayoutTitle(name != "Title000").dump(1, '\t');
    // Page 0 answers to Tutorial001 and Tutorial001_i4S, and so on up to page 2 and Tutorial003;
    // the ending selects the short screen.
    for (int page = 0; page < 3; ++page)
    {
        const std::string base = "Tutorial00" + std::to_string(page + 1);
        if (name == base || name == base + "_i4S")
            return MainLayoutTutorial(page, name != base).dump(1, '\t');
    }
    static const std::pair<const char*, const char*> kTips[] = {{"TipsShake", "Shake the device!"},
                                                                {"Tips2Swipe", "Swipe with two fingers"},
                                                                {"TipsLongPressOut", "Press and hold outside the dancer"},
                                                                {"TipsLongPressIn", "Press and hold the dancer"},
                                                                {"TipsUnlockCharacter", "A new dancer is unlocked"}};
    for (const auto& [tips, text] : kTips)
        if (name == tips)
            return MainLayoutTips(text).dump(1, '\t');
    return std::string();
}

// Builds three dictionaries keyed by resource name and joins them under one root. The entries
// refer to each other by those keys: a dancer's "Dance Name" is a key among the dances, and
// "Partner List" holds keys of dancers, with "---" where none is named. The links are not checked
// here, so a renamed key must be changed wherever it is used.
PropertyList MainScreenCatalogue()
{
    // The dancers: two built in, one bought and still in its egg (its packages would come to the
    // content folder), and "random", which stands for a dancer drawn at random and brings no dance.
    // "Partner List", "Dancer Kind", "Has Variation" and "Scene Name" are the fields only the
    // scripts read.
    PropertyList characters = PropertyList::MakeDictionary();
    characters.Set("Alpaca0000", MainScreenItem({{"ID", PropertyList::Integer(0)},
                                                 {"ShopID", PropertyList::Integer(0)},
                                                 {"Name", PropertyList::String("Alpaca")},
                                                 {"Model Name", PropertyList::String("Dancer")},
                                                 {"Dance Name", PropertyList::String("Groove0000")},
                                                 {"Product ID", PropertyList::String("default")},
                                                 {"PresentKey00", PropertyList::String("default")},
                                                 {"Force Dance Label", PropertyList::String("NO")},
                                                 {"Select Image", PropertyList::String("select_alpaca")},
                                                 {"Extension Data", PropertyList::String("Alpaca0000")},
                                                 {"Partner List", PropertyList::String("Heron0000")},
                                                 {"Dancer Kind", PropertyList::String("Humanoid")},
                                                 {"Version", PropertyList::Integer(10)}}));
    // "ID" and "ShopID" are separate numberings: this dancer has 1 and 2, the marmot 2 and 1. The
    // partner list ends in two commas, so splitting it there gives empty parts after the one name.
    characters.Set("Heron0000", MainScreenItem({{"ID", PropertyList::Integer(1)},
                                                {"ShopID", PropertyList::Integer(2)},
                                                {"Name", PropertyList::String("Heron")},
                                                {"Model Name", PropertyList::String("Heron")},
                                                {"Dance Name", PropertyList::String("Sway0000")},
                                                {"Product ID", PropertyList::String("default")},
                                                {"PresentKey00", PropertyList::String("default")},
                                                {"Force Dance Label", PropertyList::String("NO")},
                                                {"Select Image", PropertyList::String("select_heron")},
                                                {"Extension Data", PropertyList::String("Heron0000")},
                                                {"Partner List", PropertyList::String("Alpaca0000,,")},
                                                {"Dancer Kind", PropertyList::String("Humanoid")},
                                                {"Version", PropertyList::Integer(10)}}));
    // The product ID is also that of the dance Hop0000 below, so dancer and dance share one
    // product and the two strings must stay equal. No other dancer has a "PresentKey00" that
    // differs from "default".
    characters.Set("Marmot0000", MainScreenItem({{"ID", PropertyList::Integer(2)},
                                                 {"ShopID", PropertyList::Integer(1)},
                                                 {"Name", PropertyList::String("Marmot")},
                                                 {"Model Name", PropertyList::String("Marmot")},
                                                 {"Dance Name", PropertyList::String("Hop0000")},
                                                 {"Product ID", PropertyList::String("org.orvel.dance.marmot")},
                                                 {"PresentKey00", PropertyList::String("gift")},
                                                 {"Force Dance Label", PropertyList::String("NO")},
                                                 {"Select Image", PropertyList::String("select_marmot")},
                                                 {"Extension Data", PropertyList::String("Marmot0000")},
                                                 {"Partner List", PropertyList::String("---")},
                                                 {"Dancer Kind", PropertyList::String("Animal")},
                                                 {"Shop Image", PropertyList::String("shop_marmot")},
                                                 {"Version", PropertyList::Integer(11)}}));
    // Two dancers the catalogue offers that are not bought (no egg yet, no packages): the
    // catalogue screen lists them with their status; the lynx is under maintenance.
    characters.Set("Lynx0000", MainScreenItem({{"ID", PropertyList::Integer(4)},
                                               {"ShopID", PropertyList::Integer(4)},
                                               {"Name", PropertyList::String("Lynx")},
                                               {"Model Name", PropertyList::String("Marmot")},
                                               {"Dance Name", PropertyList::String("Hop0000")},
                                               {"Product ID", PropertyList::String("org.orvel.dance.lynx")},
                                               {"PresentKey00", PropertyList::String("default")},
                                               {"Force Dance Label", PropertyList::String("NO")},
                                               {"Select Image", PropertyList::String("select_marmot")},
                                               {"Extension Data", PropertyList::String("---")},
                                               {"Partner List", PropertyList::String("---")},
                                               {"Dancer Kind", PropertyList::String("Animal")},
                                               {"Shop Image", PropertyList::String("shop_lynx")},
                                               {"Version", PropertyList::Integer(11)}}));
    characters.Set("Otter0000", MainScreenItem({{"ID", PropertyList::Integer(5)},
                                                {"ShopID", PropertyList::Integer(5)},
                                                {"Name", PropertyList::String("Otter")},
                                                {"Model Name", PropertyList::String("Marmot")},
                                                {"Dance Name", PropertyList::String("Hop0000")},
                                                {"Product ID", PropertyList::String("org.orvel.dance.otter")},
                                                {"PresentKey00", PropertyList::String("default")},
                                                {"Force Dance Label", PropertyList::String("NO")},
                                                {"Select Image", PropertyList::String("select_marmot")},
                                                {"Extension Data", PropertyList::String("---")},
                                                {"Partner List", PropertyList::String("---")},
                                                {"Dancer Kind", PropertyList::String("Animal")},
                                                {"Shop Image", PropertyList::String("shop_otter")},
                                                {"Version", PropertyList::Integer(10)}}));
    // Shorter than the other dancers: it has no "Force Dance Label", "Version" or "Shop Image", so
    // code that goes through the dancers has to allow for absent keys.
    characters.Set("random", MainScreenItem({{"ID", PropertyList::Integer(3)},
                                             {"ShopID", PropertyList::Integer(3)},
                                             {"Name", PropertyList::String("Surprise")},
                                             {"Model Name", PropertyList::String("random")},
                                             {"Dance Name", PropertyList::String("---")},
                                             {"Product ID", PropertyList::String("default")},
                                             {"PresentKey00", PropertyList::String("default")},
                                             {"Select Image", PropertyList::String("select_random")},
                                             {"Extension Data", PropertyList::String("---")},
                                             {"Partner List", PropertyList::String("---")},
                                             {"Dancer Kind", PropertyList::String("---")}}));
    PropertyList dances = PropertyList::MakeDictionary();
    // The keys in this dictionary are the ones the dancers' "Dance Name" fields point to. Hop0000
    // serves three of them: marmot, lynx and otter.
    dances.Set("Groove0000", MainScreenItem({{"ID", PropertyList::Integer(0)},
                                             {"Name", PropertyList::String("Groove")},
                                             {"Product ID", PropertyList::String("default")},
                                             {"Has Variation", PropertyList::String("YES")}}));
    dances.Set("Sway0000", MainScreenItem({{"ID", PropertyList::Integer(1)},
                                           {"Name", PropertyList::String("Sway")},
                                           {"Product ID", PropertyList::String("default")},
                                           {"Has Variation", PropertyList::String("NO")}}));
    dances.Set("Hop0000", MainScreenItem({{"ID", PropertyList::Integer(2)},
                                          {"Name", PropertyList::String("Hop")},
                                          {"Product ID", PropertyList::String("org.orvel.dance.marmot")},
                                          {"Has Variation", PropertyList::String("NO")}}));
    PropertyList stages = PropertyList::MakeDictionary();
    // The stage switches are the integers 0 and 1, unlike the "YES" and "NO" strings of the
    // dancers and dances, so the two kinds cannot be read in the same way.
    stages.Set("EqualizerW0000", MainScreenItem({{"ID", PropertyList::Integer(0)},
                                                 {"Name", PropertyList::String("Equalizer")},
                                                 {"Product ID", PropertyList::String("default")},
                                                 {"Scene Name", PropertyList::String("Stage")},
                                                 {"Select Image", PropertyList::String("select_equalizer")},
                                                 {"Select Image Sub", PropertyList::String("stage_equalizer")},
                                                 {"Extension Data", PropertyList::String("---")},
                                                 {"HasSequenceCamera", PropertyList::Integer(1)},
                                                 {"IsUseOrientation", PropertyList::Integer(1)},
                                                 {"IsUseSystemShutter", PropertyList::Integer(1)}}));
    stages.Set("MirrorHall0000", MainScreenItem({{"ID", PropertyList::Integer(1)},
                                                 {"Name", PropertyList::String("Mirror Hall")},
                                                 {"Product ID", PropertyList::String("default")},
                                                 {"Scene Name", PropertyList::String("Hall")},
                                                 {"Select Image", PropertyList::String("select_hall")},
                                                 {"Select Image Sub", PropertyList::String("stage_hall")},
                                                 {"Extension Data", PropertyList::String("---")},
                                                 // Its camera rig chains rails of its own, as the lobby's does.
                                                 {"HasSequenceCamera", PropertyList::Integer(1)},
                                                 {"IsUseOrientation", PropertyList::Integer(0)},
                                                 {"IsUseSystemShutter", PropertyList::Integer(0)}}));
    // The dictionaries are moved in once they are complete; a later change to the local variables
    // would not reach the catalogue.
    PropertyList catalogue = PropertyList::MakeDictionary();
    catalogue.Set("Character Resource", std::move(characters));
    catalogue.Set("Dance Resource", std::move(dances));
    catalogue.Set("Stage Resource", std::move(stages));
    return catalogue;
}

// Returns true only if the catalogue, every layout and both songs were written. A failure does not
// end the run: it is reported and clears ok, so one build shows all the files that could not be
// written.
bool WriteMainScreenData(const std::string& outputFolder)
{
    std::string error;
    bool ok = WritePropertyListFile(JoinPath(outputFolder, "Resource00-Res.plist"), MainScreenCatalogue(), &error);
    if (!ok)
        ORVEL_ERROR("Data build: the catalogue cannot be written (%s)", error.c_str());
    const std::string layouts = JoinPath(outputFolder, kMainScreenLayoutFolderName);
    // The overload with an error code does not throw. The code itself is not looked at; a folder
    // that could not be made shows up as layout files that cannot be opened.
    std::error_code made;
    std::filesystem::create_directories(layouts, made);
    // Each name serves twice, as the file's name and as the argument of MainScreenLayoutText.
    for (const char* name : {"Main", "Tutorial001", "Tutorial002", "Tutorial003", "Tutorial001_i4S", "Tutorial002_i4S", "Tutorial003_i4S",
                             "TipsShake", "Tips2Swipe", "TipsLongPressOut", "TipsLongPressIn", "TipsUnlockCharacter", "Title000",
                             "Title000_i4S"})
    {
        const std::string path = JoinPath(layouts, std::string(name) + "." + kMainScreenLayoutType);
        // Binary mode keeps the line ends as they are in the text, so the files have the same
        // bytes on every platform.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const std::string text = MainScreenLayoutText(name);
        // The null test comes first, so fwrite never gets a file that did not open. A short write,
        // as on a full disk, counts as a failure too.
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size())
        {
            ORVEL_ERROR("Data build: the layout file \"%s\" cannot be written", path.c_str());
            ok = false;
        }
        // Reached after a failed write as well, so an opened file does not stay open.
        if (file != nullptr)
            std::fclose(file);
    }
    const std::string music = JoinPath(outputFolder, kMainScreenMusicFolderName);
    std::filesystem::create_directories(music, made);
    // Tempo and root note set the songs apart: 57 starts on 220 Hz, 50 on about 146.8 Hz.
    struct Song
    {
        const char* file;
        const char* title;
        const char* artist;
        double bpm;
        int root;
    } songs[] = {{"01-first-light.mp3", "First Light", "Orvel Ensemble", 120, 57}, {"02-night-steps.mp3", "Night Steps", "Orvel Ensemble", 100, 50}};
    for (const Song& song : songs)
    {
        // 30 seconds at 22,050 frames a second make 661,500 samples.
        const std::vector<float> mono = MainScreenSong(30.0, song.bpm, song.root);
        // With one channel a frame is a single sample, so the vector's size is the number of both.
        if (!EncodeAudioFile(JoinPath(music, song.file), mono.data(), mono.size(), 22050, 1, error, song.title, song.artist))
        {
            ORVEL_ERROR("Data build: the song \"%s\" cannot be written (%s)", song.file, error.c_str());
            ok = false;
        }
    }
    return ok;
}
