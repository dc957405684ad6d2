// Sortable date text and the reverse searches used to split paths.

#include "core/Corvel.h"

QString TCorvel1::FlopDate(const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    return QString::number(d.year()) +
           QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')) + QString::number(t.hour()) +
           QString::number(t.minute()) + QString::number(t.second());
}

QString TCorvel1::UnFlopDate(const QString& text) {
    const QString year = text.mid(0, 4);
    const QString month = text.mid(4, 2);
    const QString day = text.mid(6, 2);
    const QString time = text.mid(8);
    QString hours, minutes;
    if (time.size() > 3) {
        hours = time.mid(0, 2);
        minutes = time.mid(2, 2);
    }
    return month + QLatin1Char('/') + day + QLatin1Char('/') + year + QLatin1Char(' ') + hours +
           QLatin1Char(':') + minutes;
}

int TCorvel1::InStrRev(const QString& text, QChar c) {
    const int at = text.lastIndexOf(c, -1, Qt::CaseSensitive);
    return at < 0 ? -1 : at + 1;
}

int TCorvel1::InStrRev2(const QString& text, const QString& search) {
    // From the end, the piece at each position as long as the search text (shorter at the end).
    for (int pos = text.size(); pos >= 1; --pos) {
        if (QStringView(text).mid(pos - 1, search.size()) == search)
            return pos;
    }
    return -1;
}
