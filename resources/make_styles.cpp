// Writes one style file per row of the palette table into the folder given as the argument.
#include "core/StylePalettes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path()))
        return 1;
    for (const StylePalette& p : StylePalettes::Table()) {
        QFile file(folder.filePath(QLatin1String(p.name)));
        const QByteArray sheet = StylePalettes::SheetFor(p).toUtf8();
        if (file.exists()) {
            QFile old(file.fileName());
            if (old.open(QIODevice::ReadOnly) && old.readAll() == sheet)
                continue; // unchanged: keeps its time stamp
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(sheet) != sheet.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
