#include "core/NewUser.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

TNewUser1* NewUser1 = nullptr;

namespace {
// Entry k of the first stands for entry k of the second. Stored passwords and the mobile
// companion depend on this exact pairing: never change it.
const char kPlain[] = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_"
                      "abcdefghijklmnopqrstuvwxyz{|}~";
const char kConverted[] = "*YbDl1vZXK&JCG:r#,{hnPkHF8x9$'\"4BV>p}q%Tw70/f]<5ajs;gUe+dWu?6=zE3y."
                          "c(ORoI)S^_t|2-@Q![LNmMi~A";
static_assert(sizeof(kPlain) == 93 && sizeof(kConverted) == 93, "92 characters each");

QString substitute(const QString& text, const std::array<QString, 93>& from,
                   const std::array<QString, 93>& to) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        for (int k = 1; k <= 92; ++k) {
            if (from[k].at(0) == c) {
                result += to[k];
                break;
            }
        }
    }
    return result;
}

// Hash form: "$" + 8 characters of salt + 16 characters of key, base64url without padding.
constexpr int kSaltBytes = 6;
constexpr int kKeyBytes = 12;
constexpr int kIterations = 60000;

QByteArray deriveKey(const QString& typed, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, typed.toUtf8(), salt,
                                              kIterations, kKeyBytes);
}

constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
} // namespace

TNewUser1::TNewUser1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    FormCreate();
}

void TNewUser1::FormCreate() {
    for (int k = 1; k <= 92; ++k) {
        ALPHA_ARR[k] = QString(QLatin1Char(kPlain[k - 1]));
        ALPHCNV_ARR[k] = QString(QLatin1Char(kConverted[k - 1]));
    }
}

QString TNewUser1::ConvertPassword(QString typed) const {
    return substitute(typed, ALPHA_ARR, ALPHCNV_ARR);
}

QString TNewUser1::UnConvertPassword(QString stored) const {
    return substitute(stored, ALPHCNV_ARR, ALPHA_ARR);
}

QChar TNewUser1::FirstUnconvertible(const QString& text) const {
    for (const QChar c : text) {
        bool known = false;
        for (int k = 1; k <= 92 && !known; ++k)
            known = ALPHA_ARR[k].at(0) == c;
        if (!known)
            return c;
    }
    return QChar();
}

QString TNewUser1::HashLoginPassword(const QString& typed) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    for (int i = 0; i < kSaltBytes; ++i)
        salt[i] = char(QRandomGenerator::system()->bounded(256));
    return QLatin1Char('$') + QString::fromLatin1(salt.toBase64(kB64)) +
           QString::fromLatin1(deriveKey(typed, salt).toBase64(kB64));
}

bool TNewUser1::CheckLoginPassword(const QString& typed, const QString& stored) {
    if (stored.size() != 25 || !stored.startsWith(QLatin1Char('$')))
        return false;
    const QByteArray salt = QByteArray::fromBase64(stored.mid(1, 8).toLatin1(), kB64);
    const QByteArray expected = QByteArray::fromBase64(stored.mid(9).toLatin1(), kB64);
    if (salt.size() != kSaltBytes || expected.size() != kKeyBytes)
        return false;
    const QByteArray actual = deriveKey(typed, salt);
    // Compare in constant time.
    unsigned char diff = 0;
    for (int i = 0; i < kKeyBytes; ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}
