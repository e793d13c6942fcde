// The web view controller: a local page shows its text over the key window; pages that fail
// (missing, an unsupported scheme, a web address without a window) show the red error page with
// the description escaped; the close button removes both views and sets the engine running even
// when it was paused. And the page reader's and the escaping's cases.
#include "Classes/WebView/WebViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/UI/Button.h"
#include "Platform/UI/StatusBar.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/Window.h"
#include "Runtime/Player/PlayerStartup.h"

namespace fs = std::filesystem;

namespace
{
int s_Pause = -1;
void RecordPause(int state) { s_Pause = state; }

class WebViewControllerTest : public testing::Test
{
protected:
    fs::path m_Root = fs::path(testing::TempDir()) / "orvel_web_view";
    std::unique_ptr<UIWindow> m_Window;
    void SetUp() override
    {
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        m_Window = std::make_unique<UIWindow>(UIRect::Make(0, 0, 320, 480));
        m_Window->MakeKeyAndVisible();
        SetStatusBarHidden(true);
        WebViewController::SetPauseFunction(&RecordPause);
    }
    void TearDown() override
    {
        WebViewController::SetPauseFunction(nullptr);
        SetStatusBarHidden(true);
        m_Window.reset();
        fs::remove_all(m_Root);
    }
};

TEST_F(WebViewControllerTest, ALocalPageShowsItsTextAndTheButtonClosesIt)
{
    const fs::path page = m_Root / "about page.html";
    std::ofstream(page) << "<html><body><h1>About</h1><p>Tom &amp; Jerry</p></body></html>";
    s_Pause = kPlayerPaused;
    {
        WebViewController controller;
        controller.Load("file://" + (m_Root / "about%20page.html").string());
        EXPECT_EQ(controller.GetWebView().GetText(), "About\nTom & Jerry");
        EXPECT_EQ(controller.GetWebView().GetSuperview(), m_Window.get());
        EXPECT_EQ(controller.GetCloseButton().GetSuperview(), m_Window.get());
        EXPECT_EQ(m_Window->GetSubviews().back().get(), &controller.GetCloseButton()) << "the button goes on top";
        EXPECT_EQ(controller.GetCloseButton().GetFrame(), UIRect::Make(0, 448, 320, 32));
        EXPECT_FALSE(IsStatusBarHidden());
        EXPECT_EQ(s_Pause, kPlayerPaused) << "opening does not change the engine's pause";
        controller.GetCloseButton().SendTouchUpInside();
        EXPECT_EQ(controller.GetWebView().GetSuperview(), nullptr);
        EXPECT_EQ(controller.GetCloseButton().GetSuperview(), nullptr);
        EXPECT_TRUE(IsStatusBarHidden());
        EXPECT_EQ(s_Pause, kPlayerRunning);
        controller.Load(page.string()); // an absolute path is a local page too
        EXPECT_EQ(controller.GetWebView().GetText(), "About\nTom & Jerry");
    }
    EXPECT_TRUE(m_Window->GetSubviews().empty()) << "the controller's end takes its views away";
}

// Each failure shows the red page; markup in the description (here in the address) is escaped,
// so it shows as text and makes no element.
TEST_F(WebViewControllerTest, AFailedLoadShowsTheEscapedErrorPage)
{
    WebViewController controller;
    const std::string missing = (m_Root / "<script>alert('x')</script>&.html").string();
    controller.Load(missing);
    const std::string& html = controller.GetWebView().GetHTML();
    EXPECT_EQ(html.rfind("<html><center><font size=+5 color='red'>An error occurred:<br>", 0), 0u) << html;
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;.html"), std::string::npos) << html;
    EXPECT_EQ(controller.GetWebView().GetText(), "An error occurred:\nThe page \"" + missing + "\" could not be read.");

    for (const char* url : {"javascript:alert(1)", "ftp://example.org/", "https://example.org/\"><b>", "relative/page.html"})
    {
        controller.Load(url);
        EXPECT_EQ(controller.GetWebView().GetText().rfind("An error occurred:\n", 0), 0u) << url;
        EXPECT_EQ(controller.GetWebView().GetHTML().find("\"><b>"), std::string::npos) << url;
    }
    controller.Action();
    EXPECT_EQ(controller.GetWebView().GetSuperview(), nullptr);
}

TEST(HTMLTextTest, PagesReduceToTheirText)
{
    const struct
    {
        const char* html;
        const char* text;
    } cases[] = {
        {"plain   text\n here", "plain text here"},
        {"a<br>b<br/>c", "a\nb\nc"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"&lt;&gt;&amp;&quot;&#39;&#x41;&#66;", "<>&\"'AB"},
        {"&unknown; & &#xZZ; &#1114112;", "&unknown; & &#xZZ; \xEF\xBF\xBD"},
        {"<script>var a = '<b>';</script>shown<style>p {}</style>", "shown"},
        {"<!-- hidden -->seen<!-- never closed", "seen"},
        {"text <unterminated", "text <unterminated"},
        {"<B>Bold</B> <I>it</I>", "Bold it"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(HTMLToText(entry.html).text, entry.text) << entry.html;
    const HTMLText page = HTMLToText(MakeWebViewErrorPage("x"));
    EXPECT_TRUE(page.hasColor);
    EXPECT_EQ(page.color, UIColor::RGBA(1, 0, 0, 1));
    EXPECT_EQ(EscapeHTML("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    // Escaped text comes back as it was.
    EXPECT_EQ(HTMLToText(EscapeHTML("<b>&amp;</b> 'q' \"w\"")).text, "<b>&amp;</b> 'q' \"w\"");
}
} // namespace
