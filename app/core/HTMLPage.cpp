#include "app/core/HTMLPage.h"

namespace quillet::manager {

HTMLPage::HTMLPage(const QString& text, const QUrl& url) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) {
        return;
    }
    doc_.reset(htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()),
                              url.toString(QUrl::FullyEncoded).toUtf8().constData(), "UTF-8",
                              HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
}

QString HTMLPage::attributeOf(xmlNode* element, const char* name) {
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return {};
    }
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool HTMLPage::is(xmlNode* element, const char* tag) {
    return xmlStrcasecmp(element->name, reinterpret_cast<const xmlChar*>(tag)) == 0;
}

} // namespace quillet::manager
