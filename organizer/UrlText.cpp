/*
 * Copies the address one character at a time, leaving out every character of Qt's control
 * category.
 */
#include "organizer/UrlText.h"

QString WithoutControlCharacters(const QString& url) {
    QString out;
    out.reserve(url.size());
    for (const QChar c : url)
        if (c.category() != QChar::Other_Control)
            out.append(c);
    return out;
}
