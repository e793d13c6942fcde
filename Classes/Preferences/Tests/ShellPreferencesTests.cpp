/*
 * Drives the preference store through the player's and the core's calls against real files in
 * private folders. The tests start the store, change it, then stop and start it again, so that
 * values read afterwards must have come from disk. The store and the environment variables belong
 * to the whole process, so each test ends by stopping the store. Some tests first put something
 * damaged, unreadable or linked at the file's name and check what is left there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Classes/Preferences/ShellPreferences.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/TestSupport/PrivateHomeFolders.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
namespace fs = std::filesystem;

// Each test gets its own home and XDG folders, and the variables back as they were afterwards.
class ShellPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on folders that
        // were not made.
        ASSERT_TRUE(m_Home.IsMade());
        m_Root = m_Home.Root();
    }

    // Runs before the fixture's members are destroyed, so the write a stop may cause still goes
    // into the private folders. It does nothing for a test that has already stopped the store or
    // never started it.
    void TearDown() override { StopShellPreferences(); }

    fs::path PreferencesFile() const { return m_Root / "config/orvel/preferences.plist"; }

    // Gives an empty text when the file cannot be opened, so a check that something is absent from
    // it also needs proof that the file exists.
    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    PrivateHomeFolders m_Home;
    fs::path m_Root;
};

TEST_F(ShellPreferencesTest, FoldersFollowTheXdgVariablesThenHome)
{
    EXPECT_EQ(GetShellPreferencesPath(), PreferencesFile().string());
    EXPECT_EQ(GetShellDocumentsFolder(), (m_Root / "data/orvel").string());
    // A relative variable does not count.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // An empty variable is treated like an unset one, so this folder falls back to HOME as well.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(GetShellConfigFolder(), (m_Root / "home/.config/orvel").string());
    EXPECT_EQ(GetShellDocumentsFolder(), (m_Root / "home/.local/share/orvel").string());
    // XDG_CONFIG_HOME is still relative, so no absolute base is left and both results are empty.
    unsetenv("HOME");
    EXPECT_EQ(GetShellConfigFolder(), "");
    EXPECT_EQ(GetShellPreferencesPath(), "");
}

TEST_F(ShellPreferencesTest, PreferencesRoundTripThroughTheFileForPlayerAndCore)
{
    StartShellPreferences();
    EXPECT_EQ(GetDocumentsPath(), (m_Root / "data/orvel").string()) << "the core asks the shell";
    // The default 3 differs from the 5 set next, so later checks can tell a stored value from a
    // fallback.
    EXPECT_EQ(PlayerPrefs::GetInt("OrvelGraphicsQuality", 3), 3) << "nothing stored yet";
    EXPECT_TRUE(PlayerPrefs::SetInt("OrvelGraphicsQuality", 5));
    EXPECT_TRUE(PlayerPrefs::SetFloat("volume", 0.75F));
    EXPECT_TRUE(PlayerPrefs::SetString("name", "R&B <mix>"));
    // Goes in through the core's shell table, not the player's hooks; that it lands in the same
    // file is checked after the restart.
    EXPECT_TRUE(SetPreferenceStringInShell("core", "text"));
    // Set and deleted before the sync, so it must not appear after the restart.
    EXPECT_TRUE(PlayerPrefs::SetInt("gone", 1));
    PlayerPrefs::DeleteKey("gone");
    EXPECT_FALSE(fs::exists(PreferencesFile())) << "written only by a sync";
    EXPECT_TRUE(PlayerPrefs::Sync());
    ASSERT_TRUE(fs::exists(PreferencesFile()));
    // Also fixes the layout of the written file: one entry per line pair, indented by a tab.
    EXPECT_NE(ReadFile(PreferencesFile()).find("<key>OrvelGraphicsQuality</key>\n\t<integer>5</integer>"),
              std::string::npos);
    StopShellPreferences();
    EXPECT_EQ(PlayerPrefs::GetInt("OrvelGraphicsQuality", 3), 3) << "no store: the default";

    // This start builds a new store, so the values below can only come from the file.
    StartShellPreferences();
    EXPECT_EQ(PlayerPrefs::GetInt("OrvelGraphicsQuality", 3), 5);
    // 0.75 is exact in binary, so comparing for equality is sound.
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.75F);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "R&B <mix>");
    EXPECT_EQ(GetPreferenceStringFromShell("core", ""), "text");
    EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
    // A key read as another type than it holds gives the default.
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -1), -1);
    // This key holds the integer 5, which is not turned into the text "5".
    EXPECT_EQ(PlayerPrefs::GetString("OrvelGraphicsQuality", "none"), "none");
    PlayerPrefs::DeleteAll();
    StopShellPreferences();
    StartShellPreferences();
    EXPECT_FALSE(PlayerPrefs::HasKey("OrvelGraphicsQuality")) << "the stop wrote the emptied store";
}

TEST_F(ShellPreferencesTest, AnAtInAKeyNamesTheSameEntryAsAnUnderscoreThroughTheFile)
{
    StartShellPreferences();
    // The store keeps keys as they are given, so the change from '@' to '_' happens in the
    // player's calls before a key reaches it.
    EXPECT_TRUE(PlayerPrefs::SetInt("score@level1", 12));
    EXPECT_EQ(PlayerPrefs::GetInt("score_level1", 0), 12);
    EXPECT_TRUE(PlayerPrefs::HasKey("score_level1"));
    EXPECT_TRUE(PlayerPrefs::SetString("a_b", "under"));
    EXPECT_EQ(PlayerPrefs::GetString("a@b", ""), "under");
    // The same key holds first a real and then a text. The integer read gives its default 7 both
    // times, and the second set replaces the value together with its type.
    EXPECT_TRUE(PlayerPrefs::SetFloat("x", 2.5F));
    EXPECT_EQ(PlayerPrefs::GetInt("x", 7), 7);
    EXPECT_TRUE(PlayerPrefs::SetString("x", "abc"));
    EXPECT_EQ(PlayerPrefs::GetInt("x", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetString("x", "d"), "abc");
    PlayerPrefs::DeleteKey("a@b");
    EXPECT_FALSE(PlayerPrefs::HasKey("a_b"));
    EXPECT_TRUE(PlayerPrefs::Sync());
    const std::string text = ReadFile(PreferencesFile());
    EXPECT_NE(text.find("<key>score_level1</key>"), std::string::npos);
    // Searching the whole file works because no value set above contains an '@'.
    EXPECT_EQ(text.find('@'), std::string::npos) << "the file holds the store's names";
}

// Texts a script may store that the XML form cannot hold as they are, and values of kinds the
// store does not set, come back unchanged through the file.
TEST_F(ShellPreferencesTest, AwkwardTextsAndOtherKindsSurviveTheFile)
{
    fs::create_directories(PreferencesFile().parent_path());
    {
        // The inner block closes the stream, so the text is on disk before the store reads it.
        std::ofstream file(PreferencesFile());
        file << "<plist><dict><key>on</key><true/><key>list</key><array><integer>1</integer><string>x</string></array>"
                "<key>when</key><date>2026-01-01T00:00:00Z</date></dict></plist>";
    }
    StartShellPreferences();
    int on = 0;
    ASSERT_TRUE(GetShellPreferenceStore()->GetInt("on", on));
    EXPECT_EQ(on, 1) << "a boolean reads as the integer 1";
    const std::string texts[] = {std::string("a\0b", 3), "tab\tline\ncarriage\rbell\x07 \x1F\x7F end",
                                 "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5", " leading and trailing "};
    // c_str() ends at the first zero byte, so the first text arrives here as just "a". It is
    // therefore stored once more below through the store's own call, and the later loop over these
    // keys begins at 1.
    for (size_t i = 0; i < std::size(texts); ++i)
        PlayerPrefs::SetString(("text" + std::to_string(i)).c_str(), texts[i].c_str());
    GetShellPreferenceStore()->SetString("zero byte", texts[0]);
    // The sets above changed the store, so this stop rewrites the whole file, including the array
    // and the date that were only loaded.
    StopShellPreferences();
    StartShellPreferences();
    std::string read;
    ASSERT_TRUE(GetShellPreferenceStore()->GetString("zero byte", read));
    EXPECT_EQ(read, texts[0]);
    for (size_t i = 1; i < std::size(texts); ++i)
        EXPECT_EQ(PlayerPrefs::GetString(("text" + std::to_string(i)).c_str()), texts[i]) << i;
    const std::string file = ReadFile(PreferencesFile());
    EXPECT_NE(file.find("<key>list</key>"), std::string::npos) << "an array the store does not read is kept:\n" << file;
    EXPECT_NE(file.find("<date>2026-01-01T00:00:00Z</date>"), std::string::npos) << file;
}

TEST_F(ShellPreferencesTest, ADamagedFileIsReportedKeptAsideAndReplaced)
{
    fs::create_directories(PreferencesFile().parent_path());
    {
        std::ofstream file(PreferencesFile());
        file << "<plist><dict><key>OrvelGraphicsQuality</key><integer>2";
    }
    {
        CapturedReports reports;
        StartShellPreferences();
        EXPECT_NE(reports.Text().find("is damaged (line 1: the text ends inside the property list)"), std::string::npos)
            << reports.Text();
    }
    // The key was readable in the damaged text, yet the default comes back: nothing is taken from
    // a file that fails to parse.
    EXPECT_EQ(PlayerPrefs::GetInt("OrvelGraphicsQuality", 3), 3);
    const fs::path damaged = PreferencesFile().string() + ".damaged";
    ASSERT_TRUE(fs::exists(damaged));
    // The file was renamed, not rewritten, so its original bytes are still there.
    EXPECT_NE(ReadFile(damaged).find("<integer>2"), std::string::npos);
    PlayerPrefs::SetInt("OrvelGraphicsQuality", 1);
    StopShellPreferences();
    StartShellPreferences();
    // Shows that a store which began from a damaged file still saves normally and that the next
    // start reads the new file.
    EXPECT_EQ(PlayerPrefs::GetInt("OrvelGraphicsQuality", 3), 1);
}

TEST_F(ShellPreferencesTest, AFailedWriteIsReportedAndKeepsTheChanges)
{
    // A file where the config folder should be: nothing can be written under it.
    fs::create_directories(m_Root / "config");
    // The temporary stream closes at the end of the statement, leaving a plain file where a folder
    // is needed.
    std::ofstream(m_Root / "config/orvel") << "not a folder";
    // This start must take the preferences as missing, not as unreadable: a memory-only store
    // would let the sync below return true.
    StartShellPreferences();
    PlayerPrefs::SetInt("a", 1);
    {
        CapturedReports reports;
        EXPECT_FALSE(PlayerPrefs::Sync());
        EXPECT_NE(reports.Text().find("could not be written"), std::string::npos) << reports.Text();
    }
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    fs::remove(m_Root / "config/orvel");
    // No setter has run since the failed sync, so this write happens only because the store still
    // counts as changed.
    EXPECT_TRUE(PlayerPrefs::Sync());
    EXPECT_TRUE(fs::exists(PreferencesFile()));
}
// What is at the file's name but cannot be read as a file is reported at once (never waited on:
// the alarm ends a program that would block on the FIFO) and never written over; the values set
// meanwhile are kept in memory.
TEST_F(ShellPreferencesTest, AFifoOrAFolderAtTheNameIsRefusedWithoutBlockingAndLeftAsItIs)
{
    fs::create_directories(PreferencesFile().parent_path());
    // The flag says whether the entry is a FIFO; the same name is used for both kinds, one after
    // the other.
    const std::pair<const char*, bool> kinds[] = {{"FIFO", true}, {"folder", false}};
    for (const auto& [kind, fifo] : kinds)
    {
        SCOPED_TRACE(kind);
        if (fifo)
            ASSERT_EQ(mkfifo(PreferencesFile().c_str(), 0600), 0);
        else
            fs::create_directory(PreferencesFile());
        alarm(30);
        {
            CapturedReports reports;
            StartShellPreferences();
            EXPECT_TRUE(reports.Contains("is a " + std::string(kind) + ", not a regular file); the player starts with no "
                                         "preferences and keeps them in memory only"))
                << reports.Text();
        }
        // Cancels the alarm, which would otherwise end the whole test program during a later test.
        alarm(0);
        PlayerPrefs::SetInt("OrvelGraphicsQuality", 4);
        // True although nothing is written: a memory-only store has nothing to save.
        EXPECT_TRUE(PlayerPrefs::Sync());
        EXPECT_EQ(PlayerPrefs::GetInt("OrvelGraphicsQuality", 3), 4);
        StopShellPreferences();
        EXPECT_EQ(fs::is_fifo(PreferencesFile()), fifo);
        EXPECT_EQ(fs::is_directory(PreferencesFile()), !fifo);
        // Moving the entry aside is for files that were read and found damaged, not for these.
        EXPECT_FALSE(fs::exists(PreferencesFile().string() + ".damaged"));
        // Frees the name for the next kind.
        fs::remove(PreferencesFile());
    }
}

// A link at the file's name is read through, but a write replaces the link with the file instead
// of writing into the link's target.
TEST_F(ShellPreferencesTest, AWriteReplacesALinkAtTheNameAndLeavesItsTargetAlone)
{
    fs::create_directories(PreferencesFile().parent_path());
    const fs::path elsewhere = m_Root / "elsewhere.plist";
    const std::string original = "<plist><dict><key>OrvelGraphicsQuality</key><integer>2</integer></dict></plist>";
    std::ofstream(elsewhere) << original;
    fs::create_symlink(elsewhere, PreferencesFile());
    StartShellPreferences();
    EXPECT_EQ(PlayerPrefs::GetInt("OrvelGraphicsQuality", 3), 2);
    PlayerPrefs::SetInt("OrvelGraphicsQuality", 5);
    EXPECT_TRUE(PlayerPrefs::Sync());
    EXPECT_EQ(ReadFile(elsewhere), original);
    // Renaming over a link replaces the link itself, which is why the target above still holds 2.
    EXPECT_FALSE(fs::is_symlink(PreferencesFile()));
    EXPECT_NE(ReadFile(PreferencesFile()).find("<integer>5</integer>"), std::string::npos);
    // The link's target lies one folder up, so the preference file is the only entry expected
    // here.
    EXPECT_EQ(std::distance(fs::directory_iterator(PreferencesFile().parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
}
// A preference file the player may not read is not its to replace: it is reported and left whole.
// The machine's tests run as root, who reads everything, so the player is a child process that
// drops to the unprivileged user; its folders are its own temporary ones, which that user can
// reach.
TEST_F(ShellPreferencesTest, AFileThatMayNotBeReadIsReportedAndNeverWrittenOver)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the store as another user";
    // mkdtemp writes the chosen name over the X characters in place, so the string must be
    // writable and holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "orvel-prefs-denied-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "orvel");
    // Anyone may write in both folders, so it is not folder permissions that keep the file
    // unchanged later but the store's own refusal to write. Setting them explicitly also avoids
    // the process's umask.
    fs::permissions(root, fs::perms::all);
    fs::permissions(root / "orvel", fs::perms::all);
    const fs::path file = root / "orvel/preferences.plist";
    const std::string original = "<plist><dict><key>secret</key><integer>7</integer></dict></plist>";
    std::ofstream(file) << original;
    // Only the owner, root, may read it, so opening it fails for the child's user.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The group goes first: once the user id is dropped, the process may no longer change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        // Set in the child alone, so the parent's environment stays as the fixture made it.
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        CapturedReports reports;
        StartShellPreferences();
        const bool reported = reports.Contains("cannot be read ('" + file.string() + "' cannot be opened: Permission denied)");
        // Marks the store as changed, so the stop would write the file if the store were not in
        // memory only.
        PlayerPrefs::SetInt("OrvelGraphicsQuality", 1);
        StopShellPreferences();
        // Leaves without running exit handlers or flushing buffers inherited from the parent,
        // which would repeat the parent's work. The exit code is the only result the child passes
        // back.
        _exit(reported ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to look at, so that case fails here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not drop privileges; 4: the refusal was not reported";
    EXPECT_EQ(ReadFile(file), original);
    // Neither a temporary file nor a ".damaged" one was added.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "orvel"), fs::directory_iterator()), 1);
    // This folder lies outside the fixture's, so the test removes it itself.
    fs::remove_all(root);
}
} // namespace
