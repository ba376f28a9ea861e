#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

namespace quillet::manager {

// Forward-only conversions that the panes show values through, registered by name.
// An invalid QVariant is "nothing".

// "URLShortener": text beginning with "http://" loses it and one trailing "/"; any
// other value comes back as it was.
struct URLValueTransformer {
    static constexpr const char* kName = "URLShortener";
    static QVariant transformedValue(const QVariant& value);
};

// Looks a transformer up by its registered name and applies it; unknown names give
// the value back.
QVariant transformValue(const QString& transformerName, const QVariant& value);

// The control-panel URL field's formatter: text without a scheme gets "http", a URL
// with a host and an empty path gets "/". Nullopt for blank text or text that makes
// no URL.
std::optional<QUrl> urlFromTypedText(const QString& text);

// True when the URL holds a user name or a password ("http://user:pass@host/"): such a
// URL would put the secret in the sites file, the log and the helper's argument list.
bool carriesCredentials(const QUrl& url);
// What the user is told when a URL carries them (translated in the context
// "ValueTransformers").
inline constexpr const char* kCredentialsInURLMessage = QT_TRANSLATE_NOOP(
    "ValueTransformers", "Leave the user name and password out of the address: type them into "
                         "their own fields below, where the password is kept in your keyring.");

} // namespace quillet::manager
