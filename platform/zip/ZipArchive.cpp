/*
 * Writes and reads zip files through libzip, which is loaded on first use. create adds each input,
 * either from a file on disk or from bytes in memory, and stores it deflated; entryNames lists the
 * entries. extractAll first checks every entry's name, kind and declared size against the limits,
 * and only then makes the folder. It writes each file through QSaveFile while counting the bytes
 * actually decompressed. Failures throw ZipError naming the zip file and, where available,
 * libzip's reason, and an Archive discards an open archive unwritten when an exception leaves
 * early.
 */
#include "platform/zip/ZipArchive.h"

#include "platform/zip/ZipLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString libzipError(zip_t* archive) {
    return QString::fromUtf8(zip_strerror(archive));
}

struct Closer {
    // zip_discard frees the archive without writing any change; a successful create releases the
    // pointer after zip_close instead.
    void operator()(zip_t* z) const {
        if (z)
            zip_discard(z);
    }
};
using Archive = std::unique_ptr<zip_t, Closer>;

// libzip is opened on first use; a program without it says so instead of failing later.
void requireZipLibrary() {
    if (!OpenZipLibrary())
        throw ZipError(QStringLiteral(
            "The zip library (libzip) could not be loaded; reinstall the program's libraries."));
}

Archive openForReading(const QString& zipPath) {
    requireZipLibrary();
    int code = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive when it opens.
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        // zip_open gives only a code when it fails, with no archive to ask, so an error is built
        // from the code for the message and then freed.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ZipError(
            QStringLiteral("The zip file \"%1\" could not be opened: %2").arg(shown(zipPath), why));
    }
    return Archive(z);
}

// An entry's name as a path inside the folder, or empty when it would leave it.
QString safeRelativePath(QString name) {
    // Backslashes count as separators, so "a\..\x" is checked as "a/../x" and refused. Absolute
    // names ("/etc/x"), drive names ("C:x"), any ".." part and control characters below 0x20 all
    // give an empty result.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) ||
        (name.size() >= 2 && name[1] == QLatin1Char(':')))
        return {};
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return {};
        if (std::any_of(part.begin(), part.end(), [](QChar c) { return c.unicode() < 0x20; }))
            return {};
    }
    // cleanPath turns "a/./b" into "a/b" and "./" into ".", which extractAll refuses.
    return QDir::cleanPath(name);
}

bool isLink(zip_t* z, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0)
        return false;
    // A Unix mode sits in the upper 16 bits of the external attributes. An entry made on another
    // system, or whose attributes cannot be read, is not counted as a link.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

bool inside(const QString& canonicalFolder, const QString& path) {
    // The added '/' keeps "/data/output" from matching the folder "/data/out". The folder itself
    // does not pass this test, so callers also compare it for equality.
    return path.startsWith(canonicalFolder + QLatin1Char('/'));
}

} // namespace

namespace ZipArchive {

void create(const QString& zipPath, const QList<ZipInput>& inputs) {
    requireZipLibrary();
    int code = 0;
    // ZIP_TRUNCATE empties an existing file of that name; libzip writes the entries only at
    // zip_close.
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        throw ZipError(
            QStringLiteral("The zip file \"%1\" could not be created.").arg(shown(zipPath)));
    Archive archive(z);
    // The bytes handed to libzip must live until it writes them at zip_close.
    std::vector<QByteArray> kept;
    kept.reserve(size_t(inputs.size()));
    for (const ZipInput& input : inputs) {
        zip_source_t* source = nullptr;
        if (!input.path.isEmpty()) {
            if (!QFileInfo(input.path).isFile())
                throw ZipError(QStringLiteral("\"%1\" could not be added to the zip file: it does "
                                              "not exist or is not a file.")
                                   .arg(shown(input.path)));
            // Start 0 and length -1 take the whole file. libzip reads it at zip_close, so the file
            // must still exist then.
            source = zip_source_file(z, QFile::encodeName(input.path).constData(), 0, -1);
        } else {
            // kept holds each in-memory input, so its bytes stay alive until zip_close reads them.
            kept.push_back(input.data);
            source =
                zip_source_buffer(z, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        }
        if (!source)
            throw ZipError(QStringLiteral("\"%1\" could not be added to the zip file: %2")
                               .arg(input.name, libzipError(z)));
        const zip_int64_t index =
            zip_file_add(z, input.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add refused still belongs to the caller, so it is freed here;
            // once an entry is added, the archive owns its source.
            zip_source_free(source);
            throw ZipError(QStringLiteral("\"%1\" could not be added to the zip file: %2")
                               .arg(input.name, libzipError(z)));
        }
        // Level 0 asks for the library's default deflate level.
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // On failure the archive is still open, so libzipError can still read its reason and Archive
    // then discards it. On success zip_close has freed it, hence the release.
    if (zip_close(z) != 0)
        throw ZipError(QStringLiteral("The zip file \"%1\" could not be written: %2")
                           .arg(shown(zipPath), libzipError(z)));
    archive.release(); // closed
}

QStringList entryNames(const QString& zipPath) {
    Archive archive = openForReading(zipPath);
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i)
        names.append(QString::fromUtf8(zip_get_name(archive.get(), zip_uint64_t(i), 0)));
    return names;
}

QStringList extractAll(const QString& zipPath, const QString& folder, const ZipLimits& limits) {
    Archive archive = openForReading(zipPath);
    zip_t* z = archive.get();
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // With maxEntries 1000, an archive of 1001 entries is refused before any entry is looked at.
    if (n > limits.maxEntries)
        throw ZipError(QStringLiteral("The zip file \"%1\" holds %2 entries, more than the %3 "
                                      "that are unpacked; nothing was unpacked.")
                           .arg(shown(zipPath))
                           .arg(n)
                           .arg(limits.maxEntries));

    // Every entry is looked at before anything is written. Sizes in an archive are unsigned
    // 64-bit numbers: each is checked against what is left of the limit before it is counted.
    const quint64 limit = quint64(std::max<qint64>(limits.maxTotalBytes, 0));
    // The limit is shown in whole MB, rounded down: 1.5 MB shows as 1.
    const auto tooLarge = [&](const QString& outcome) {
        return ZipError(QStringLiteral("The zip file \"%1\" unpacks to more than %2 MB; %3.")
                            .arg(shown(zipPath))
                            .arg(limits.maxTotalBytes / (1024 * 1024))
                            .arg(outcome));
    };
    struct Entry {
        QString name, relative;
        bool folder = false;
        quint64 size = 0;
    };
    QList<Entry> entries;
    quint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0)
            throw ZipError(QStringLiteral("The zip file \"%1\" could not be read: %2")
                               .arg(shown(zipPath), libzipError(z)));
        Entry e;
        e.name = QString::fromUtf8(st.name);
        e.relative = safeRelativePath(e.name);
        const auto refuse = [&](const QString& why) {
            return ZipError(
                QStringLiteral("The zip file \"%1\" was not unpacked: its entry \"%2\" %3.")
                    .arg(shown(zipPath), e.name, why));
        };
        // "." comes from names such as "./" and would mean the folder itself.
        if (e.relative.isEmpty() || e.relative == QLatin1String("."))
            throw refuse(QStringLiteral("would be written outside the folder"));
        if (isLink(z, zip_uint64_t(i)))
            throw refuse(QStringLiteral("is a link"));
        e.folder = e.name.endsWith(QLatin1Char('/'));
        // A size the archive does not give counts as 0, so the second loop refuses any byte such
        // an entry yields.
        e.size = (st.valid & ZIP_STAT_SIZE) ? quint64(st.size) : 0;
        if (e.folder && e.size != 0)
            throw refuse(QStringLiteral("is a folder that claims to hold %1 bytes").arg(e.size));
        // total never passes limit, so limit - total cannot wrap, whereas total + size could. With
        // limit 100, total 90 and a claimed size of 2^64-1, the test refuses where the sum would
        // wrap to 89 and pass.
        if (e.size > limit - total)
            throw tooLarge(QStringLiteral("nothing was unpacked"));
        total += e.size;
        entries.append(e);
    }

    // The folder is made only after every entry has passed, so a refused archive writes nothing.
    if (!QDir().mkpath(folder))
        throw ZipError(QStringLiteral("The folder \"%1\" could not be made.").arg(shown(folder)));
    // root has its links resolved, so every later check compares real paths.
    const QString root = QFileInfo(folder).canonicalFilePath();
    QStringList names;
    quint64 unpacked = 0; // the bytes actually written, whatever the entries claimed
    for (zip_int64_t i = 0; i < n; ++i) {
        const Entry& e = entries[int(i)];
        names.append(e.name);
        const QString target = root + QLatin1Char('/') + e.relative;
        // A folder entry makes its own path, and a file entry makes its parent. Only root or a
        // path under it is accepted, so an existing folder that is a link leading elsewhere stops
        // the unpacking.
        const QString parent = e.folder ? target : QFileInfo(target).absolutePath();
        // Folders already there may be links that lead elsewhere: the real path decides.
        if (!QDir().mkpath(parent) || !(QFileInfo(parent).canonicalFilePath() == root ||
                                        inside(root, QFileInfo(parent).canonicalFilePath())))
            throw ZipError(QStringLiteral("The entry \"%1\" of the zip file \"%2\" could not be "
                                          "unpacked inside \"%3\".")
                               .arg(e.name, shown(zipPath), shown(folder)));
        if (e.folder)
            continue;
        // An existing link at the target would send the bytes elsewhere, and a folder cannot be
        // replaced by a file.
        if (QFileInfo(target).isSymLink() || QFileInfo(target).isDir())
            throw ZipError(QStringLiteral("The entry \"%1\" of the zip file \"%2\" could not be "
                                          "unpacked: \"%3\" is in the way.")
                               .arg(e.name, shown(zipPath), shown(target)));
        zip_file_t* file = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!file)
            throw ZipError(QStringLiteral("The entry \"%1\" of the zip file \"%2\" could not be "
                                          "read: %3")
                               .arg(e.name, shown(zipPath), libzipError(z)));
        // QSaveFile writes to a temporary file and renames it only on commit, so a stopped entry
        // leaves any file already at target untouched.
        QSaveFile out(target);
        bool ok = out.open(QIODevice::WriteOnly);
        quint64 written = 0;
        char buffer[64 * 1024];
        zip_int64_t got = 0;
        bool overLimit = false;
        while (ok && (got = zip_fread(file, buffer, sizeof buffer)) > 0) {
            written += quint64(got);
            unpacked += quint64(got);
            // unpacked counts across all entries, so the limit holds for what is really
            // decompressed, whatever the sizes in the archive claim.
            overLimit = unpacked > limit;
            // Reading stops as soon as an entry yields more than its declared size.
            ok = !overLimit && written <= e.size && out.write(buffer, got) == got;
        }
        // got is 0 only at the end of the data, and negative on a read error. written must also
        // equal the declared size, so a shorter entry fails as well.
        ok = ok && got == 0 && written == e.size;
        zip_fclose(file);
        // Tested before ok, so passing the total limit gives the size message rather than the
        // general one.
        if (overLimit)
            throw tooLarge(QStringLiteral("unpacking was stopped"));
        if (!ok || !out.commit())
            throw ZipError(QStringLiteral("The entry \"%1\" of the zip file \"%2\" could not be "
                                          "unpacked into \"%3\".")
                               .arg(e.name, shown(zipPath), shown(target)));
    }
    // The names follow archive order and include folder entries.
    return names;
}

} // namespace ZipArchive
