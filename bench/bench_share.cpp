// The Share tab's send and the merge of what a device sends, with 10,000 bookmarks in 200
// folders, between the program and a tethering peer on the loopback address.
// Usage: bench_share send <folder>   prints share_send_10k_ms (the Send click until the device
//                                     has both files) and leaves the files in <folder>
//        bench_share merge <folder>  prints share_merge_10k_ms (the device's first byte until
//                                     the program has merged both files of <folder>)
//        bench_share scale             prints share_merge_{8k,32k}_{folders,lists,twins}_ms:
//                                     the merge of 8,000 and 32,000 bookmarks each in a new
//                                     folder, of as many pages each in a new list, and of as
//                                     many bookmarks of one address in one folder that the
//                                     program holds already
// Each run makes its own data root; pairing is done before the clock starts.

#include "core/Corvel.h"
#include "core/SetOptions.h"
#include "platform/tether/TetherConfig.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"
#include "support/tetherpeer.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>

namespace {
constexpr int kBookmarks = 10000;
constexpr int kFolders = 200;
const QString kDeviceCode = QStringLiteral("5566778899");

QString folderName(int i) { return QStringLiteral("Folder %1").arg(i, 3, 10, QLatin1Char('0')); }

int send(const QString& out) {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    QList<QVariantList> folders{{QVariant(), "Bench", 0, QDateTime::currentDateTime(), "B"}};
    for (int f = 0; f < kFolders; ++f)
        folders.append({"Bench", folderName(f), 1, QDateTime::currentDateTime(), "B"});
    writeTable(root.file("Samples/FavFolders.cds"), "FavFolders.cds", folders);
    QList<QVariantList> urls;
    for (int i = 0; i < kBookmarks; ++i)
        urls.append({QStringLiteral("Page %1").arg(i), QStringLiteral("https://site%1.example/page").arg(i),
                     "d", QVariant(), "Internet", "05-Keep", "p", QVariant(), QVariant(), "Bench",
                     folderName(i % kFolders), 2 + i % kFolders, "2026"});
    writeTable(root.file("Samples/Urls.cds"), "Urls.cds", urls);
    ProgramUnderTest program;
    if (!program.showAndLogIn())
        return 1;
    TetherPeer device(kDeviceCode);
    TetherConfig c = Corvel1->TethMangr1->config();
    c.discoveryTargets = {{QHostAddress::LocalHost, device.manager.DiscoveryPort()}};
    Corvel1->TethMangr1->setConfig(c);
    TetherSettings::SetPeerCode(root.path(), kDeviceCode);
    Corvel1->FindList();
    if (!waitFor([] { return SetOptn1->CMBUSERS->count() == 1; }, 10000))
        return 2;
    SetOptn1->show();
    for (int i = 0; i < SetOptn1->ListBox2->count(); ++i)
        SetOptn1->ListBox2->item(i)->setCheckState(Qt::Checked);
    QElapsedTimer t;
    t.start();
    SetOptn1->SendBtn->click();
    if (!waitFor([&] { return device.received.size() == 2; }, 60000))
        return 3;
    std::printf("share_send_10k_ms %lld ms\n", t.elapsed());
    for (const TetherResource& r : device.received) {
        QFile f(QDir(out).filePath(r.Description.mid(4)));
        if (!f.open(QIODevice::WriteOnly) || f.write(r.Value) != r.Value.size())
            return 4;
    }
    return program.errors().isEmpty() ? 0 : 5;
}

int merge(const QString& in) {
    QList<QPair<QString, QByteArray>> files;
    for (const char* name : {"TranBookMrks.cds", "TranLists.cds"}) {
        QFile f(QDir(in).filePath(QLatin1String(name)));
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        files.append({QStringLiteral("File") + QLatin1String(name), f.readAll()});
    }
    TempDataRoot root;
    ProgramUnderTest program;
    if (!program.showAndLogIn())
        return 2;
    bool asked = false;
    DialogSeam::setMessageAnswer([&](const QString&, int) {
        asked = true;
        return int(mrYes);
    });
    TetherPeer device(kDeviceCode);
    device.peerCode = TetherSettings::Load(root.path()).code;
    device.looksAt(Corvel1->TethMangr1->DiscoveryPort());
    const QList<TetherProfileInfo> profiles = device.pairAll();
    if (profiles.isEmpty())
        return 3;
    QElapsedTimer t;
    t.start();
    if (!device.profile.Connect(profiles.first()))
        return 4;
    for (const auto& [description, bytes] : files)
        device.profile.SendStream(profiles.first(), description, bytes);
    device.profile.Disconnect(profiles.first());
    if (!waitFor([&] { return asked && Corvel1->ClientDataSet2->Active() &&
                              Corvel1->ClientDataSet2->RecordCount() == kBookmarks; },
                 60000))
        return 5;
    std::printf("share_merge_10k_ms %lld ms\n", t.elapsed());
    return program.errors().isEmpty() ? 0 : 6;
}
// What a scaled merge takes: bookmarks each in a folder of its own, pages each in a list of
// its own, or bookmarks of one address in one folder, all stored already.
enum class Scaled { Folders, Lists, Twins };

// The merge of rows transfer rows into a fresh program.
int scaledMerge(int rows, Scaled kind) {
    TempDataRoot root;
    const QString twin = QStringLiteral("https://twin.example/page");
    if (kind == Scaled::Twins) {
        QDir().mkpath(root.file("Samples"));
        QList<QVariantList> urls;
        for (int i = 0; i < rows; ++i)
            urls.append({QStringLiteral("Page %1").arg(i), twin, "d", QVariant(), "Internet",
                         "05-Keep", "p", QVariant(), QVariant(), "Bench", "Twins", 0, "2026"});
        writeTable(root.file("Samples/Urls.cds"), "Urls.cds", urls);
    }
    ProgramUnderTest program;
    if (!program.showAndLogIn())
        return 1;
    const bool lists = kind == Scaled::Lists;
    QList<QVariantList> transfer;
    for (int i = 0; i < rows; ++i) {
        const QString url = QStringLiteral("https://site%1.example/page").arg(i);
        if (lists)
            transfer.append({QStringLiteral("List %1").arg(i, 5, 10, QLatin1Char('0')), "d", url});
        else if (kind == Scaled::Twins)
            transfer.append({"Bench", "Twins", QStringLiteral("Page %1").arg(i), twin});
        else
            transfer.append({"Bench", QStringLiteral("Folder %1").arg(i, 5, 10, QLatin1Char('0')),
                             QStringLiteral("Page %1").arg(i), url});
    }
    const char* name = lists ? "TranLists.cds" : "TranBookMrks.cds";
    writeTable(root.file(QLatin1String(name)), QLatin1String(name), transfer);
    QElapsedTimer t;
    t.start();
    if (lists)
        Corvel1->AddListURLs();
    else
        Corvel1->AddTranBookMarks();
    const char* kinds[] = {"folders", "lists", "twins"};
    std::printf("share_merge_%dk_%s_ms %lld ms\n", rows / 1000, kinds[int(kind)], t.elapsed());
    TClientDataSet* merged = lists ? Corvel1->ClientDataSet5 : Corvel1->ClientDataSet2;
    if (!merged->Active())
        return 2;
    merged->setFiltered(false);
    if (merged->RecordCount() != rows)
        return 2;
    return program.errors().isEmpty() ? 0 : 3;
}

int scale() {
    for (int rows : {8000, 32000})
        for (Scaled kind : {Scaled::Folders, Scaled::Lists, Scaled::Twins})
            if (const int code = scaledMerge(rows, kind))
                return code;
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    qputenv("VANTREL_TETHER_LOOPBACK", "1");
    QApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "scale") {
        const int code = scale();
        if (code)
            std::fprintf(stderr, "bench_share scale failed: %d\n", code);
        return code;
    }
    if (argc != 3)
        return 64;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int code = QByteArray(argv[1]) == "send" ? send(folder) : merge(folder);
    if (code)
        std::fprintf(stderr, "bench_share %s failed: %d\n", argv[1], code);
    return code;
}
