/*
 * Reads the service's settings from an ini file and checks its three addresses before any call
 * uses them. Load trims every value and gives an address the provider's own when its key is
 * missing or blank; addressProblem reports the first address that is neither https with a host nor
 * http to a loopback host.
 */
#include "platform/cloudmail/CloudMailSettings.h"

#include <QHostAddress>
#include <QSettings>

namespace {
QUrl urlSetting(const QSettings& settings, const char* key, const char* fallback) {
    const QString text = settings.value(QLatin1String(key)).toString().trimmed();
    // StrictMode leaves a malformed address invalid instead of repairing it, so addressProblem
    // refuses it.
    return QUrl(text.isEmpty() ? QString::fromLatin1(fallback) : text, QUrl::StrictMode);
}

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

CloudMailSettings CloudMailSettings::Load(const QString& file) {
    const QSettings settings(file, QSettings::IniFormat);
    CloudMailSettings s;
    s.clientId = settings.value(QStringLiteral("ClientId")).toString().trimmed();
    s.clientSecret = settings.value(QStringLiteral("ClientSecret")).toString().trimmed();
    s.authorizationUrl =
        urlSetting(settings, "AuthorizationUrl", "https://accounts.google.com/o/oauth2/v2/auth");
    s.tokenUrl = urlSetting(settings, "TokenUrl", "https://oauth2.googleapis.com/token");
    s.apiUrl = urlSetting(settings, "ApiUrl", "https://gmail.googleapis.com/gmail/v1/users/me");
    return s;
}

QString CloudMailSettings::addressProblem() const {
    const QList<std::pair<const char*, QUrl>> urls{
        {"AuthorizationUrl", authorizationUrl}, {"TokenUrl", tokenUrl}, {"ApiUrl", apiUrl}};
    for (const auto& [key, url] : urls) {
        const QString scheme = url.scheme().toLower();
        const bool secure = scheme == QLatin1String("https") && !url.host().isEmpty();
        const bool local = scheme == QLatin1String("http") && isLoopback(url.host());
        if (!url.isValid() || !(secure || local))
            return QStringLiteral("The mail service address %1 \"%2\" is not used: only https "
                                  "addresses (or http on this computer) are.")
                .arg(QLatin1String(key), url.toString());
    }
    return QString();
}
