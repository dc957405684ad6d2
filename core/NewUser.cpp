/*
 * Creates a user from the new-user dialog. ValidateUser checks the typed name and passwords.
 * OKBtnClick then sets aside any folder a deleted user left, creates the user's folder under
 * ROOTPATH if needed, fills the session globals and appends a row holding a salted PBKDF2-SHA256
 * hash to the users table before switching the main window to the new user. FormCreate fills two
 * 92-entry tables; ConvertPassword substitutes characters from one table to the other, and
 * UnConvertPassword does the reverse. Free helpers find user records, recognise user folders and
 * move a folder aside under a stamped name.
 */
#include "core/NewUser.h"

#include "core/Corvel.h"
#include "core/EnterKeyWatch.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/StyleFile.h"
#include "platform/system/Clock.h"
#include "platform/system/FreeName.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QShowEvent>
#include <stdexcept>

TNewUser1* NewUser1 = nullptr;

namespace {
// Entry k of the first stands for entry k of the second. Stored passwords and the mobile
// companion depend on this exact pairing: never change it.
const char kPlain[] = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_"
                      "abcdefghijklmnopqrstuvwxyz{|}~";
const char kConverted[] = "*YbDl1vZXK&JCG:r#,{hnPkHF8x9$'\"4BV>p}q%Tw70/f]<5ajs;gUe+dWu?6=zE3y."
                          "c(ORoI)S^_t|2-@Q![LNmMi~A";
// sizeof counts the terminating null, so 93 means 92 characters; they fill slots 1 to 92 of the
// arrays, and slot 0 is never used.
static_assert(sizeof(kPlain) == 93 && sizeof(kConverted) == 93, "92 characters each");

// Each character is looked up in from[1..92], and the first match writes the entry at the same
// index of to. A character found in neither table is dropped, so a three-character text holding
// one such character gives two characters.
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
// 6 salt bytes encode to exactly 8 base64 characters and 12 key bytes to 16, with no padding; with
// the leading '$' that is 25 characters, the length CheckLoginPassword requires.
constexpr int kKeyBytes = 12;
constexpr int kIterations = 60000;

QByteArray deriveKey(const QString& typed, const QByteArray& salt) {
    // The typed text is hashed as UTF-8, so the same text always gives the same key for a given
    // salt.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, typed.toUtf8(), salt,
                                              kIterations, kKeyBytes);
}

constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
} // namespace

TNewUser1::TNewUser1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // The tables must be filled before any conversion or FirstUnconvertible call.
    FormCreate();
    // A password longer than the log-in dialog takes is refused as it is typed.
    Password->setMaxLength(25);
    ConfPassword->setMaxLength(25);
    // Enter in the confirm field acts like the OK button.
    new EnterKeyWatch(ConfPassword, [this] { OKBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TNewUser1::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TNewUser1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TNewUser1::HelpBtnClick));
    connect(CHKUSEPASSWORD, &QCheckBox::toggled, this,
            [this](bool) { Guarded([this] { CHKUSEPASSWORDChange(); }); });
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

// Returns the first character that is not in the plain table, or a null QChar when every character
// is found, which includes empty text.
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
    // Each salt byte comes from the system random generator, so every hash gets a fresh salt.
    for (int i = 0; i < kSaltBytes; ++i)
        salt[i] = char(QRandomGenerator::system()->bounded(256));
    return QLatin1Char('$') + QString::fromLatin1(salt.toBase64(kB64)) +
           QString::fromLatin1(deriveKey(typed, salt).toBase64(kB64));
}

bool TNewUser1::CheckLoginPassword(const QString& typed, const QString& stored) {
    // The stored text is split at fixed places: characters 1 to 8 are the salt and the rest is the
    // key. Any wrong length, missing '$' or decoded size other than 6 and 12 bytes gives false
    // without deriving anything.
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

namespace {
// The user name as it is stored and used as its folder's name: the typed text less its
// surrounding blanks.
QString typedUserName(const QLineEdit* edit) {
    return edit->text().trimmed();
}

bool onlyLettersAndDigits(const QString& name) {
    for (const QChar c : name)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}
} // namespace

void AttachUsersTable() {
    if (Corvel1->ClientDataSet1->Active())
        return;
    // The main window's caption is saved and put back around OpenDataFile.
    const QString caption = Corvel1->windowTitle();
    Corvel1->OpenDataFile();
    Corvel1->setWindowTitle(caption);
}

bool UserRecordExists(const QString& name) {
    AttachUsersTable();
    // The search ignores case, so a new name differing only in case from an existing one counts as
    // present.
    return Corvel1->ClientDataSet1->Locate(QStringLiteral("UserName"), name, loCaseInsensitive);
}

QString SetUserFolderAside(const QString& folder) {
    const QString base = folder + QStringLiteral("-deleted-");
    const auto refused = [&folder](const QString& aside) {
        return std::runtime_error(QStringLiteral("The folder %1 could not be renamed to %2.")
                                      .arg(QDir::toNativeSeparators(folder),
                                           QDir::toNativeSeparators(aside))
                                      .toStdString());
    };
    // The callback accepts a name once the rename succeeds and returns false to try the next name
    // while the name is taken. Any other rename failure throws at once.
    const QString aside = PutUnderStampedName(base, [&](const QString& name) {
        if (QDir().rename(folder, name))
            return true;
        if (PathTaken(name))
            return false; // taken: the next name
        throw refused(name);
    });
    // An empty result is reported as a failure, naming the stamped form of the base.
    if (aside.isEmpty())
        throw refused(Clock::StampedName(base));
    return aside;
}

bool IsUserFolder(const QString& folder) {
    // A user's folder is a real directory, not a symbolic link, that holds Urls.cds.
    return QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink() &&
           QFileInfo::exists(folder + QStringLiteral("/Urls.cds"));
}

namespace {
// A folder that a new user of its name may take: none, one a deleted user left (set aside
// first), or an empty one that is not among the program's own folders.
bool FolderFreeForNewUser(const QString& folder, const QString& name) {
    const QFileInfo info(folder);
    if (!info.exists())
        return true;
    if (IsUserFolder(folder))
        return true;
    static const QStringList programFolders{QStringLiteral("Favorites"), QStringLiteral("EMailAttm"),
                                            QStringLiteral("Bmps"), QStringLiteral("Images"),
                                            QStringLiteral("Styles")};
    // The emptiness test counts hidden and system entries as well, so a folder holding only hidden
    // files is not free.
    return info.isDir() && !info.isSymLink() && !programFolders.contains(name) &&
           QDir(folder).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

void TNewUser1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TNewUser1::FormShow() {
    ApplyStyleFile(this);
    // What was typed last time stays.
    UserId->setFocus();
}

bool TNewUser1::ValidateUser() {
    auto refuse = [](const QString& message, QLineEdit* field) {
        if (MessageDlg(message, TMsgDlgType::mtWarning, mbOK) != mrOk)
            field->setFocus();
        return false;
    };
    // The name is trimmed, then must be 1 to 25 characters, each a letter or digit under Unicode
    // rules.
    const QString name = typedUserName(UserId);
    if (name.isEmpty())
        return refuse(QStringLiteral("    User ID cannot be blank."), UserId);
    // The name becomes a folder name, so it holds letters and digits only.
    if (name.size() > 25 || !onlyLettersAndDigits(name))
        return refuse(QStringLiteral("    User ID must be 1 to 25 Letters or Numbers only."),
                      UserId);
    // The folder a deleted user left is no obstacle: it is set aside when the user is created,
    // so the new user starts with none of its tables.
    const QString folder = Globals->ROOTPATH + Corvel1->FILE_DELIM + name;
    if (UserRecordExists(name) || !FolderFreeForNewUser(folder, name))
        return refuse(QStringLiteral("       User ID - ") + name +
                          QStringLiteral(" already present."),
                      UserId);
    // Whitespace-only passwords count as blank, and both blank passes. The final comparison is
    // exact: "  " against "" passes both blank checks but fails as unequal.
    const bool passwordBlank = Password->text().trimmed().isEmpty();
    const bool confirmBlank = ConfPassword->text().trimmed().isEmpty();
    if (passwordBlank && !confirmBlank)
        return refuse(
            QStringLiteral("    Password cannot be Blank and Confirm Password not Blank."),
            Password);
    if (!passwordBlank && confirmBlank)
        return refuse(
            QStringLiteral("    Confirm Password cannot be Blank while Password is not Blank."),
            ConfPassword);
    if (Password->text() != ConfPassword->text())
        return refuse(QStringLiteral("    Confirm Password must be equal to Password."),
                      ConfPassword);
    return true;
}

void TNewUser1::OKBtnClick() {
    // The new user is logged in at once: what the user in place typed is settled first.
    if (!ValidateUser() || !Corvel1->SettleUnsavedEdits())
        return;
    const QString name = typedUserName(UserId);
    const QString folder = Globals->ROOTPATH + Corvel1->FILE_DELIM + name;
    // A deleted user's folder is renamed away first, so the check below finds no folder and
    // creates a fresh one. An existing empty folder is reused as it is.
    if (IsUserFolder(folder))
        SetUserFolderAside(folder); // left by a deleted user
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkdir(folder))
            throw std::runtime_error(
                QStringLiteral("The folder %1 for the new user could not be created.")
                    .arg(QDir::toNativeSeparators(folder))
                    .toStdString());
        // Only the owner may read, write or enter the new folder.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    Globals->CURRENT_PATH = folder;
    Globals->USER_ID = name;
    Globals->PASSWORD = Password->text();
    // The users table keeps a salted hash of the log-in password, never the password.
    Globals->CNVPASSWORD = HashLoginPassword(Globals->PASSWORD);

    AttachUsersTable();
    TClientDataSet* users = Corvel1->ClientDataSet1;
    const QDateTime now = Clock::Now();
    users->Append();
    // Fields 1 to 5 take the name, the hash, the use-password choice, the creation time and its
    // FlopDate form.
    users->Fields(1)->setAsString(name);
    users->Fields(2)->setAsString(Globals->CNVPASSWORD);
    users->Fields(3)->setAsBoolean(CHKUSEPASSWORD->isChecked());
    users->Fields(4)->setAsDateTime(now);
    users->Fields(5)->setAsString(TCorvel1::FlopDate(now));
    users->Post();
    // Closing and reopening the table, then indexing it by UserName, leaves it ordered by user
    // name for the later lookups.
    users->Close();
    users->Open();
    users->setIndexFieldNames(QStringLiteral("UserName"));

    Corvel1->ChangeUsers();
    hide();
}

void TNewUser1::CHKUSEPASSWORDChange() {
    // The warning does not uncheck the box; ValidateUser still accepts two blank passwords.
    if (CHKUSEPASSWORD->isChecked() &&
        (Password->text().isEmpty() || ConfPassword->text().isEmpty()))
        MessageDlg(QStringLiteral("You must Enter a Valid Password when Selecting Use Password."),
                   TMsgDlgType::mtWarning, mbOK);
}

void TNewUser1::HelpBtnClick() {
    // The flag makes the help window's SetUpWin choose topic 12.
    Globals->FRMNEWUSER_FLG = true;
    ShowHelpWindow(this);
}

void TNewUser1::CancelBtnClick() {
    // Hiding rather than clearing keeps the typed values for the next showing.
    hide();
}
