/*
 * ToUrl turns the given text into a QUrl. Open checks that URL's scheme against a fixed list, then
 * hands it to the test opener when one is set, else to QDesktopServices.
 */
#include "platform/ui/Launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QStringList>
#include <stdexcept>

namespace Launcher {
namespace {
std::function<bool(const QUrl&)>& testOpener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
} // namespace

void SetOpenerForTests(std::function<bool(const QUrl&)> opener) {
    testOpener() = std::move(opener);
}

QUrl ToUrl(const QString& target) {
    const QString t = target.trimmed();
    if (t.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        QString path = t.mid(5);
        if (path.startsWith(QLatin1String("//")))
            return QUrl(QLatin1String("file:") + path);
        return QUrl::fromLocalFile(path);
    }
    if (t.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(t);
    QUrl url(t, QUrl::TolerantMode);
    // Text without a scheme, such as "example.org/x", goes to fromUserInput, which resolves a
    // relative path against the current folder.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(t, QDir::currentPath());
    return url;
}

bool Open(const QString& target) {
    const QUrl url = ToUrl(target);
    if (!url.isValid() || url.isEmpty())
        return false;
    // What a page or a record holds must not run code or hide what it shows (javascript:,
    // data:...): only these kinds of address reach the system.
    static const QStringList opened{QStringLiteral("http"), QStringLiteral("https"),
                                    QStringLiteral("ftp"), QStringLiteral("mailto"),
                                    QStringLiteral("file")};
    // Lower-cased, so "HTTP:" is let through like "http:".
    const QString scheme = url.scheme().toLower();
    if (!opened.contains(scheme))
        throw std::runtime_error(
            QStringLiteral("\"%1\" was not opened: addresses of the kind \"%2:\" are not "
                           "opened, only http, https, ftp, mailto and file addresses.")
                .arg(target.trimmed().left(200), scheme)
                .toStdString());
    if (testOpener())
        return testOpener()(url);
    return QDesktopServices::openUrl(url);
}
} // namespace Launcher
