/*
 * Parses a page into a libxml2 tree, walks it depth first to change the matching anchors in place,
 * and writes the tree out again if at least one changed. RewriteCloseAnchors owns the tree and
 * frees it; the helpers borrow its nodes. The result starts as a copy of the input, so the early
 * returns hand the page back unchanged.
 */
#include "App/Selection/Catalogue/AnnouncementAnchors.h"

#include <climits>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

namespace
{
// An absent attribute and an empty one both give "". xmlGetProp returns an allocated copy, which
// has to be released with xmlFree.
std::string Attribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Goes through the node and its following siblings, and into the children of each; a null node
// gives 0, which covers a document without a root.
int RewriteBelow(xmlNode* node)
{
    int changed = 0;
    for (xmlNode* child = node; child != nullptr; child = child->next)
    {
        if (child->type == XML_ELEMENT_NODE && xmlStrcasecmp(child->name, reinterpret_cast<const xmlChar*>("a")) == 0 &&
            IsCloseHandler(Attribute(child, "onclick")))
        {
            xmlSetProp(child, reinterpret_cast<const xmlChar*>("href"), reinterpret_cast<const xmlChar*>("command:close"));
            xmlSetProp(child, reinterpret_cast<const xmlChar*>("onclick"), reinterpret_cast<const xmlChar*>(""));
            ++changed;
        }
        if (child->children != nullptr)
            changed += RewriteBelow(child->children);
    }
    return changed;
}
} // namespace

bool IsCloseHandler(const std::string& onclick)
{
    // "window.close()" passes, since the dot at position 6 serves both tests; "self.close()" does
    // not.
    return onclick.rfind("window.", 0) == 0 && onclick.find(".close()") != std::string::npos;
}

CloseAnchorRewrite RewriteCloseAnchors(const std::string& html)
{
    CloseAnchorRewrite result;
    result.html = html;
    // htmlReadMemory takes its length as an int, so a longer page cannot be passed to it.
    if (html.empty() || html.size() > static_cast<size_t>(INT_MAX))
        return result;
    htmlDocPtr document = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                         HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (document == nullptr)
        return result;
    result.changed = RewriteBelow(xmlDocGetRootElement(document));
    if (result.changed > 0)
    {
        xmlChar* text = nullptr;
        int size = 0;
        htmlDocDumpMemoryFormat(document, &text, &size, 0);
        if (text != nullptr)
        {
            result.html.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
            xmlFree(text);
        }
    }
    xmlFreeDoc(document);
    return result;
}
