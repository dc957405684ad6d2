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

QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

} // namespace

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
};

QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"
