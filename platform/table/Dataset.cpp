/*
 * Keeps a whole table in memory and moves a cursor over it. Values pass through
 * TableFormat::toCell into cells (QString for text, qlonglong for the rest), which TableStore
 * keeps column by column in numbered slots, text as UTF-8 in one byte buffer per column.
 * ensureView rebuilds the visible rows, m_view, lazily from the filter and a few cached index
 * orders, while Post and Delete patch the orders and the view in place. Edits go to the buffer
 * m_buf until Post writes them. Each move first posts or cancels the record being edited, and each
 * change queues one save and a round of signals through notify().
 */
#include "platform/table/Dataset.h"

#include "platform/table/FilterExpr.h"
#include "platform/table/TableFile.h"
#include "platform/ui/ErrorReporter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalBlocker>
#include <QStringEncoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Values

DataSetError::DataSetError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

// Names are compared without case, and sizes only for String fields. Example: String 20 against
// String 30 differ, while two Integer fields of different sizes are the same.
bool sameFieldDefs(const QList<FieldDef>& a, const QList<FieldDef>& b) {
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const FieldDef& x = a.at(i);
        const FieldDef& y = b.at(i);
        if (x.type != y.type || x.name.compare(y.name, Qt::CaseInsensitive) != 0)
            return false;
        if (x.type == FieldType::String && x.size != y.size)
            return false;
    }
    return true;
}

namespace {

constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01

using TableFormat::intOf;
using TableFormat::textOf;

// A count of milliseconds from the epoch day for a calendar date and clock time, with no time zone
// applied. Example: the day after the epoch at 01:00 gives 86400000 + 3600000 = 90000000.
qint64 msecsOf(QDate d, QTime t) {
    return (d.toJulianDay() - kEpochJulianDay) * kMsPerDay + t.msecsSinceStartOfDay();
}

// *ok is only ever set false, so one flag can collect the result of several calls. Example: "0412"
// gives 412. The caller makes sure from + count lies within the string.
int digits(const QString& s, int from, int count, bool* ok) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c - u'0');
    }
    return v;
}

// yyyy-MM-ddTHH:mm:ss.zzz, as the files hold them.
bool parseStoredIso(const QString& s, qint64* out) {
    // Any other length, or any character outside ASCII, is not the stored form; the caller then
    // tries the other forms.
    if (s.size() != 23)
        return false;
    char chars[23];
    for (int i = 0; i < 23; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c > 127)
            return false;
        chars[i] = char(c);
    }
    return TableFormat::parseIsoChars(chars, 23, out);
}

} // namespace

namespace TableCell {

bool isText(FieldType type) {
    return type == FieldType::String || type == FieldType::Memo || type == FieldType::FmtMemo;
}

// A value in another time spec is first converted to local time, so the stored count is the local
// clock reading.
qint64 fromDateTime(const QDateTime& dt) {
    const QDateTime local = dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
    return msecsOf(local.date(), local.time());
}

// The division is floored for negative counts. Example: -1 gives day -1 and a rest of 86399999,
// which is 23:59:59.999 on the day before the epoch.
QDateTime toDateTime(qint64 msecs) {
    qint64 day = msecs / kMsPerDay;
    qint64 rest = msecs % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day + kEpochJulianDay),
                     QTime::fromMSecsSinceStartOfDay(int(rest)));
}

QString isoText(qint64 msecs) {
    char buf[TableFormat::kIsoChars];
    return QString::fromLatin1(buf, TableFormat::isoChars(msecs, buf));
}

// The forms are tried in this order: the stored form; 8, 12 or 14 digits read as yyyyMMdd, then
// HHmm, then ss; ISO with a space or T before the time; an ISO date alone at midnight; and the
// locale's short date and time, then its short date alone.
bool parseDateTime(const QString& text, qint64* msecs) {
    if (parseStoredIso(text, msecs))
        return true;
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    bool ok = true;
    // The shared ok flag and the QDate and QTime validity checks reject a digit string that is no
    // real date. A failed digit string falls through to the ISO forms.
    if (s.size() == 8 || s.size() == 12 || s.size() == 14) { // yyyyMMdd[HHmm[ss]]
        const QDate d(digits(s, 0, 4, &ok), digits(s, 4, 2, &ok), digits(s, 6, 2, &ok));
        const int hh = s.size() > 8 ? digits(s, 8, 2, &ok) : 0;
        const int mm = s.size() > 8 ? digits(s, 10, 2, &ok) : 0;
        const int ss = s.size() > 12 ? digits(s, 12, 2, &ok) : 0;
        const QTime t(hh, mm, ss);
        if (ok && d.isValid() && t.isValid()) {
            *msecs = msecsOf(d, t);
            return true;
        }
    }
    // The text written by dateTimeText, with a space before the time, is made into the T form that
    // ISODateWithMs reads.
    if (s.size() > 10 && s.at(10) == u' ')
        s[10] = u'T';
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    // The locale forms read the original trimmed text, not the copy whose space was turned into T.
    const QLocale locale;
    if (!dt.isValid())
        dt = locale.toDateTime(text.trimmed(), QLocale::ShortFormat);
    if (!dt.isValid()) {
        const QDate d = locale.toDate(text.trimmed(), QLocale::ShortFormat);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        return false;
    *msecs = fromDateTime(dt);
    return true;
}

} // namespace TableCell

namespace {
// Only the last two digits of v are written: v / 10 % 10 drops any hundreds.
inline void twoDigits(char* p, int v) {
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
}
} // namespace

// Fixed positions: four digits of year, then month, day, hour, minute and second in two digits
// each, and three digits of milliseconds. The separators are checked first and every other
// character must be a digit, so no field can be negative.
bool TableFormat::parseIsoChars(const char* s, int n, qint64* out) {
    if (n != 23 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != '.')
        return false;
    int v[7] = {};
    const int at[7] = {0, 5, 8, 11, 14, 17, 20};
    const int len[7] = {4, 2, 2, 2, 2, 2, 3};
    for (int k = 0; k < 7; ++k) {
        for (int i = at[k]; i < at[k] + len[k]; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            v[k] = v[k] * 10 + (s[i] - '0');
        }
    }
    const QDate date(v[0], v[1], v[2]);
    if (!date.isValid() || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return false;
    *out = (date.toJulianDay() - kEpochJulianDay) * kMsPerDay +
           ((v[3] * 60 + v[4]) * 60 + v[5]) * 1000 + v[6];
    return true;
}

// The same floored split into day and time as toDateTime.
int TableFormat::isoChars(qint64 msecs, char* buf) {
    qint64 day = msecs / kMsPerDay;
    qint64 rest = msecs % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --day;
    }
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(day + kEpochJulianDay).getDate(&y, &m, &d);
    const int ms = int(rest);
    // Years outside 0 to 9999 do not fit four digits and go through snprintf, whose result is
    // returned as the length.
    if (y < 0 || y > 9999) // more than four digits: the general form
        return std::snprintf(buf, kIsoChars, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m, d,
                             ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    // The year is written as two pairs of digits, keeping the fast path free of snprintf.
    twoDigits(buf, y / 100);
    twoDigits(buf + 2, y % 100);
    buf[4] = '-';
    twoDigits(buf + 5, m);
    buf[7] = '-';
    twoDigits(buf + 8, d);
    buf[10] = 'T';
    twoDigits(buf + 11, ms / 3600000);
    buf[13] = ':';
    twoDigits(buf + 14, ms / 60000 % 60);
    buf[16] = ':';
    twoDigits(buf + 17, ms / 1000 % 60);
    buf[19] = '.';
    // Milliseconds take three characters: the hundreds, then the last two digits.
    buf[20] = char('0' + ms / 100 % 10);
    twoDigits(buf + 21, ms % 100);
    return 23;
}

namespace {

using TableFormat::Conv;

// Trimmed and case-insensitive: " Yes " is true and "N" is false. Anything else is left to the
// caller as not a boolean.
bool parseBool(const QString& text, bool* value) {
    const QString s = text.trimmed().toLower();
    if (s == u"true" || s == u"t" || s == u"yes" || s == u"y" || s == u"1") {
        *value = true;
        return true;
    }
    if (s == u"false" || s == u"f" || s == u"no" || s == u"n" || s == u"0") {
        *value = false;
        return true;
    }
    return false;
}

// Midnight shows only the date, and milliseconds appear only when they are not zero.
QString dateTimeText(qint64 ms) {
    const QDateTime dt = TableCell::toDateTime(ms);
    const QTime t = dt.time();
    if (t == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(t.msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool isIntegral(int typeId) {
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

// A value as its field keeps it in memory (see TableCell).
QVariant TableFormat::toCell(const FieldDef& def, const QVariant& v, Conv* conv) {
    *conv = Conv::Ok;
    // An invalid or null input is a null cell, and it counts as a successful conversion.
    if (!v.isValid() || v.isNull())
        return {};
    const int tid = v.typeId();
    if (TableCell::isText(def.type)) {
        if (tid == QMetaType::QString) { // the common case: kept as it is, unless too long
            const QString& text = textOf(v);
            // An empty text is stored as null, so empty and null cannot be told apart afterwards.
            if (text.isEmpty())
                return {};
            if (def.type != FieldType::String || def.size <= 0 || text.size() <= def.size)
                return v;
        }
        QString s;
        // Booleans become True or False, the same words displayText uses, and dates and times take
        // dateTimeText's form.
        if (tid == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (tid == QMetaType::QDateTime)
            s = dateTimeText(TableCell::fromDateTime(v.toDateTime()));
        else
            s = v.toString();
        // The cut counts UTF-16 units. Example: with a size of 5, "abcdefg" is stored as "abcde".
        if (def.type == FieldType::String && def.size > 0 && s.size() > def.size)
            s.truncate(def.size);
        if (s.isEmpty())
            return {};
        return QVariant(s);
    }
    // A date and time is kept as a qlonglong count of milliseconds; a blank string is null, and
    // any other type is a bad value.
    if (def.type == FieldType::DateTime) {
        qint64 ms = 0;
        if (tid == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // An invalid QDateTime is stored as null.
            return dt.isValid() ? QVariant(qlonglong(TableCell::fromDateTime(dt))) : QVariant();
        }
        if (tid == QMetaType::QDate) {
            const QDate d = v.toDate();
            return d.isValid() ? QVariant(qlonglong(msecsOf(d, QTime(0, 0)))) : QVariant();
        }
        if (tid == QMetaType::QString) {
            const QString s = v.toString();
            if (s.trimmed().isEmpty())
                return {};
            if (TableCell::parseDateTime(s, &ms))
                return QVariant(qlonglong(ms));
        }
        *conv = Conv::Bad;
        return {};
    }
    // Booleans are kept as 1 or 0, and any number other than zero is true, so 0.5 gives 1.
    if (def.type == FieldType::Boolean) {
        if (tid == QMetaType::Bool)
            return QVariant(qlonglong(v.toBool() ? 1 : 0));
        if (isIntegral(tid) || tid == QMetaType::Double || tid == QMetaType::Float)
            return QVariant(qlonglong(v.toDouble() != 0 ? 1 : 0));
        if (tid == QMetaType::QString) {
            const QString s = v.toString();
            bool b = false;
            if (s.trimmed().isEmpty())
                return {};
            if (parseBool(s, &b))
                return QVariant(qlonglong(b ? 1 : 0));
        }
        *conv = Conv::Bad;
        return {};
    }
    // Integer types.
    qint64 n = 0;
    if (isIntegral(tid)) {
        n = v.toLongLong();
    } else if (tid == QMetaType::Bool) {
        n = v.toBool() ? 1 : 0;
    } else if (tid == QMetaType::Double || tid == QMetaType::Float) {
        const double d = v.toDouble();
        // 9.2e18 stays below the qint64 limit of about 9.22e18, so the rounding below cannot
        // overflow.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) {
            *conv = Conv::Range;
            return {};
        }
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        n = std::llround(d);
    } else if (tid == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        bool ok = false;
        // The whole trimmed text must be an integer, so "12.0" is a bad value.
        n = s.toLongLong(&ok);
        if (!ok) {
            *conv = Conv::Bad;
            return {};
        }
    } else {
        *conv = Conv::Bad;
        return {};
    }
    // SmallInt takes 16 bits, LargeInt any value but the sentinel that marks a null integer cell,
    // and the other integer types 32 bits. Example: 40000 for a SmallInt is out of range.
    const bool inRange = def.type == FieldType::SmallInt   ? (n >= -32768 && n <= 32767)
                         : def.type == FieldType::LargeInt ? n != TableStore::kNull // null
                                                           : (n >= INT_MIN && n <= INT_MAX);
    if (!inRange) {
        *conv = Conv::Range;
        return {};
    }
    return QVariant(qlonglong(n));
}

namespace {

using TableFormat::toCell;

// A cell as the program sees it through TField::Value.
QVariant fromCell(const FieldDef& def, const QVariant& cell) {
    if (!cell.isValid())
        return {};
    // LargeInt cells come back as qlonglong, the other integer types as int, booleans as bool and
    // dates as QDateTime.
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::LargeInt:
        return cell;
    case FieldType::Boolean:
        return QVariant(intOf(cell) != 0);
    case FieldType::DateTime:
        return QVariant(TableCell::toDateTime(intOf(cell)));
    default:
        return QVariant(int(intOf(cell)));
    }
}

// The text a control or grid shows: booleans as True or False, dates through dateTimeText, numbers
// in plain digits.
QString displayText(const FieldDef& def, const QVariant& cell) {
    if (!cell.isValid())
        return {};
    if (TableCell::isText(def.type))
        return textOf(cell);
    if (def.type == FieldType::Boolean)
        return intOf(cell) ? QStringLiteral("True") : QStringLiteral("False");
    if (def.type == FieldType::DateTime)
        return dateTimeText(intOf(cell));
    return QString::number(intOf(cell));
}

// Nulls first, text by UTF-16 code units (case-sensitive, locale-independent).
inline int compareCells(const QVariant& a, const QVariant& b) {
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Both cells belong to one field, so the type of a alone decides how they compare.
    if (a.typeId() == QMetaType::QString)
        return QString::compare(textOf(a), textOf(b), Qt::CaseSensitive);
    const qint64 x = intOf(a), y = intOf(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Two nulls are the same cell, and a null is never the same as a value.
inline bool sameCell(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || compareCells(a, b) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TableStore

void TableStore::reset(const QList<FieldDef>& defs) {
    // All data goes; each column is typed once here, as text or as integers, and keeps that type
    // until the next reset.
    m_cols.clear();
    m_cols.resize(size_t(defs.size()));
    for (int f = 0; f < defs.size(); ++f)
        m_cols[size_t(f)].text = TableCell::isText(defs.at(f).type);
    m_slots = 0;
}

// A text slot is null when its length is the kNullLength sentinel, an integer slot when it holds
// kNull.
bool TableStore::isNull(int slot, int field) const {
    const Column& c = m_cols[size_t(field)];
    return c.text ? c.refs[size_t(slot)].length == kNullLength : c.ints[size_t(slot)] == kNull;
}

// The view points into the column's byte buffer and is valid only until that buffer next grows or
// is packed.
QByteArrayView TableStore::text(int slot, int field) const {
    const Column& c = m_cols[size_t(field)];
    const TextRef r = c.refs[size_t(slot)];
    if (r.length == kNullLength)
        return {};
    return QByteArrayView(c.bytes.data() + r.offset, qsizetype(r.length));
}

// Text is decoded from UTF-8 into a new QString on every call.
QVariant TableStore::cell(int slot, int field) const {
    if (isNull(slot, field))
        return {};
    if (m_cols[size_t(field)].text) {
        const QByteArrayView t = text(slot, field);
        return QVariant(QString::fromUtf8(t.data(), t.size()));
    }
    return QVariant(qlonglong(integer(slot, field)));
}

// The old bytes stay in the buffer; they are counted as garbage until packText copies the live
// texts out.
void TableStore::dropText(Column& c, int slot) {
    TextRef& r = c.refs[size_t(slot)];
    if (r.length != kNullLength)
        c.garbage += r.length;
    r = TextRef();
}

namespace {
// Appends n bytes in one copy (the vector's own insert copies them one by one).
void appendBytes(std::vector<char, BigAlloc<char>>& v, const char* p, size_t n) {
    const size_t at = v.size();
    v.resize(at + n); // left uninitialised by BigAlloc
    std::memcpy(v.data() + at, p, n);
}
} // namespace

// The live texts are copied in slot order into a buffer reserved to their exact total, and each
// offset is rewritten to point into it.
void TableStore::packText(Column& c) {
    std::vector<char, BigAlloc<char>> bytes;
    bytes.reserve(c.bytes.size() - c.garbage);
    for (TextRef& r : c.refs) {
        if (r.length == kNullLength)
            continue;
        const size_t at = bytes.size();
        appendBytes(bytes, c.bytes.data() + r.offset, r.length);
        r.offset = quint32(at);
    }
    c.bytes.swap(bytes);
    c.garbage = 0;
}

void TableStore::setText(int slot, int field, QByteArrayView utf8) {
    Column& c = m_cols[size_t(field)];
    // The slot's old text is dropped first, so an empty text leaves the slot as dropText left it.
    dropText(c, slot);
    if (utf8.isEmpty())
        return;
    // Packing waits for more than 1 MiB of garbage that is also over half the buffer. Example: a 3
    // MiB buffer with 2 MiB of garbage is packed down to 1 MiB before the append.
    if (c.garbage > (1u << 20) && c.garbage * 2 > c.bytes.size())
        packText(c);
    // Offsets and lengths are quint32 and kNullLength marks null, so the buffer must stay below
    // that size.
    if (c.bytes.size() + size_t(utf8.size()) >= kNullLength)
        throw DataSetError(QStringLiteral("Too much text in one field of a table"));
    TextRef r;
    r.offset = quint32(c.bytes.size());
    r.length = quint32(utf8.size());
    appendBytes(c.bytes, utf8.data(), size_t(utf8.size()));
    c.refs[size_t(slot)] = r;
}

void TableStore::setInteger(int slot, int field, qint64 value) {
    m_cols[size_t(field)].ints[size_t(slot)] = value;
}

// The text as UTF-8 in a buffer reused from call to call (valid until the next call).
QByteArrayView TableStore::utf8(const QString& text) {
    // Three bytes per UTF-16 unit is the most UTF-8 can need, since a surrogate pair of two units
    // takes four bytes. The buffer is per thread, so threads never share it.
    static thread_local std::vector<char> buffer;
    const qsizetype n = text.size();
    if (buffer.size() < size_t(n) * 3)
        buffer.resize(size_t(n) * 3);
    char* out = buffer.data();
    // Most texts are plain ASCII: copied straight, the encoder only for the rest.
    const ushort* in = text.utf16();
    qsizetype i = 0;
    // The ASCII prefix is copied byte for byte, and the encoder continues from the first other
    // character.
    while (i < n && in[i] < 0x80) {
        out[i] = char(in[i]);
        ++i;
    }
    if (i == n)
        return QByteArrayView(out, n);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char* end = encoder.appendToBuffer(out + i, QStringView(text).mid(i));
    return QByteArrayView(out, end - out);
}

// A null text cell becomes an empty view, which setText stores as null.
void TableStore::setCell(int slot, int field, const QVariant& cell) {
    if (m_cols[size_t(field)].text) {
        if (!cell.isValid())
            setText(slot, field, {});
        else
            setText(slot, field, utf8(textOf(cell)));
    } else {
        setInteger(slot, field, cell.isValid() ? intOf(cell) : kNull);
    }
}

int TableStore::compare(int a, int b, int field) const {
    const Column& c = m_cols[size_t(field)];
    // Integer cells compare as signed numbers, so the sentinel sorts nulls first.
    if (!c.text) { // the null sentinel is the smallest value
        const qint64 x = c.ints[size_t(a)], y = c.ints[size_t(b)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const TextRef ra = c.refs[size_t(a)], rb = c.refs[size_t(b)];
    const bool an = ra.length == kNullLength, bn = rb.length == kNullLength;
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Texts compare byte by byte as UTF-8, and a prefix comes first: "ab" sorts before "abc".
    const quint32 n = std::min(ra.length, rb.length);
    const int r = n ? std::memcmp(c.bytes.data() + ra.offset, c.bytes.data() + rb.offset, n) : 0;
    if (r)
        return r;
    return ra.length < rb.length ? -1 : (ra.length > rb.length ? 1 : 0);
}

// The new slot is null in every column; its number is the old slot count.
int TableStore::appendSlot() {
    for (Column& c : m_cols) {
        if (c.text)
            c.refs.emplace_back();
        else
            c.ints.push_back(kNull);
    }
    return m_slots++;
}

// The slot keeps its place but every cell becomes null, its text counting as garbage.
void TableStore::clearSlot(int slot) {
    for (Column& c : m_cols) {
        if (c.text)
            dropText(c, slot);
        else
            c.ints[size_t(slot)] = kNull;
    }
}

void TableStore::reserve(int count) {
    // What the buffers grow to: the text in proportion to what the slots so far hold.
    const size_t want = size_t(std::max(count, 0));
    auto textWanted = [&](const Column& c) {
        // The text buffer grows in proportion to the bytes held so far, plus a quarter. Example:
        // 1000 slots holding 200000 bytes, reserved for 5000, give 200000 × 5000 / 1000 × 5 / 4 =
        // 1250000 bytes. Without slots, or with no growth, the capacity stays as it is.
        return m_slots > 0 && count > m_slots ? c.bytes.size() * want / size_t(m_slots) * 5 / 4
                                              : c.bytes.capacity();
    };
    size_t bytes = 0;
    // Only buffers that are going to grow count toward the region, each with the room of its new
    // size.
    auto add = [&](size_t capacity, size_t wanted, size_t size) {
        if (wanted > capacity)
            bytes += BigAllocDetail::Region::room(wanted * size);
    };
    for (const Column& c : m_cols) {
        if (!c.text) {
            add(c.ints.capacity(), want, sizeof(qint64));
            continue;
        }
        add(c.refs.capacity(), want, sizeof(TextRef));
        add(c.bytes.capacity(), textWanted(c), 1);
    }
    // Every byte reserved here is filled by the load that follows: the buffers come from one
    // region of the memory, made in a few steps.
    const BigAllocDetail::Region region(bytes);
    // The region lives until this function returns, so these reserves are cut from its one
    // stretch.
    for (Column& c : m_cols) {
        if (!c.text) {
            c.ints.reserve(want);
            continue;
        }
        const size_t text = textWanted(c);
        c.refs.reserve(want);
        c.bytes.reserve(text);
    }
}

// The unused tail of each buffer is given back to the system but stays reserved, so later appends
// write into pages that read as zeros.
void TableStore::releaseSlack() {
    for (Column& c : m_cols) {
        if (!c.text) {
            BigAllocDetail::releaseUnused(c.ints.data() + c.ints.size(),
                                          (c.ints.capacity() - c.ints.size()) * sizeof(qint64));
            continue;
        }
        BigAllocDetail::releaseUnused(c.refs.data() + c.refs.size(),
                                      (c.refs.capacity() - c.refs.size()) * sizeof(TextRef));
        BigAllocDetail::releaseUnused(c.bytes.data() + c.bytes.size(),
                                      c.bytes.capacity() - c.bytes.size());
    }
}

void TableStore::compact(const std::vector<int>& remap, int newCount) {
    for (Column& c : m_cols) {
        if (c.text) {
            // remap gives each old slot its new number, or -1 for a dead slot, whose reference is
            // not copied.
            std::vector<TextRef, BigAlloc<TextRef>> refs(static_cast<size_t>(newCount));
            for (size_t s = 0; s < remap.size(); ++s)
                if (remap[s] >= 0)
                    refs[size_t(remap[s])] = c.refs[s];
            c.refs.swap(refs);
            c.garbage = c.bytes.size(); // recount below
            for (const TextRef& r : c.refs)
                if (r.length != kNullLength)
                    c.garbage -= r.length;
            // Packing after renumbering frees the bytes of the dropped texts and lays out the rest
            // in the new slot order.
            packText(c);
        } else {
            // New integer slots start null, and only the live ones are copied in.
            std::vector<qint64, BigAlloc<qint64>> ints(static_cast<size_t>(newCount), kNull);
            for (size_t s = 0; s < remap.size(); ++s)
                if (remap[s] >= 0)
                    ints[size_t(remap[s])] = c.ints[s];
            c.ints.swap(ints);
        }
    }
    m_slots = newCount;
}

// ---------------------------------------------------------------------------------------------
// TField

QString TField::FieldName() const {
    return m_ds->m_defs.at(m_index).name;
}
FieldType TField::DataType() const {
    return m_ds->m_defs.at(m_index).type;
}
int TField::Size() const {
    return m_ds->m_defs.at(m_index).size;
}

// The current cell goes through fromCell: in Edit or Insert it comes from the edit buffer, in
// Browse from the stored row.
QVariant TField::Value() const {
    return fromCell(m_ds->m_defs.at(m_index), m_ds->cell(m_index));
}
void TField::setValue(const QVariant& value) {
    m_ds->assign(m_index, value);
}

QString TField::AsString() const {
    if (m_ds->m_state == DataSetState::Browse && m_ds->m_store.isText(m_index)) {
        // A stored text straight from its row: a walk over many records reads it often.
        const int slot = m_ds->currentSlot();
        const QByteArrayView t = slot >= 0 ? m_ds->m_store.text(slot, m_index) : QByteArrayView();
        return t.isEmpty() ? QString() : QString::fromUtf8(t.data(), t.size());
    }
    // In any other state, or for a field that is not text, the display text of the current cell,
    // the edit buffer included.
    return displayText(m_ds->m_defs.at(m_index), m_ds->cell(m_index));
}
void TField::setAsString(const QString& value) {
    m_ds->assign(m_index, QVariant(value));
}

// Null reads as 0. Text must hold an integer, so " 42 " gives 42 and "4.2" throws; booleans give 1
// or 0, and a date and time throws.
qint64 TField::AsLargeInt() const {
    const QVariant c = m_ds->cell(m_index);
    if (!c.isValid())
        return 0;
    const FieldType t = DataType();
    if (TableCell::isText(t)) {
        bool ok = false;
        const qint64 n = textOf(c).trimmed().toLongLong(&ok);
        if (!ok)
            throw DataSetError(QStringLiteral("'%1' is not an integer value (field %2 of %3)")
                                   .arg(textOf(c), FieldName(), m_ds->tableName()));
        return n;
    }
    if (t == FieldType::DateTime)
        throw DataSetError(QStringLiteral("Field %1 of %2 is a date and time, not an integer")
                               .arg(FieldName(), m_ds->tableName()));
    return intOf(c);
}
void TField::setAsLargeInt(qint64 value) {
    m_ds->assign(m_index, QVariant(qlonglong(value)));
}

int TField::AsInteger() const {
    const qint64 n = AsLargeInt();
    // A value beyond 32 bits throws rather than being cut.
    if (n < INT_MIN || n > INT_MAX)
        throw DataSetError(QStringLiteral("Value %1 of field %2 of %3 is out of the integer range")
                               .arg(n)
                               .arg(FieldName(), m_ds->tableName()));
    return int(n);
}
void TField::setAsInteger(int value) {
    m_ds->assign(m_index, QVariant(value));
}

// Null reads as false. Text must parse as a boolean, a date and time throws, and any other nonzero
// number is true.
bool TField::AsBoolean() const {
    const QVariant c = m_ds->cell(m_index);
    if (!c.isValid())
        return false;
    const FieldType t = DataType();
    if (TableCell::isText(t)) {
        bool b = false;
        if (!parseBool(textOf(c), &b))
            throw DataSetError(QStringLiteral("'%1' is not a boolean value (field %2 of %3)")
                                   .arg(textOf(c), FieldName(), m_ds->tableName()));
        return b;
    }
    if (t == FieldType::DateTime)
        throw DataSetError(QStringLiteral("Field %1 of %2 is a date and time, not a boolean")
                               .arg(FieldName(), m_ds->tableName()));
    return intOf(c) != 0;
}
void TField::setAsBoolean(bool value) {
    m_ds->assign(m_index, QVariant(value));
}

// Null gives an invalid QDateTime. A text field is parsed the way toCell parses one, and integer
// and boolean fields throw.
QDateTime TField::AsDateTime() const {
    const QVariant c = m_ds->cell(m_index);
    if (!c.isValid())
        return {};
    const FieldType t = DataType();
    if (t == FieldType::DateTime)
        return TableCell::toDateTime(intOf(c));
    qint64 ms = 0;
    if (TableCell::isText(t) && TableCell::parseDateTime(textOf(c), &ms))
        return TableCell::toDateTime(ms);
    throw DataSetError(QStringLiteral("'%1' is not a date and time (field %2 of %3)")
                           .arg(AsString(), FieldName(), m_ds->tableName()));
}
void TField::setAsDateTime(const QDateTime& value) {
    m_ds->assign(m_index, QVariant(value));
}

// In Browse the stored row is read directly; with no current record the field reads as null.
bool TField::IsNull() const {
    if (m_ds->m_state == DataSetState::Browse) {
        const int slot = m_ds->currentSlot();
        return slot < 0 || m_ds->m_store.isNull(slot, m_index);
    }
    return !m_ds->cell(m_index).isValid();
}
void TField::Clear() {
    m_ds->assign(m_index, QVariant());
}

// ---------------------------------------------------------------------------------------------
// TClientDataSet: layout and fields

TClientDataSet::TClientDataSet(QObject* parent) : QObject(parent) {
    registerTable(this, true);
}

// The table is closed with its signals blocked, so bound controls are not told; a failed save
// during Close is logged, since a destructor must not throw.
TClientDataSet::~TClientDataSet() {
    registerTable(this, false);
    if (!Active())
        return;
    const QSignalBlocker blocker(this);
    try {
        Close();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

QString TClientDataSet::tableName() const {
    if (!objectName().isEmpty())
        return objectName();
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).fileName();
    return QStringLiteral("the table");
}

void TClientDataSet::setFieldDefs(const QList<FieldDef>& defs) {
    if (Active())
        throw DataSetError(
            QStringLiteral("Cannot change the fields of %1 while it is open").arg(tableName()));
    TableFormat::checkDefs(defs, tableName());
    // An equal layout keeps the existing TField objects, so pointers to them held elsewhere stay
    // valid; only the name lookup is written again.
    const bool same = sameFieldDefs(m_defs, defs);
    m_defs = defs;
    if (!same)
        rebuildFields();
    else
        for (int i = 0; i < m_defs.size(); ++i)
            m_fieldByName.insert(m_defs.at(i).name.toLower(), i);
}

// One TField per definition, looked up by its lower-cased name. m_nf follows the definitions.
void TClientDataSet::rebuildFields() {
    m_fields.clear();
    m_fieldByName.clear();
    for (int i = 0; i < m_defs.size(); ++i) {
        m_fields.emplace_back(new TField(this, i));
        m_fieldByName.insert(m_defs.at(i).name.toLower(), i);
    }
    m_nf = int(m_defs.size());
}

// Names are trimmed and matched without case; an unknown name gives -1.
int TClientDataSet::fieldIndex(const QString& name) const {
    return m_fieldByName.value(name.trimmed().toLower(), -1);
}

TField* TClientDataSet::Fields(int i) const {
    if (i < 0 || i >= int(m_fields.size()))
        throw DataSetError(
            QStringLiteral("Field index %1 out of range for %2").arg(i).arg(tableName()));
    return m_fields[size_t(i)].get();
}

TField* TClientDataSet::FindField(const QString& name) const {
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : m_fields[size_t(i)].get();
}

TField* TClientDataSet::FieldByName(const QString& name) const {
    TField* f = FindField(name);
    if (!f)
        throw DataSetError(QStringLiteral("Field '%1' not found in %2").arg(name, tableName()));
    return f;
}

void TClientDataSet::setFileName(const QString& fileName) {
    // Pointing an open table at another file drops what it knew about its own file.
    if (Active() && !isOwnPath(fileName)) {
        m_synced = false; // the new file gets the whole table at the next save
        m_file.reset();
        m_ownDigest.reset();
    }
    m_fileName = fileName;
}

bool TClientDataSet::isOwnPath(const QString& path) const {
    if (m_fileName.isEmpty() || path.isEmpty())
        return false;
    // Both paths are made absolute before comparing, so "a" and "./a" in the same working
    // directory match.
    return QFileInfo(path).absoluteFilePath() == QFileInfo(m_fileName).absoluteFilePath();
}

// Example: "Name; Id" gives the positions of Name and Id. Empty parts are skipped, and an unknown
// name throws.
QList<int> TClientDataSet::resolveIndex(const QString& names, const QList<FieldDef>& defs) const {
    QList<int> fields;
    const QStringList parts = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        int found = -1;
        for (int i = 0; i < defs.size(); ++i)
            if (defs.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            throw DataSetError(QStringLiteral("Unknown field %1 in index \"%2\" of %3")
                                   .arg(name, names, tableName()));
        fields.append(found);
    }
    return fields;
}

// Checks the index and (when on) the filter against a layout before the table takes it.
void TClientDataSet::prepareView(const QList<FieldDef>& defs, QList<int>* indexFields) const {
    *indexFields = resolveIndex(m_indexNames, defs);
    // An active filter that does not fit the layout throws, and the open stops before the table
    // takes the layout.
    if (m_filter) {
        if (m_filtered) {
            m_filter->bind(defs);
        } else {
            try {
                m_filter->bind(defs);
            } catch (const DataSetError&) {
                // Reported when the filter is switched on.
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Storage and view

int TClientDataSet::addSlot() {
    // Row ids start at 1 and only grow; 0 marks a dead slot. A new slot is Clean until Post marks
    // it Inserted.
    const int slot = m_store.appendSlot();
    m_rowIds.push_back(++m_lastRowId);
    m_status.push_back(Clean);
    return slot;
}

void TClientDataSet::compactStorage() {
    // A dirty view holds m_keepSlot, an old slot number that the remap below would not update, so
    // the view is settled first.
    ensureView();
    const int slotCount = int(m_rowIds.size());
    std::vector<int> remap(size_t(slotCount), -1);
    std::vector<qint64> ids;
    std::vector<quint8> status;
    ids.reserve(size_t(slotCount - m_deadSlots));
    status.reserve(size_t(slotCount - m_deadSlots));
    for (int s = 0; s < slotCount; ++s) {
        // Dead slots, whose row id is 0, get no new number.
        if (!m_rowIds[size_t(s)])
            continue;
        remap[size_t(s)] = int(ids.size());
        ids.push_back(m_rowIds[size_t(s)]);
        status.push_back(m_status[size_t(s)]);
    }
    m_store.compact(remap, int(ids.size()));
    m_rowIds.swap(ids);
    m_status.swap(status);
    m_deadSlots = 0;
    // The remap keeps live slots in their relative order, so the view stays sorted.
    for (int& s : m_view)
        s = remap[size_t(s)];
    for (IndexOrder& o : m_orders) // renumbering keeps the order: ties go by slot number
        for (int& s : o.rows)
            s = remap[size_t(s)];
    if (m_editSlot >= 0)
        m_editSlot = remap[size_t(m_editSlot)];
}

// Each vector is swapped with an empty one so its memory is freed, not just emptied.
void TClientDataSet::clearData() {
    m_store.reset(m_defs);
    std::vector<qint64>().swap(m_rowIds);
    std::vector<quint8>().swap(m_status);
    m_deletedIds.clear();
    m_deadSlots = 0;
    m_lastRowId = 0;
    std::vector<int>().swap(m_view);
    m_orders.clear();
    m_viewDirty = false;
    m_pos = -1;
    m_bof = m_eof = true;
    m_buf.clear();
    m_editSlot = -1;
    m_modified = false;
    m_pendingSave = false;
}

// Only the first call before the next ensureView remembers the current slot, so several changes
// return to the row that was current before all of them. A request to go to the first row holds
// until ensureView runs.
void TClientDataSet::markViewDirty(bool goFirst) const {
    if (!m_viewDirty)
        m_keepSlot = (m_pos >= 0 && m_pos < int(m_view.size())) ? m_view[size_t(m_pos)] : -1;
    m_viewDirty = true;
    m_viewGoFirst = m_viewGoFirst || goFirst;
}

// A row is visible when filtering is off, there is no filter, or the filter accepts its slot.
bool TClientDataSet::rowVisible(int slot) const {
    return !m_filtered || !m_filter || m_filter->matches(m_store, slot);
}

// Example: with an index on Name, two rows with equal names sort by slot number, which puts the
// older row first.
bool TClientDataSet::slotLess(int a, int b, const QList<int>& fields) const {
    for (int f : fields) {
        const int c = m_store.compare(a, b, f);
        if (c)
            return c < 0;
    }
    return a < b; // ties keep insertion order
}

namespace {
constexpr size_t kKeptOrders = 4; // the orders of this many indexes are kept
} // namespace

// The live slots in the order of the current index: the kept one, or sorted once and kept.
TClientDataSet::IndexOrder& TClientDataSet::indexOrder() const {
    // The order for the current index fields is found among the kept ones, or built from the live
    // slots and sorted. The one in use moves to the front; with four kept, the one at the back is
    // dropped.
    auto it = std::find_if(m_orders.begin(), m_orders.end(),
                           [this](const IndexOrder& o) { return o.fields == m_indexFields; });
    if (it == m_orders.end()) {
        IndexOrder order{m_indexFields, {}};
        const int slotCount = int(m_rowIds.size());
        order.rows.reserve(size_t(slotCount - m_deadSlots));
        for (int s = 0; s < slotCount; ++s)
            if (m_rowIds[size_t(s)])
                order.rows.push_back(s);
        m_store.sortSlots(order.rows, m_indexFields);
        if (m_orders.size() >= kKeptOrders)
            m_orders.pop_back();
        m_orders.insert(m_orders.begin(), std::move(order));
    } else if (it != m_orders.begin()) {
        std::rotate(m_orders.begin(), it, it + 1);
    }
    return m_orders.front();
}

// The kept orders a change of changedFields (all fields when empty) moves a row in; the one
// lent to the view is kept by the view itself.
std::vector<TClientDataSet::IndexOrder*>
TClientDataSet::ordersOn(const QList<int>& changedFields) const {
    // The order lent to the view is left out: Post and Delete update m_view, which holds its rows,
    // directly.
    std::vector<IndexOrder*> out;
    for (IndexOrder& o : m_orders)
        if (!o.lent && (changedFields.isEmpty() ||
                        std::any_of(o.fields.begin(), o.fields.end(),
                                    [&](int f) { return changedFields.contains(f); })))
            out.push_back(&o);
    return out;
}

// Before a slot's fields change or it goes: takes it out of the kept orders.
void TClientDataSet::unorderSlot(int slot, const QList<int>& changedFields) {
    // The binary search needs the slot's old values still in place, so this must run before they
    // change. A linear search covers the case where it does not land on the slot.
    for (IndexOrder* o : ordersOn(changedFields)) {
        auto it = std::lower_bound(o->rows.begin(), o->rows.end(), slot,
                                   [&](int a, int b) { return slotLess(a, b, o->fields); });
        if (it == o->rows.end() || *it != slot)
            it = std::find(o->rows.begin(), o->rows.end(), slot);
        if (it != o->rows.end())
            o->rows.erase(it);
    }
}

// After a slot's fields changed or it came: puts it back in the kept orders.
void TClientDataSet::orderSlot(int slot, const QList<int>& changedFields) {
    // Because slotLess breaks ties by slot number, each slot has exactly one place in the order.
    for (IndexOrder* o : ordersOn(changedFields))
        o->rows.insert(std::upper_bound(o->rows.begin(), o->rows.end(), slot,
                                        [&](int a, int b) { return slotLess(a, b, o->fields); }),
                       slot);
}

// The visible rows: one pass over the rows for the filter (in storage order, which is the
// order of their memory), then one pass over the index's kept order.
void TClientDataSet::ensureView() const {
    if (!m_viewDirty)
        return;
    m_viewDirty = false;
    for (IndexOrder& o : m_orders) {
        // Any order lent to the view is taken back before the view is rebuilt.
        if (o.lent) { // the view holds the order's rows, kept in order: take them back
            o.rows.swap(m_view);
            o.lent = false;
        }
    }
    m_view.clear();
    const int slotCount = int(m_rowIds.size());
    const bool filtering = m_filtered && m_filter && !m_filter->isEmpty();
    std::vector<quint64> passes; // one bit per slot: small enough to stay in the cache
    auto passed = [&passes](int s) { return (passes[size_t(s) >> 6] >> (s & 63)) & 1u; };
    if (filtering) {
        // One bit per slot. Example: 130 slots need three 64-bit words.
        passes.assign((size_t(slotCount) + 63) / 64, 0);
        for (int s = 0; s < slotCount; ++s)
            if (m_rowIds[size_t(s)] && m_filter->matches(m_store, s))
                passes[size_t(s) >> 6] |= quint64(1) << (s & 63);
    }
    // Without an index, the view is the live (or passing) slots in slot order.
    if (m_indexFields.isEmpty()) {
        m_view.reserve(size_t(slotCount - m_deadSlots));
        for (int s = 0; s < slotCount; ++s)
            if (filtering ? passed(s) : m_rowIds[size_t(s)] != 0)
                m_view.push_back(s);
    } else if (!filtering) {
        // Without a filter, the kept order itself is lent to the view by a swap, with no copy.
        IndexOrder& order = indexOrder();
        m_view.swap(order.rows);
        order.lent = true;
    } else {
        const std::vector<int>& order = indexOrder().rows;
        m_view.reserve(order.size());
        for (int s : order)
            if (passed(s))
                m_view.push_back(s);
    }
    int pos = -1;
    if (!m_viewGoFirst && m_keepSlot >= 0) {
        // The view is sorted by the index, ties (and no index) by slot: a binary search.
        const auto it =
            std::lower_bound(m_view.begin(), m_view.end(), m_keepSlot,
                             [this](int a, int b) { return slotLess(a, b, m_indexFields); });
        if (it != m_view.end() && *it == m_keepSlot)
            pos = int(it - m_view.begin());
    }
    // The remembered row is found and becomes current, with neither Bof nor Eof set. Otherwise the
    // first row becomes current with Bof set, and an empty view also sets Eof.
    if (pos >= 0) {
        m_pos = pos;
        m_bof = m_eof = false;
    } else {
        m_pos = m_view.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_view.empty();
    }
    m_viewGoFirst = false;
    m_keepSlot = -1;
}

// Takes slot out of the view at oldPos (-1: a new row) and puts it where it now belongs;
// returns its position, or -1 when the filter hides it.
void TClientDataSet::placeInView(int slot, int oldPos) {
    // A row that still belongs where it stands (an edit that leaves its index fields in order)
    // stays there: taking it out and putting it back would move the whole rest of the view.
    if (oldPos >= 0 && rowVisible(slot)) {
        const auto at = m_view.begin() + oldPos;
        const bool afterPrevious = oldPos == 0 || !slotLess(slot, *(at - 1), m_indexFields);
        const bool beforeNext = at + 1 == m_view.end() || slotLess(slot, *(at + 1), m_indexFields);
        // Example: with an index on Name over Ann, Bob, Cid, renaming Bob to Bea keeps it in
        // place. Renaming it to Dan sends it past Cid. Without an index a row never moves.
        if (m_indexFields.isEmpty() || (afterPrevious && beforeNext)) {
            m_pos = oldPos;
            return;
        }
    }
    if (oldPos >= 0)
        m_view.erase(m_view.begin() + oldPos);
    // A row the filter hides leaves m_pos at -1, and Post picks a nearby row.
    if (!rowVisible(slot)) {
        m_pos = -1;
        return;
    }
    size_t pos;
    if (m_indexFields.isEmpty())
        pos = oldPos >= 0 ? size_t(oldPos) : m_view.size(); // new slotCount come last
    else
        pos = size_t(
            std::upper_bound(m_view.begin(), m_view.end(), slot,
                             [this](int a, int b) { return slotLess(a, b, m_indexFields); }) -
            m_view.begin());
    // Inserting at the upper bound keeps the view sorted by slotLess, which the binary searches
    // rely on.
    m_view.insert(m_view.begin() + qsizetype(pos), slot);
    m_pos = int(pos);
}

// -1 when the view has no current row.
int TClientDataSet::currentSlot() const {
    ensureView();
    return m_pos >= 0 ? m_view[size_t(m_pos)] : -1;
}

QVariant TClientDataSet::cell(int field) const {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buf[size_t(field)];
    if (m_state == DataSetState::Inactive)
        return {};
    const int slot = currentSlot();
    return slot >= 0 ? m_store.cell(slot, field) : QVariant();
}

// A visible row's cell; the edit buffer for the record being edited or inserted.
QVariant TClientDataSet::viewCell(int row, int field) const {
    // In Insert the new record is the row after the last visible one; in Edit the current row
    // shows the edit buffer.
    if (field < 0 || field >= m_nf || !Active())
        return {};
    ensureView();
    if ((m_state == DataSetState::Edit && row == m_pos) ||
        (m_state == DataSetState::Insert && row == int(m_view.size())))
        return m_buf[size_t(field)];
    if (row >= 0 && row < int(m_view.size()))
        return m_store.cell(m_view[size_t(row)], field);
    return {};
}

QVariant TClientDataSet::ViewValue(int row, int field) const {
    const QVariant c = viewCell(row, field);
    return c.isValid() ? fromCell(m_defs.at(field), c) : QVariant();
}

QString TClientDataSet::ViewText(int row, int field) const {
    const QVariant c = viewCell(row, field);
    return c.isValid() ? displayText(m_defs.at(field), c) : QString();
}

// ---------------------------------------------------------------------------------------------
// State

void TClientDataSet::requireActive(const char* action) const {
    if (!Active())
        throw DataSetError(QStringLiteral("Cannot %1 %2: the table is not open")
                               .arg(QLatin1String(action), tableName()));
}

// The checks run in this order: open, editing, writable, then conversion. The converted cell goes
// into the edit buffer and is stored only when the record is posted.
void TClientDataSet::assign(int field, const QVariant& value) {
    const FieldDef& def = m_defs.at(field);
    if (!Active())
        throw DataSetError(QStringLiteral("Cannot assign field %1 of %2: the table is not open")
                               .arg(def.name, tableName()));
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataSetError(
            QStringLiteral("Cannot assign field %1 of %2: the table is not in edit or insert mode")
                .arg(def.name, tableName()));
    if (m_fields[size_t(field)]->ReadOnly)
        throw DataSetError(
            QStringLiteral("Field %1 of %2 is read-only").arg(def.name, tableName()));
    Conv conv;
    QVariant c = toCell(def, value, &conv);
    if (conv != Conv::Ok)
        throw DataSetError(QStringLiteral("'%1' is %2 for field %3 of %4")
                               .arg(value.toString(),
                                    conv == Conv::Range ? QStringLiteral("out of range")
                                                        : QStringLiteral("not a valid value"),
                                    def.name, tableName()));
    m_buf[size_t(field)] = std::move(c);
    if (m_inNewRecord)
        return; // defaults of a new record are not a change
    m_modified = true;
    // While controls are disabled, fieldChanged is neither emitted nor replayed later; only
    // recordDataChanged is caught up by EnableControls.
    if (!deferNotify())
        emit fieldChanged(field);
    notify(NotifyData);
}

void TClientDataSet::scrolled() {
    notify(NotifyCurrent);
    if (AfterScroll)
        AfterScroll(this);
}

// Bof and Eof are always updated, but the scroll signals fire only when the position really
// changes.
void TClientDataSet::moveTo(int pos, bool bof, bool eof) {
    const bool moved = pos != m_pos;
    m_pos = pos;
    m_bof = bof;
    m_eof = eof;
    if (moved)
        scrolled();
}

// Leaving the current record: a modified one is posted, an untouched one dropped.
void TClientDataSet::leaveRecord() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Bound controls write their pending values first, which can set m_modified and so decide
    // between Post and Cancel.
    emit updateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

// No signals are sent; the callers notify. After an insert the cursor returns to the remembered
// row, clamped. Example: remembered row 7 with three rows left gives row 2.
void TClientDataSet::discardEdit() {
    const bool wasInsert = m_state == DataSetState::Insert;
    m_buf.clear();
    m_editSlot = -1;
    m_modified = false;
    m_state = DataSetState::Browse;
    if (wasInsert) {
        ensureView();
        const int n = int(m_view.size());
        m_pos = n == 0 ? -1 : std::clamp(m_insertReturnPos, 0, n - 1);
    }
}

// Leaving the current record first can post it, and so throw, before anything new starts.
void TClientDataSet::Append() {
    requireActive("append to");
    leaveRecord();
    ensureView();
    m_insertReturnPos = m_pos;
    m_buf.assign(size_t(m_nf), QVariant());
    m_editSlot = -1;
    m_modified = false;
    m_state = DataSetState::Insert;
    // Assignments in OnNewRecord are defaults and leave the record unmodified, so leaving it
    // untouched cancels it. If the handler throws, the table goes back to Browse without signals
    // and the exception passes on.
    if (OnNewRecord) {
        m_inNewRecord = true;
        try {
            OnNewRecord(this);
        } catch (...) {
            m_inNewRecord = false;
            discardEdit();
            throw;
        }
        m_inNewRecord = false;
    }
    notify(NotifyState | NotifyCurrent | NotifyData);
    if (AfterScroll)
        AfterScroll(this);
}

// Insert and Append are the same here: where a new record stands is decided when it is posted.
void TClientDataSet::Insert() {
    Append();
}

void TClientDataSet::Edit() {
    requireActive("edit");
    // Calling Edit while already editing or inserting does nothing.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    ensureView();
    // An empty table has no record to edit, so a new one is appended.
    if (m_view.empty()) {
        Append();
        return;
    }
    m_editSlot = m_view[size_t(m_pos)];
    m_buf.resize(size_t(m_nf));
    for (int f = 0; f < m_nf; ++f)
        m_buf[size_t(f)] = m_store.cell(m_editSlot, f);
    m_modified = false;
    m_state = DataSetState::Edit;
    notify(NotifyState);
}

void TClientDataSet::Post() {
    requireActive("post");
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataSetError(QStringLiteral("Cannot post %1: the table is not in edit or insert mode")
                               .arg(tableName()));
    // Bound controls write their pending values into the buffer before it is read.
    emit updateRecord();
    if (BeforePost)
        BeforePost(this); // may throw: the record stays in edit
    // BeforePost may post or cancel the record itself, which leaves nothing to do here.
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    ensureView();
    const bool inserting = m_state == DataSetState::Insert;
    bool changed = inserting;
    int slot;
    int oldPos = -1;
    if (inserting) {
        bool hasAutoInc = false;
        for (int f = 0; f < m_nf; ++f)
            hasAutoInc = hasAutoInc || m_defs.at(f).type == FieldType::AutoInc;
        // One counter serves every AutoInc field and overrides whatever was assigned. Example:
        // with the counter at 41, every AutoInc field of the new record gets 42, as does the last
        // inserted id.
        if (hasAutoInc) {
            ++m_autoInc;
            m_lastInsertedId = m_autoInc;
            for (int f = 0; f < m_nf; ++f)
                if (m_defs.at(f).type == FieldType::AutoInc)
                    m_buf[size_t(f)] = QVariant(qlonglong(m_autoInc));
        }
        slot = addSlot();
        for (int f = 0; f < m_nf; ++f)
            m_store.setCell(slot, f, m_buf[size_t(f)]);
        m_status[size_t(slot)] = Inserted;
        // An empty field list means every kept order takes the new slot.
        orderSlot(slot, {});
    } else {
        slot = m_editSlot;
        oldPos = m_pos;
        // Only fields whose value differs are written, and only the orders on those fields are
        // updated. Example: with an index on Name, an edit of Age leaves the Name order untouched.
        QList<int> changedFields;
        for (int f = 0; f < m_nf; ++f)
            if (!sameCell(m_store.cell(slot, f), m_buf[size_t(f)]))
                changedFields.append(f);
        changed = !changedFields.isEmpty();
        if (changed) {
            unorderSlot(slot, changedFields);
            for (int f : changedFields)
                m_store.setCell(slot, f, m_buf[size_t(f)]);
            orderSlot(slot, changedFields);
        }
        // A row inserted since the last save stays Inserted; only a Clean row becomes Updated.
        if (changed && m_status[size_t(slot)] == Clean)
            m_status[size_t(slot)] = Updated;
    }
    // A pending save stays pending until markSaved; scheduleSave queues at most one save at a
    // time.
    m_pendingSave = m_pendingSave || changed;
    if (changed)
        scheduleSave();
    m_buf.clear();
    m_editSlot = -1;
    m_modified = false;
    m_state = DataSetState::Browse;
    if (changed) {
        placeInView(slot, oldPos);
        if (m_pos < 0 && !m_view.empty()) // hidden by the filter: stay near where it was
            m_pos = std::clamp(inserting ? m_insertReturnPos : oldPos, 0, int(m_view.size()) - 1);
    }
    // Neither Bof nor Eof is set after a post unless the view is empty.
    m_bof = m_eof = m_view.empty();
    notify(NotifyLayout | NotifyState | NotifyCurrent | NotifyData);
    if (AfterPost)
        AfterPost(this);
}

// Cancel in Browse does nothing and throws nothing. After an insert the cursor returns to a
// visible row, which counts as a scroll.
void TClientDataSet::Cancel() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const bool wasInsert = m_state == DataSetState::Insert;
    discardEdit();
    notify(NotifyState | NotifyData);
    if (wasInsert)
        scrolled();
}

void TClientDataSet::Delete() {
    requireActive("delete from");
    // Deleting the record being inserted just drops it.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    ensureView();
    if (m_view.empty())
        throw DataSetError(
            QStringLiteral("Cannot delete from %1: the table is empty").arg(tableName()));
    if (BeforeDelete)
        BeforeDelete(this); // may throw: nothing is deleted
    // BeforeDelete may have closed the table.
    if (!Active())
        return;
    const bool wasEditing = m_state == DataSetState::Edit;
    // An edit in progress is dropped, not posted, before its row goes.
    if (wasEditing)
        discardEdit();
    ensureView();
    if (m_view.empty())
        return;
    const int pos = m_pos;
    const int slot = m_view[size_t(pos)];
    // A row inserted since the last save is not listed as deleted; markSaved turns every row back
    // to Clean.
    if (m_status[size_t(slot)] != Inserted)
        m_deletedIds.push_back(m_rowIds[size_t(slot)]);
    // The slot leaves the kept orders while it still holds its values, which their binary search
    // needs.
    unorderSlot(slot, {});
    m_store.clearSlot(slot);
    // Row id 0 marks the slot dead until compactStorage removes it.
    m_rowIds[size_t(slot)] = 0;
    m_status[size_t(slot)] = Clean;
    ++m_deadSlots;
    m_view.erase(m_view.begin() + pos);
    m_pendingSave = true;
    scheduleSave();
    // Example: with three rows, deleting the last (row 2) makes row 1 current with Eof set;
    // deleting row 0 keeps position 0 on the next row.
    const int n = int(m_view.size());
    if (n == 0) {
        m_pos = -1;
        m_bof = m_eof = true;
    } else if (pos >= n) {
        m_pos = n - 1;
        m_bof = false;
        m_eof = true; // the last row went: a "while not Eof do Delete" loop ends here
    } else {
        m_pos = pos;
        m_bof = m_eof = false;
    }
    // Compaction waits for more than 1024 dead slots that are also over half of all slots.
    // Example: 1600 dead out of 3000 compacts.
    if (m_deadSlots > 1024 && m_deadSlots * 2 > int(m_rowIds.size()))
        compactStorage();
    if (wasEditing)
        notify(NotifyState);
    notify(NotifyLayout | NotifyData);
    scrolled();
    if (AfterDelete)
        AfterDelete(this);
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TClientDataSet::First() {
    // Every move first leaves the record being edited, posting it if modified and cancelling it
    // otherwise.
    requireActive("move in");
    leaveRecord();
    ensureView();
    moveTo(m_view.empty() ? -1 : 0, true, m_view.empty());
}

void TClientDataSet::Last() {
    requireActive("move in");
    leaveRecord();
    ensureView();
    // An empty table gives position -1 with Bof and Eof both set.
    moveTo(int(m_view.size()) - 1, m_view.empty(), true);
}

void TClientDataSet::Next() {
    requireActive("move in");
    leaveRecord();
    ensureView();
    // On the last row Next only sets Eof and sends no signal, which ends a "while not Eof" loop.
    if (m_pos + 1 < int(m_view.size()))
        moveTo(m_pos + 1, false, false);
    else
        m_eof = true;
}

// On the first row Prior only sets Bof.
void TClientDataSet::Prior() {
    requireActive("move in");
    leaveRecord();
    ensureView();
    if (m_pos > 0)
        moveTo(m_pos - 1, false, false);
    else
        m_bof = true;
}

// A record being inserted counts as a position, so neither end is reached.
bool TClientDataSet::Eof() const {
    if (!Active())
        return true;
    if (m_state == DataSetState::Insert)
        return false;
    ensureView();
    return m_eof || m_view.empty();
}

bool TClientDataSet::Bof() const {
    if (!Active())
        return true;
    if (m_state == DataSetState::Insert)
        return false;
    ensureView();
    return m_bof || m_view.empty();
}

// Counts from 1; -1 while inserting or without a current record.
int TClientDataSet::RecNo() const {
    if (!Active() || m_state == DataSetState::Insert)
        return -1;
    ensureView();
    return m_pos >= 0 ? m_pos + 1 : -1;
}

// The number is clamped. Example: 0 goes to record 1, and 99 of five records goes to record 5.
void TClientDataSet::setRecNo(int recNo) {
    requireActive("move in");
    leaveRecord();
    ensureView();
    if (m_view.empty())
        return;
    moveTo(std::clamp(recNo, 1, int(m_view.size())) - 1, false, false);
}

// The visible records only, without the record being inserted.
int TClientDataSet::RecordCount() const {
    if (!Active())
        return 0;
    ensureView();
    return int(m_view.size());
}

// A table with only a record being inserted is not empty.
bool TClientDataSet::IsEmpty() const {
    if (!Active())
        return true;
    return m_state != DataSetState::Insert && RecordCount() == 0;
}

// order must give a negative result for rows before the keys, zero for rows at them and a positive
// one for rows after, matching the view's sort. The two partition points then bound the one run
// where match can hold.
int TClientDataSet::findInView(const std::function<bool(int slot)>& match,
                               const std::function<int(int slot)>& order) const {
    ensureView();
    auto from = m_view.begin(), to = m_view.end();
    if (order) { // the rows that can match are one run of the sorted view
        from = std::partition_point(from, to, [&](int slot) { return order(slot) < 0; });
        to = std::partition_point(from, to, [&](int slot) { return order(slot) <= 0; });
    }
    for (auto it = from; it != to; ++it)
        if (match(*it))
            return int(it - m_view.begin());
    return -1;
}

bool TClientDataSet::Locate(const QString& keyFields, const QVariant& values,
                            LocateOptions options) {
    requireActive("search");
    struct Key {
        int field;
        bool text;
        QString str;
        QByteArray utf8;
        QVariant cell; // null: matches null only
    };
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVariantList list;
    // A single key value given as a one-element list is taken out of the list.
    if (names.size() == 1)
        list = values.typeId() == QMetaType::QVariantList && values.toList().size() == 1
                   ? values.toList()
                   : QVariantList{values};
    else
        list = values.toList();
    if (names.isEmpty() || list.size() != names.size())
        throw DataSetError(QStringLiteral("Locate in %1: %2 key fields (%3) but %4 values")
                               .arg(tableName())
                               .arg(names.size())
                               .arg(keyFields)
                               .arg(list.size()));
    std::vector<Key> keys;
    for (int i = 0; i < names.size(); ++i) {
        TField* f = FieldByName(names.at(i).trimmed());
        const FieldDef& def = m_defs.at(f->Index());
        Key k{f->Index(), TableCell::isText(def.type), QString(), QByteArray(), QVariant()};
        const QVariant& v = list.at(i);
        // An empty text key is the null key, since toCell stores empty text as null, and it
        // matches null cells only.
        if (k.text) {
            k.str = v.isValid() && !v.isNull() ? v.toString() : QString();
            k.utf8 = k.str.toUtf8();
            if (!k.str.isEmpty())
                k.cell = QVariant(k.str);
        } else {
            Conv conv;
            // Non-text keys are converted the way a stored value would be, so the integers compare
            // directly; a key that does not fit the field throws.
            k.cell = toCell(def, v, &conv);
            if (conv != Conv::Ok)
                throw DataSetError(QStringLiteral("Locate in %1: '%2' does not fit field %3")
                                       .arg(tableName(), v.toString(), def.name));
        }
        keys.push_back(k);
    }
    const Qt::CaseSensitivity cs =
        (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options & loPartialKey;
    auto match = [&](int slot) {
        for (const Key& k : keys) {
            const bool null = m_store.isNull(slot, k.field);
            if (!k.cell.isValid()) {
                if (!null)
                    return false;
            } else if (null) {
                return false;
            } else if (k.text) {
                const QByteArrayView t = m_store.text(slot, k.field);
                bool ok;
                if (cs == Qt::CaseSensitive) // UTF-8 prefixes are code point prefixes
                    ok = partial ? t.startsWith(k.utf8) : t == QByteArrayView(k.utf8);
                else if (partial)
                    ok = QString::fromUtf8(t.data(), t.size()).startsWith(k.str, cs);
                else
                    ok = QAnyStringView::compare(QUtf8StringView(t.data(), t.size()), k.str, cs) ==
                         0;
                if (!ok)
                    return false;
            } else if (m_store.integer(slot, k.field) != intOf(k.cell)) {
                return false;
            }
        }
        return true;
    };
    // Keys on the index's leading fields, compared exactly, are found by binary search: order
    // says where a row stands against them. A prefix search uses the first field only (rows
    // that share a prefix are not sorted by the fields after it).
    std::vector<const Key*> leading;
    // The walk stops at the first index field without a key, or with a case-insensitive text key.
    // Example: with an index on Name;Id and a key on Id only, there is nothing leading, so every
    // row is scanned.
    for (int field : m_indexFields) {
        const auto k = std::find_if(keys.begin(), keys.end(),
                                    [field](const Key& key) { return key.field == field; });
        if (k == keys.end() || (k->text && cs != Qt::CaseSensitive))
            break;
        leading.push_back(&*k);
        if (partial)
            break;
    }
    std::function<int(int)> order;
    if (!leading.empty()) {
        // Nulls sort first, as in TableStore::compare, and text compares by bytes. For a prefix
        // search, the row's text is cut to the key's length. Example: with the key "Ab", "Abc"
        // gives 0, "Aa" a negative and "B" a positive result.
        order = [this, &leading, partial](int slot) {
            for (const Key* k : leading) {
                const bool null = m_store.isNull(slot, k->field);
                if (null || !k->cell.isValid()) {
                    if (null == !k->cell.isValid())
                        continue;
                    return null ? -1 : 1;
                }
                if (!k->text) {
                    const qint64 v = m_store.integer(slot, k->field), key = intOf(k->cell);
                    if (v != key)
                        return v < key ? -1 : 1;
                    continue;
                }
                QByteArrayView t = m_store.text(slot, k->field);
                if (partial && t.size() > k->utf8.size())
                    t = t.first(k->utf8.size());
                const qsizetype n = std::min(t.size(), k->utf8.size());
                const int c = n ? std::memcmp(t.data(), k->utf8.constData(), size_t(n)) : 0;
                if (c)
                    return c;
                if (t.size() != k->utf8.size())
                    return t.size() < k->utf8.size() ? -1 : 1;
            }
            return 0;
        };
    }
    int pos = findInView(match, order);
    if (pos < 0)
        return false;
    // Leaving the record being edited can post it, which changes the view, so the search runs
    // again on the settled view.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        leaveRecord();
        pos = findInView(match, order);
        if (pos < 0)
            return false;
    }
    // Locating the row that is already current sends no scroll signals.
    moveTo(pos, false, false);
    return true;
}

void TClientDataSet::setIndexFieldNames(const QString& names) {
    // Only surrounding spaces are ignored; "Name" and "name" count as a change.
    if (names.trimmed() == m_indexNames.trimmed())
        return;
    QList<int> fields;
    // Without field definitions the names are kept unresolved, and prepareView resolves them when
    // the table opens.
    if (!m_defs.isEmpty())
        fields = resolveIndex(names, m_defs);
    if (Active())
        leaveRecord();
    m_indexNames = names;
    m_indexFields = fields;
    if (Active()) {
        // The current record is kept when the view is rebuilt in the new order.
        markViewDirty(false);
        notify(NotifyLayout | NotifyCurrent);
    }
}

void TClientDataSet::setFilter(const QString& text) {
    // The filter is parsed and bound before anything changes, so a bad filter throws and the old
    // one stays.
    auto filter = std::make_shared<FilterExpr>(text); // syntax errors raise here
    if (!m_defs.isEmpty())
        filter->bind(m_defs);
    const bool applies = Active() && m_filtered;
    if (applies)
        leaveRecord();
    m_filterText = text;
    // An empty filter text leaves no filter.
    m_filter = filter->isEmpty() ? nullptr : filter;
    if (applies) {
        // A new filter starts at the first visible row.
        markViewDirty(true);
        notify(NotifyLayout);
        scrolled();
    }
}

void TClientDataSet::setFiltered(bool on) {
    if (on == m_filtered)
        return;
    // Binding first means a filter that does not fit the fields throws before filtering is
    // switched on.
    if (on && Active() && m_filter)
        m_filter->bind(m_defs);
    if (Active())
        leaveRecord();
    m_filtered = on;
    if (Active()) {
        markViewDirty(true);
        notify(NotifyLayout);
        scrolled();
    }
}

// ---------------------------------------------------------------------------------------------
// Opening, closing, files

void TClientDataSet::opened() {
    m_state = DataSetState::Browse;
    m_buf.clear();
    m_editSlot = -1;
    m_modified = false;
    m_pos = -1;
    // With no current row remembered, the first view starts at the first row.
    markViewDirty(true);
    notify(NotifyLayout | NotifyState);
    scrolled();
}

void TClientDataSet::CreateDataSet() {
    if (Active())
        throw DataSetError(
            QStringLiteral("Cannot create %1: the table is already open").arg(tableName()));
    if (m_defs.isEmpty())
        throw DataSetError(
            QStringLiteral("Cannot create %1: it has no field definitions").arg(tableName()));
    // A bad index or active filter throws before any data is cleared.
    prepareView(m_defs, &m_indexFields);
    clearData();
    m_autoInc = m_savedAutoInc = 0;
    m_synced = false; // written in full at the first save
    m_file.reset();
    m_ownStamp = FileStamp();
    m_ownDigest.reset();
    m_generation = 0;
    opened();
}

void TClientDataSet::Open() {
    // Opening an open table does nothing.
    if (Active())
        return;
    if (m_fileName.isEmpty())
        throw DataSetError(QStringLiteral("Cannot open %1: no file name").arg(tableName()));
    loadFrom(m_fileName);
}

void TClientDataSet::LoadFromFile(const QString& path) {
    loadFrom(path);
}

bool TClientDataSet::HasUnsavedChanges() const {
    return Active() && (m_pendingSave || !m_synced || changedElsewhere());
}

void TClientDataSet::Close() {
    closeTable(true);
}

// An edit in progress is dropped, not posted.
void TClientDataSet::closeTable(bool save) {
    if (!Active())
        return;
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        discardEdit();
        notify(NotifyState);
    }
    if (save && !m_fileName.isEmpty() && HasUnsavedChanges())
        SaveToFile(); // on failure the table stays open with its data
    m_file.reset();
    m_ownDigest.reset();
    // Data goes only once any save has succeeded; if SaveToFile throws, the close stops there.
    clearData();
    m_state = DataSetState::Inactive;
    notify(NotifyLayout | NotifyState | NotifyCurrent);
}

void TClientDataSet::CloseWithoutSaving() {
    if (!Active())
        return;
    // Marking everything saved leaves nothing to write, whatever the closing path checks.
    markSaved(); // nothing is left to write
    closeTable(false);
}

// A queued call collects every change made before the event loop runs again into one save. Without
// an application object nothing is queued, and the close saves. The call is tied to this table and
// is dropped if the table is destroyed first.
void TClientDataSet::scheduleSave() {
    if (m_saveQueued || m_fileName.isEmpty() || !QCoreApplication::instance())
        return;
    m_saveQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_saveQueued = false;
            savePending();
        },
        Qt::QueuedConnection);
}

void TClientDataSet::savePending() {
    // The table may have been closed, renamed or saved since the call was queued.
    if (!Active() || m_fileName.isEmpty() || !HasUnsavedChanges())
        return;
    try {
        SaveToFile();
    } catch (const DataSetError& e) {
        // The changes stay in memory; the next save (or the close) tries again.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            ErrorReporter::Report(e.message());
        else
            qWarning("%s", e.what());
    }
}

// Every row becomes Clean, so the next Delete or Post is counted from here on.
void TClientDataSet::markSaved() {
    std::fill(m_status.begin(), m_status.end(), quint8(Clean));
    m_deletedIds.clear();
    m_pendingSave = false;
    m_synced = true;
    m_savedAutoInc = m_autoInc;
}

// Signals go out in this order: layout, state, current record, data.
void TClientDataSet::notify(int what) {
    if (deferNotify())
        return;
    if (what & NotifyLayout)
        emit layoutChanged();
    if (what & NotifyState)
        emit stateChanged();
    if (what & NotifyCurrent)
        emit currentChanged();
    if (what & NotifyData)
        emit recordDataChanged();
}

// While controls are disabled, a notification only records that one is owed.
bool TClientDataSet::deferNotify() {
    if (m_controlsDisabled == 0)
        return false;
    m_notifyPending = true;
    return true;
}

// Calls nest: disabling twice and enabling once leaves controls disabled.
void TClientDataSet::DisableControls() {
    ++m_controlsDisabled;
}

void TClientDataSet::EnableControls() {
    // Surplus enables are ignored, and only the last one sends anything.
    if (m_controlsDisabled == 0 || --m_controlsDisabled > 0)
        return;
    if (!m_notifyPending)
        return;
    m_notifyPending = false;
    // One catch-up for everything that changed while the controls were left alone.
    notify(NotifyLayout | NotifyState | NotifyCurrent | NotifyData);
}

// Controls stay disabled for the lifetime of this object and are enabled again when it goes.
DisabledControls::DisabledControls(TClientDataSet* table) : m_table(table) {
    m_table->DisableControls();
}

DisabledControls::~DisabledControls() {
    m_table->EnableControls();
}
