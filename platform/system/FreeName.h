#pragma once
// A name that nothing holds yet: "stem.ext", else "stem (2).ext", "stem (3).ext" and so on, so
// that a file or entry of the same name is never replaced.

#include "platform/system/Clock.h"

#include <QFileInfo>
#include <QString>

// Something stands at path: a file, a folder, or a link, even one that leads nowhere.
inline bool PathTaken(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// `taken(name)` says whether a name is in use. With `counter`, the numbers go on from the
// one it holds (0 to begin with) and it keeps the one given, so that many names of one stem
// are found without trying every earlier number again.
template <typename Taken>
QString FreeName(const QString& stem, const QString& extension, Taken taken,
                 int* counter = nullptr) {
    for (int n = counter ? *counter + 1 : 1;; ++n) {
        const QString name = n <= 1 ? stem + extension
                                    : stem + QStringLiteral(" (") + QString::number(n) +
                                          QLatin1Char(')') + extension;
        if (!taken(name)) {
            if (counter)
                *counter = n;
            return name;
        }
    }
}

// The same for a whole file name, numbered before its extension: the text from its last dot
// on, unless that dot is its first character (".hidden" becomes ".hidden (2)", "a.tar.gz"
// becomes "a.tar (2).gz").
template <typename Taken>
QString FreeFileName(const QString& name, Taken taken, int* counter = nullptr) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? FreeName(name.left(dot), name.mid(dot), taken, counter)
                   : FreeName(name, QString(), taken, counter);
}

// Something kept aside under a name stamped with the time (see Clock::StampedName), the first
// that nothing holds: `put(name)` puts it there without replacing anything and returns false
// when something is there already, so that the next name of that second is tried. Returns the
// name it was put under, or an empty string when `tries` names of this second are all taken.
template <typename Put>
QString PutUnderStampedName(const QString& base, Put put, int tries = 1000) {
    for (int n = 1; n <= tries; ++n) {
        const QString name = Clock::StampedName(base, n);
        if (put(name))
            return name;
    }
    return QString();
}
