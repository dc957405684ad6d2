#include "platform/ui/Launcher.h"

#include <QDesktopServices>
#include <QDir>

namespace Launcher {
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
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(t, QDir::currentPath());
    return url;
}

bool Open(const QString& target) {
    const QUrl url = ToUrl(target);
    if (!url.isValid() || url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}
} // namespace Launcher
