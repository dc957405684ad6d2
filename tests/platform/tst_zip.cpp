// The zip layer: what is written unpacks byte for byte, and archives that would write outside
// their folder (climbing names, absolute names, links) or unpack too much are refused whole.

#include "platform/zip/ZipArchive.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <zip.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An archive written straight with libzip, so it can hold what ZipArchive would never write.
void writeRawZip(const QString& path, const QList<std::pair<QByteArray, bool>>& entries) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(z);
    static const char target[] = "/etc/passwd";
    for (const auto& [name, link] : entries) {
        zip_source_t* s = zip_source_buffer(z, target, sizeof target - 1, 0);
        const zip_int64_t i = zip_file_add(z, name.constData(), s, 0);
        QVERIFY(i >= 0);
        if (link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    QCOMPARE(zip_close(z), 0);
}

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One stored entry of a hand-made archive: its name, its bytes, and the size its headers claim.
struct ClaimedEntry {
    QByteArray name, data;
    quint64 claimedSize;
};

// A Zip64 archive of stored entries whose headers claim the sizes given, not the real ones:
// what a hostile sender can write, and what no zip library writes.
QByteArray claimingZip(const QList<ClaimedEntry>& entries) {
    auto le = [](QByteArray& out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xFF));
    };
    QByteArray zip, directory;
    for (const ClaimedEntry& e : entries) {
        QByteArray extra; // Zip64: the real sizes live here
        le(extra, 0x0001, 2);
        le(extra, 16, 2);
        le(extra, e.claimedSize, 8);        // uncompressed
        le(extra, quint64(e.data.size()), 8); // compressed (stored: the bytes that follow)
        const quint64 offset = quint64(zip.size());
        le(zip, 0x04034b50, 4);
        le(zip, 45, 2);
        le(zip, 0, 2);
        le(zip, 0, 2); // stored
        le(zip, 0, 4); // time and date
        le(zip, crc32(e.data), 4);
        le(zip, 0xFFFFFFFF, 4);
        le(zip, 0xFFFFFFFF, 4);
        le(zip, quint64(e.name.size()), 2);
        le(zip, quint64(extra.size()), 2);
        zip += e.name + extra + e.data;

        QByteArray central; // Zip64 in the folder: uncompressed, compressed, offset
        QByteArray extra64;
        le(extra64, 0x0001, 2);
        le(extra64, 24, 2);
        le(extra64, e.claimedSize, 8);
        le(extra64, quint64(e.data.size()), 8);
        le(extra64, offset, 8);
        le(central, 0x02014b50, 4);
        le(central, 45 | (3 << 8), 2);
        le(central, 45, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 4);
        le(central, crc32(e.data), 4);
        le(central, 0xFFFFFFFF, 4);
        le(central, 0xFFFFFFFF, 4);
        le(central, quint64(e.name.size()), 2);
        le(central, quint64(extra64.size()), 2);
        le(central, 0, 2); // comment
        le(central, 0, 2); // disk
        le(central, 0, 2); // internal attributes
        le(central, 0, 4); // external attributes
        le(central, 0xFFFFFFFF, 4);
        directory += central + e.name + extra64;
    }
    const quint64 directoryAt = quint64(zip.size());
    zip += directory;
    const quint64 end64At = quint64(zip.size());
    le(zip, 0x06064b50, 4); // Zip64 end of central directory
    le(zip, 44, 8);
    le(zip, 45, 2);
    le(zip, 45, 2);
    le(zip, 0, 4);
    le(zip, 0, 4);
    le(zip, quint64(entries.size()), 8);
    le(zip, quint64(entries.size()), 8);
    le(zip, quint64(directory.size()), 8);
    le(zip, directoryAt, 8);
    le(zip, 0x07064b50, 4); // its locator
    le(zip, 0, 4);
    le(zip, end64At, 8);
    le(zip, 1, 4);
    le(zip, 0x06054b50, 4);
    le(zip, 0, 2);
    le(zip, 0, 2);
    le(zip, quint64(entries.size()), 2);
    le(zip, quint64(entries.size()), 2);
    le(zip, quint64(directory.size()), 4);
    le(zip, 0xFFFFFFFF, 4);
    le(zip, 0, 2);
    return zip;
}

QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

} // namespace

Q_DECLARE_METATYPE(ClaimedEntry)

class TestZip : public QObject {
    Q_OBJECT

private slots:
    void roundTrip() {
        QTemporaryDir dir;
        QByteArray binary;
        for (int i = 0; i < 300000; ++i)
            binary.append(char((i * 31) >> 3));
        QFile f(dir.filePath("photo.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(binary);
        f.close();
        const QString zip = dir.filePath("out.zip");
        QFile old(zip); // a file of that name is replaced
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a zip");
        old.close();
        ZipArchive::create(zip, {{"photo.bin", f.fileName(), {}},
                                 {QStringLiteral("notes é.txt"), {}, "two\nlines\n"}});
        QCOMPARE(ZipArchive::entryNames(zip),
                 QStringList({"photo.bin", QStringLiteral("notes é.txt")}));
        QVERIFY(QFileInfo(zip).size() < binary.size()); // deflated
        const QString into = dir.filePath("into/deeper");
        QCOMPARE(ZipArchive::extractAll(zip, into),
                 QStringList({"photo.bin", QStringLiteral("notes é.txt")}));
        QCOMPARE(readAll(into + "/photo.bin"), binary);
        QCOMPARE(readAll(into + QStringLiteral("/notes é.txt")), QByteArray("two\nlines\n"));
    }

    void createRefusesMissingFile() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(
            ZipError,
            ZipArchive::create(dir.filePath("a.zip"), {{"gone", dir.filePath("gone"), {}}}));
        QVERIFY(!QFileInfo::exists(dir.filePath("a.zip")));
    }

    void unsafeArchivesRefused_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("link");
        QTest::newRow("climbs out") << QByteArray("../x") << false;
        QTest::newRow("climbs out deeper") << QByteArray("a/../../x") << false;
        QTest::newRow("climbs with backslashes") << QByteArray("a\\..\\..\\x") << false;
        QTest::newRow("absolute") << QByteArray("/etc/x") << false;
        QTest::newRow("drive") << QByteArray("C:/x") << false;
        QTest::newRow("link") << QByteArray("x") << true;
    }
    void unsafeArchivesRefused() {
        QFETCH(QByteArray, name);
        QFETCH(bool, link);
        QTemporaryDir dir;
        const QString zip = dir.filePath("bad.zip");
        // A harmless entry first: a refused archive writes nothing at all.
        writeRawZip(zip, {{"first.txt", false}, {name, link}});
        const QString into = dir.filePath("box/inner");
        try {
            ZipArchive::extractAll(zip, into);
            QFAIL("the archive was unpacked");
        } catch (const ZipError& e) {
            QVERIFY2(e.message().contains(QString::fromUtf8(name)), qPrintable(e.message()));
        }
        QCOMPARE(filesUnder(dir.path()), QStringList({zip}));
    }

    void linkedFolderInsideIsNotFollowed() {
        QTemporaryDir dir, elsewhere;
        const QString into = dir.filePath("box");
        QVERIFY(QDir().mkpath(into));
        QVERIFY(QFile::link(elsewhere.path(), into + "/sub"));
        writeRawZip(dir.filePath("a.zip"), {{"sub/x", false}});
        QVERIFY_THROWS_EXCEPTION(ZipError, ZipArchive::extractAll(dir.filePath("a.zip"), into));
        QVERIFY(filesUnder(elsewhere.path()).isEmpty());
    }

    void tooMuchRefused() {
        QTemporaryDir dir;
        const QString zip = dir.filePath("big.zip");
        ZipArchive::create(zip, {{"zeros", {}, QByteArray(2 * 1024 * 1024, '\0')}});
        QVERIFY_THROWS_EXCEPTION(
            ZipError, ZipArchive::extractAll(zip, dir.filePath("out"), {10, 1024 * 1024}));
        QVERIFY(!QFileInfo::exists(dir.filePath("out/zeros")));
    }

    // Sizes an archive claims are unsigned and checked one by one: a folder that claims 2^63
    // bytes (which once turned the running total negative), a file that claims more than the
    // limit or more than is left of it, and a file whose real bytes outgrow what it claims are
    // all refused; nothing beyond the limit is written.
    void claimedSizesChecked_data() {
        QTest::addColumn<QList<ClaimedEntry>>("entries");
        QTest::addColumn<QString>("why");
        const QByteArray twoMb(2 * 1024 * 1024, 'z');
        const quint64 huge = quint64(1) << 63;
        // The same hand-made form with true sizes unpacks: the refusals below are ours.
        QTest::newRow("true claims unpack")
            << QList<ClaimedEntry>{{"d/", {}, 0}, {"d/small", "abc", 3}} << QString();
        QTest::newRow("folder claims 2^63")
            << QList<ClaimedEntry>{{"d/", {}, huge}, {"zeros", twoMb, quint64(twoMb.size())}}
            << "claims to hold";
        QTest::newRow("folder claims 2^64 - 1")
            << QList<ClaimedEntry>{{"d/", {}, ~quint64(0)}, {"zeros", twoMb, quint64(twoMb.size())}}
            << "claims to hold";
        QTest::newRow("file claims 2^63, then a real one")
            << QList<ClaimedEntry>{{"a", "x", huge}, {"zeros", twoMb, quint64(twoMb.size())}}
            << "more than 1 MB";
        QTest::newRow("two files, together too much")
            << QList<ClaimedEntry>{{"a", twoMb.left(700000), 700000}, {"b", twoMb.left(700000), 700000}}
            << "more than 1 MB";
        QTest::newRow("real bytes outgrow the claim")
            << QList<ClaimedEntry>{{"zeros", twoMb, 1000}}
            << "could not be";
    }
    void claimedSizesChecked() {
        QFETCH(QList<ClaimedEntry>, entries);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString zip = dir.filePath("claims.zip");
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(claimingZip(entries));
        f.close();
        try {
            const QStringList names =
                ZipArchive::extractAll(zip, dir.filePath("out"), {10, 1024 * 1024});
            QVERIFY2(why.isEmpty(), "the archive was unpacked");
            QCOMPARE(names, QStringList({"d/", "d/small"}));
            QCOMPARE(readAll(dir.filePath("out/d/small")), QByteArray("abc"));
            return;
        } catch (const ZipError& e) {
            QVERIFY2(!why.isEmpty() && e.message().contains(why), qPrintable(e.message()));
        }
        qint64 written = 0;
        for (const QString& file : filesUnder(dir.filePath("out")))
            written += QFileInfo(file).size();
        QVERIFY2(written <= 1024 * 1024, qPrintable(QString::number(written)));
        QVERIFY(!QFileInfo::exists(dir.filePath("out/zeros")));
    }
};

QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"
