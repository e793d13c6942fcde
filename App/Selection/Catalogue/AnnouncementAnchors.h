#pragma once
// The close links of an announcement page, rewritten as the catalogue's overlay wants them: every
// anchor whose "onclick" begins with "window." and contains ".close()" (the page closing its own
// window) gets the "href" "command:close" and an empty "onclick", so that following it closes the
// overlay. The page is parsed by libxml2's HTML parser (forgiving, as a browser is, and never
// reaching the network); a page with no such anchor is handed back as it came.
//
//   CloseAnchorRewrite rewrite = RewriteCloseAnchors(html);
//   if (rewrite.changed > 0) webView.replaceDocument(rewrite.html);

#include <string>

struct CloseAnchorRewrite
{
    std::string html; // the page, serialized again when an anchor changed
    int changed = 0;  // anchors rewritten
};
CloseAnchorRewrite RewriteCloseAnchors(const std::string& html);
// Whether an "onclick" handler closes its window ("window." first, ".close()" anywhere after).
bool IsCloseHandler(const std::string& onclick);
