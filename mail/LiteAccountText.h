#pragma once
// The account text that carries one mail account to and from the Lite edition: twelve lines,
// the marker "|##|" and then the account's fields, the passwords in their stored form.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TClientDataSet;

namespace LiteAccountText {
constexpr int kLines = 12;
// The lines of the record the table is on.
QStringList Build(const TClientDataSet* accounts);
// Each line ended by a line break, UTF-8.
QByteArray Save(const QStringList& lines);
// The lines of a stream as Save writes it (a last line break ends the last line; CR LF and a
// byte-order mark are taken too).
QStringList Load(const QByteArray& bytes);
// Why the lines cannot update an account of this table (wrong count or marker, no account
// name, a port that is not 1 to 65535, a field longer than the table takes); empty when they can.
QString Problem(const QStringList& lines, const TClientDataSet* accounts);
} // namespace LiteAccountText
