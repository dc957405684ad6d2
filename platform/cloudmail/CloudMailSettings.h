#pragma once
// Where the cloud mail service lives and who the program is to it: the client identifier and
// secret the provider issued, and the addresses of its sign-in, token and mail services. They
// come from a settings file in the data root, never from the program's code.

#include <QString>
#include <QUrl>

struct CloudMailSettings {
    QString clientId;
    QString clientSecret;
    QUrl authorizationUrl; // where the user signs in (in the browser)
    QUrl tokenUrl;         // where a sign-in's code or a refresh token becomes an access token
    QUrl apiUrl;           // the mailbox: <apiUrl>/messages...

    // Reads the file (an ini file; keys ClientId, ClientSecret, AuthorizationUrl, TokenUrl,
    // ApiUrl). A missing file or key leaves the identifier and secret empty and the addresses
    // at the provider's own.
    static CloudMailSettings Load(const QString& file);

    // Empty when every address may be used; otherwise what is wrong. Tokens and mail travel
    // only over https, or over plain http to this computer itself (a local stand-in).
    QString addressProblem() const;
};
