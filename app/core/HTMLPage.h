#pragma once

#include <QString>
#include <QUrl>
#include <libxml/HTMLparser.h>
#include <memory>

namespace quillet::manager {

// A page of HTML as libxml2's HTML parser reads it (nothing fetched, no error noise): its
// elements in document order and their attributes, for what the site manager looks for
// in a site's pages (links to the control panel, icons).
class HTMLPage {
  public:
    // An empty text, or one the parser makes nothing of, is a page without elements.
    HTMLPage(const QString& text, const QUrl& url);

    bool isEmpty() const { return root() == nullptr; }

    // Calls visit(xmlNode*) for every element, in document order. Walked without
    // recursion, so the depth of a hostile page costs no stack.
    template <typename Visit> void forEachElement(const Visit& visit) const {
        xmlNode* node = root();
        xmlNode* const top = node != nullptr ? node->parent : nullptr; // the document
        while (node != nullptr) {
            if (node->type == XML_ELEMENT_NODE) {
                visit(node);
            }
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
            while (node != nullptr && node->next == nullptr) {
                node = node->parent == top ? nullptr : node->parent;
            }
            if (node != nullptr) {
                node = node->next;
            }
        }
    }

    // The attribute's text; empty when the element has none.
    static QString attributeOf(xmlNode* element, const char* name);
    // Whether the element has this tag name (in any case).
    static bool is(xmlNode* element, const char* tag);

  private:
    struct Free {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };
    xmlNode* root() const { return doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr; }

    std::unique_ptr<xmlDoc, Free> doc_;
};

} // namespace quillet::manager
