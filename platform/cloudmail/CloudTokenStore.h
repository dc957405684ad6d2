#pragma once
// The cloud mail service's tokens, kept between clicks in an ini file of the data root (section
// [tokens]) that only its owner may read or write.

#include <QDateTime>
#include <QString>

struct CloudTokens {
    // The longest token kept: the service's are a few hundred characters.
    static constexpr qsizetype kMaxChars = 8 * 1024;

    QString access;
    QString refresh;
    QDateTime expires; // when the access token runs out (UTC); invalid when unknown

    // An access token that still has a minute to run.
    bool usable(const QDateTime& now) const;
    bool isEmpty() const { return access.isEmpty() && refresh.isEmpty(); }
    // Both tokens within kMaxChars.
    bool fit() const { return access.size() <= kMaxChars && refresh.size() <= kMaxChars; }
};

namespace CloudTokenStore {
// The tokens of the file; empty when there is none or it holds no [tokens] section.
CloudTokens Load(const QString& file);
// Replaces the file (owner read and write only) by one holding these tokens; throws
// MailError (File) when it cannot be written, (Format) when a token is too long or holds a
// line break.
void Save(const QString& file, const CloudTokens& tokens);
// Deletes the file; true when it is gone.
bool Remove(const QString& file);
} // namespace CloudTokenStore
