// Sortable date text and the reverse searches used to split paths.

#include "core/Corvel.h"

#include <QTime>
#include <set>
#include <utility>

namespace {
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString datePart(const QDate& d) {
    return QString::number(d.year()) + twoDigits(d.month()) + twoDigits(d.day());
}

// One piece of an unpadded time: one digit, or two without a leading zero; -1 when it is not.
int unpaddedPiece(QStringView digits) {
    if (digits.isEmpty() || digits.size() > 2 || (digits.size() == 2 && digits.front() == u'0'))
        return -1;
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : -1;
}

// The time of a stored date text's time part: six digits are hours, minutes and seconds of two
// digits each (the padded form, and the older form when each piece had two digits); three to five
// digits are the older form, whose pieces had no leading zeros, read only when every way of
// splitting them that gives a time gives the same hour and minute. Anything else is no time.
QTime storedTime(QStringView part) {
    for (const QChar c : part)
        if (c < u'0' || c > u'9')
            return {};
    if (part.size() == 6)
        return QTime(part.mid(0, 2).toInt(), part.mid(2, 2).toInt(), part.mid(4, 2).toInt());
    if (part.size() < 3 || part.size() > 5)
        return {};
    std::set<std::pair<int, int>> readings;
    for (qsizetype hourDigits = 1; hourDigits <= 2; ++hourDigits) {
        for (qsizetype minuteDigits = 1; minuteDigits <= 2; ++minuteDigits) {
            const qsizetype secondDigits = part.size() - hourDigits - minuteDigits;
            const int h = unpaddedPiece(part.mid(0, hourDigits));
            const int m = unpaddedPiece(part.mid(hourDigits, minuteDigits));
            const int s = secondDigits < 1 ? -1
                                           : unpaddedPiece(part.mid(hourDigits + minuteDigits));
            if (h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60)
                readings.insert({h, m});
        }
    }
    if (readings.size() != 1)
        return {};
    return QTime(readings.begin()->first, readings.begin()->second);
}
} // namespace

QString TCorvel1::FlopDate(const QDateTime& when) {
    const QTime t = when.time();
    return datePart(when.date()) + twoDigits(t.hour()) + twoDigits(t.minute()) +
           twoDigits(t.second());
}

QString TCorvel1::FlopDateUnpadded(const QDateTime& when) {
    const QTime t = when.time();
    return datePart(when.date()) + QString::number(t.hour()) + QString::number(t.minute()) +
           QString::number(t.second());
}

QString TCorvel1::UnFlopDate(const QString& text) {
    if (text.isEmpty())
        return {};
    // The date by its fixed places, month/day/year.
    const QString date =
        text.mid(4, 2) + QLatin1Char('/') + text.mid(6, 2) + QLatin1Char('/') + text.mid(0, 4);
    const QTime time = storedTime(QStringView(text).mid(qMin<qsizetype>(8, text.size())));
    if (!time.isValid())
        return date;
    return date + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm"));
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
