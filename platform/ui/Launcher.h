#pragma once
// Opens a web address or a file with the system's default application.
// The target goes over as one argument; no shell ever sees it.

#include <QString>
#include <QUrl>
#include <functional>

namespace Launcher {
// Opens the target; a plain path or "File:" prefix opens a local file. Only http, https, ftp,
// mailto and file addresses are opened: any other scheme (javascript:, data:, ...) throws
// std::runtime_error naming it. False when nothing opened it.
bool Open(const QString& target);
QUrl ToUrl(const QString& target);

// Tests put their own opener in place of the system's (true when it opened the address);
// an empty function gives the system's back.
void SetOpenerForTests(std::function<bool(const QUrl&)> opener);
} // namespace Launcher
