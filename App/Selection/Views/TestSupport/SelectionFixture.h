#pragma once
// The selection screen's test world: a bundle in a temporary folder (the information and version
// lists, the localized texts, a catalogue of four dancers and two stages, the tiles' and eggs'
// pictures, two extension files, one of them damaged), the preference store under it, and a clock
// that advances the kit's animations. Header-only, for the selection tests.
//
// The dancers, in "ID" order: "Alpaca0000" (built in, with an extension), "Marmot0000" (a gift
// in its egg), "Plain0000" (in its egg, no gift; its extension is damaged) and "random".

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"

class SelectionFixture : public testing::Test
{
protected:
    std::filesystem::path m_Root = std::filesystem::path(testing::TempDir()) / "orvel_selection";

    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "bundle");
        Write("Info.plist", Plist("<key>CFBundleShortVersionString</key><string>1.3</string>"));
        WriteVersion("1.3");
        Write("Localizable.strings.plist", Plist("<key>JSON Suffix</key><string>ja</string>"));
        Write("Resource00-Res.plist", Catalogue());
        Write("Ext0000_ja.json",
              R"({"Description": {"Text": "A dancer", "FontSize": 15, "FontColor": "FF0000", "Rect": "1,2,3"},
                  "Detail": {"Image": "detail_alpaca", "FileName": "page_alpaca", "BalloonLabel": "Tap", "Rect": "10,300,100,100"},
                  "Window": {"NameSize": [20, 12], "NameLines": 2}})");
        Write("Broken0000_ja.json", R"({"Description": {"Text": )");
        for (const char* name : {"select_alpaca", "select_marmot", "select_plain", "select_random", "select_equalizer", "select_hall",
                                 "stage_select_equalizer", "stage_select_hall", "stage_select_equalizer_i4S", "detail_alpaca", "egg_shadow", "egg_00", "egg_01",
                                 "egg_02", "egg_03", "egg-g_00", "egg-g_01", "egg-g_02", "egg-g_03", "egg_hikari"})
            WritePicture(name, 40, 60, 0.8);
        setenv("XDG_CONFIG_HOME", (m_Root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        SetMainBundlePath((m_Root / "bundle").string());
        StartShellPreferences();
        CResources00Accessor::sharedInstance().loadFromFile((m_Root / "bundle/Resource00-Res.plist").string());
        UIView::SetAnimationsEnabled(true);
    }
    void TearDown() override
    {
        // Whatever still animates ends with the test's views.
        m_Clock = nullptr;
        Advance(10.0);
        CSaveData::sharedInstance().removeAll();
        StopShellPreferences();
        CResources00Accessor::sharedInstance().loadFromFile("");
        SetMainBundlePath("");
        std::filesystem::remove_all(m_Root);
    }

    // The kit's clock, in frames of 1/60 s: the window's (its views' ticks and the tweens) when
    // the test shows one, else the tweens alone.
    UIWindow* m_Clock = nullptr;
    void Advance(double seconds)
    {
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0 + 0.5); ++frame)
            if (m_Clock != nullptr)
                m_Clock->Advance(1.0 / 60.0);
            else
                UIAdvanceTweens(1.0 / 60.0);
    }

    void Write(const std::string& name, const std::string& text) { std::ofstream(m_Root / "bundle" / name) << text; }
    void WriteVersion(const char* version)
    {
        Write("Version.plist", Plist(std::string("<key>CFBundleShortVersionString</key><string>") + version + "</string>"));
    }
    static std::string Plist(const std::string& body) { return "<plist><dict>" + body + "</dict></plist>"; }

    // An opaque picture of one grey level.
    void WritePicture(const std::string& name, int width, int height, double grey)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, (m_Root / "bundle" / (name + ".png")).c_str());
        cairo_surface_destroy(surface);
    }

    static std::string Item(int id, const char* name, const char* picture, const char* product, const char* present, const char* extension,
                            const char* dance = "---")
    {
        return std::string("<dict><key>ID</key><integer>") + std::to_string(id) + "</integer><key>Name</key><string>" + name +
               "</string><key>Select Image</key><string>" + picture + "</string><key>Product ID</key><string>" + product +
               "</string><key>PresentKey00</key><string>" + present + "</string><key>Extension Data</key><string>" + extension +
               "</string><key>Force Dance Label</key><string>NO</string><key>Dance Name</key><string>" + dance +
               "</string><key>Model Name</key><string>Dancer</string><key>Select Image Sub</key><string>stage_" + picture +
               "</string></dict>";
    }
    static std::string Catalogue()
    {
        return "<plist><dict><key>Character Resource</key><dict>"
               "<key>Alpaca0000</key>" + Item(0, "Alpaca", "select_alpaca", "default", "default", "Ext0000", "Groove0000") +
               "<key>Marmot0000</key>" + Item(1, "Mar$FONT{#FF0000,mot}", "select_marmot", "org.orvel.marmot", "gift", "---") +
               "<key>Plain0000</key>" + Item(2, "Plain", "select_plain", "org.orvel.plain", "default", "Broken0000") +
               "<key>random</key>" + Item(3, "Surprise", "select_random", "default", "default", "---") +
               "</dict><key>Dance Resource</key><dict><key>Groove0000</key><dict><key>ID</key><integer>0</integer>"
               "<key>Name</key><string>Groove</string></dict></dict>"
               "<key>Stage Resource</key><dict>"
               "<key>EqualizerW0000</key>" + Item(0, "Equalizer", "select_equalizer", "default", "default", "---") +
               "<key>MirrorHall0000</key>" + Item(1, "Mirror Hall", "select_hall", "default", "default", "---") +
               "</dict></dict></plist>";
    }
};
