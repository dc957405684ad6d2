#pragma once
// Opens a web address or a file with the system's default application.
// The target goes over as one argument; no shell ever sees it.

#include <QString>
#include <QUrl>

namespace Launcher {
// Opens the target; a plain path or "File:" prefix opens a local file. Only http, https, ftp,
// mailto and file addresses are opened: any other scheme (javascript:, data:, ...) throws
// std::runtime_error naming it. False when nothing opened it.
bool Open(const QString& target);
QUrl ToUrl(const QString& target);
} // namespace Launcher
