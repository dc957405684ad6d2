#pragma once
// Zip archives on libzip: writing one from files and bytes (deflate), and unpacking one into a
// folder without ever writing outside it.
//
// Unpacking refuses the whole archive, before writing anything, when an entry's name climbs
// out ("..", a leading "/" or a drive), when an entry is a link, or when the archive holds more
// entries or bytes than the limits; every path written is checked to lie inside the folder.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

class ZipError : public std::runtime_error {
public:
    explicit ZipError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One entry to write: the bytes of the file at path, or data when path is empty.
struct ZipInput {
    QString name; // the entry's name in the archive
    QString path;
    QByteArray data;
};

struct ZipLimits {
    int maxEntries = 10000;
    qint64 maxTotalBytes = qint64(1) << 30; // all entries unpacked together
};

namespace ZipArchive {

// Writes the archive at zipPath, replacing a file of that name, with every input compressed
// by deflate, in the order given. Throws ZipError; a failed write leaves no partial archive.
void create(const QString& zipPath, const QList<ZipInput>& inputs);

// The entries' names in archive order. Throws ZipError when it cannot be read.
QStringList entryNames(const QString& zipPath);

// Unpacks every entry into folder (made when missing) and returns the entries' names in
// archive order (folders included, ending in "/"). Throws ZipError.
QStringList extractAll(const QString& zipPath, const QString& folder, const ZipLimits& limits = {});

} // namespace ZipArchive
