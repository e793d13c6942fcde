// A 200 KB announcement page parsed and its close links rewritten (the catalogue's overlay does
// this once per page it shows): libxml2's HTML parser and serializer, as RewriteCloseAnchors
// does, against a plain string scan that finds the anchors' "onclick" attributes and splices the
// replacement in without building a tree (a bound: it understands no markup beyond the tags).

#include <benchmark/benchmark.h>

#include <string>

#include "App/Selection/Catalogue/AnnouncementAnchors.h"

namespace
{
// About 200 KB of page: sections of paragraphs, pictures and links, one close link in 40.
std::string AnnouncementPage()
{
    std::string page = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>News</title><style>p{margin:4px}</style></head><body>";
    for (int i = 0; page.size() < 200 * 1024; ++i)
    {
        page += "<div class='item'><h2>Item " + std::to_string(i) + "</h2><p>New dancers and stages arrive this week; see the details "
                "below &amp; tap a picture to learn more.</p><img src='pic" + std::to_string(i) + ".png' width='120' height='80'>";
        if (i % 40 == 0)
            page += "<a href='#' onclick='window.close()'>Close</a>";
        else
            page += "<a href='detail" + std::to_string(i) + ".html' onclick='track(" + std::to_string(i) + ")'>Details</a>";
        page += "</div>\n";
    }
    return page + "</body></html>";
}

// The peer: each "<a" tag's onclick found by scanning, rewritten in a copy of the text.
std::string ScanRewrite(const std::string& html, int& changed)
{
    std::string out;
    out.reserve(html.size() + 1024);
    changed = 0;
    size_t at = 0;
    for (size_t tag = html.find("<a", at); tag != std::string::npos; tag = html.find("<a", at))
    {
        const size_t end = html.find('>', tag);
        if (end == std::string::npos)
            break;
        const std::string_view inside(html.data() + tag, end - tag);
        const size_t onclick = inside.find("onclick='");
        out.append(html, at, tag - at);
        if (onclick != std::string_view::npos)
        {
            const size_t valueStart = onclick + 9;
            const size_t valueEnd = inside.find('\'', valueStart);
            const std::string handler(inside.substr(valueStart, valueEnd - valueStart));
            if (IsCloseHandler(handler))
            {
                out += "<a href=\"command:close\" onclick=\"\"";
                ++changed;
                at = end;
                continue;
            }
        }
        out.append(inside);
        at = end;
    }
    out.append(html, at, std::string::npos);
    return out;
}

void BM_AnnouncementPage_LibXml2Rewrite(benchmark::State& state)
{
    const std::string page = AnnouncementPage();
    for (auto _ : state)
    {
        CloseAnchorRewrite rewrite = RewriteCloseAnchors(page);
        benchmark::DoNotOptimize(rewrite.html.data());
        if (rewrite.changed == 0)
            state.SkipWithError("no close link rewritten");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_AnnouncementPage_LibXml2Rewrite)->Unit(benchmark::kMillisecond);

void BM_AnnouncementPage_StringScanPeer(benchmark::State& state)
{
    const std::string page = AnnouncementPage();
    for (auto _ : state)
    {
        int changed = 0;
        std::string out = ScanRewrite(page, changed);
        benchmark::DoNotOptimize(out.data());
        if (changed == 0)
            state.SkipWithError("no close link rewritten");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_AnnouncementPage_StringScanPeer)->Unit(benchmark::kMillisecond);
} // namespace
