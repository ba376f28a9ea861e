#include "app/core/ValueTransformers.h"

namespace quillet::manager {

QVariant URLValueTransformer::transformedValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    if (value.typeId() != QMetaType::QString) {
        return value;
    }
    QString text = value.toString();
    if (!text.startsWith(QLatin1String("http://"))) {
        return text;
    }
    text.remove(0, 7);
    if (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

QVariant transformValue(const QString& transformerName, const QVariant& value) {
    if (transformerName == QLatin1String(URLValueTransformer::kName)) {
        return URLValueTransformer::transformedValue(value);
    }
    return value;
}

bool carriesCredentials(const QUrl& url) {
    return !url.userName().isEmpty() || !url.password().isEmpty() ||
           url.authority().contains(QLatin1Char('@'));
}

std::optional<QUrl> urlFromTypedText(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(text, QUrl::TolerantMode);
    // "example.com/system" reads as a relative path; "example.com:8080" as a scheme.
    const bool hasScheme = text.contains(QLatin1String("://")) ||
                           text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
    if (!hasScheme) {
        url = QUrl(QLatin1String("http://") + text, QUrl::TolerantMode);
    }
    if (!url.isValid()) {
        return std::nullopt;
    }
    if (!url.host().isEmpty() && url.path().isEmpty()) {
        url.setPath(QStringLiteral("/"));
    }
    return url;
}

} // namespace quillet::manager
