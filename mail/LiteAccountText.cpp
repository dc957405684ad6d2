#include "mail/LiteAccountText.h"

#include "forms/AccountFields.h"
#include "platform/table/Dataset.h"

namespace LiteAccountText {
namespace {
const QString kMarker = QStringLiteral("|##|");
constexpr int kPortLines[] = {3, 8};
constexpr int kPasswordLines[] = {5, 11};
} // namespace

QStringList Build(const TClientDataSet* accounts) {
    QStringList lines{kMarker};
    // Positions 1 to 11 of the account table; a null field (ports included) is an empty line.
    for (int i = 1; i < kLines; ++i) {
        const TField* field = accounts->Fields(i);
        if (field->IsNull())
            lines.append(QString());
        else if (i == kPortLines[0] || i == kPortLines[1])
            lines.append(QString::number(AccountPort::Read(field)));
        else
            lines.append(field->AsString());
    }
    return lines;
}

QByteArray Save(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + '\n';
    return out;
}

QStringList Load(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    // The mark is removed before the empty check, so a stream holding only the mark gives no
    // lines.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only the one empty piece after the final break is dropped. Empty lines inside the text stay,
    // because Build writes null fields that way.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

QString Problem(const QStringList& lines, const TClientDataSet* accounts) {
    if (lines.size() != kLines)
        return QStringLiteral("it has %1 lines instead of %2").arg(lines.size()).arg(kLines);
    if (lines.first() != kMarker)
        return QStringLiteral("it does not start with the account marker");
    if (lines.at(1).trimmed().isEmpty())
        return QStringLiteral("it names no account");
    for (int n : kPortLines) {
        const QString port = lines.at(n).trimmed();
        // An empty port is accepted, since Build writes a null port as an empty line.
        if (!port.isEmpty() && AccountPort::Parse(port) == 0)
            return QStringLiteral("\"%1\" on line %2 is not a port from 1 to %3")
                .arg(port.left(20))
                .arg(n)
                .arg(AccountPort::kLargest);
    }
    // A stored password cut short could never be used again.
    for (int n : kPasswordLines) {
        const int size = accounts->Fields(n)->Size();
        // A field size of 0 sets no limit on the line.
        if (size > 0 && lines.at(n).size() > size)
            return QStringLiteral("the password on line %1 is longer than %2 characters")
                .arg(n)
                .arg(size);
    }
    return QString();
}
} // namespace LiteAccountText
