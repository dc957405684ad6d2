// The mail message object without a server: reading real-world encodings, surviving damaged
// input, writing a message that reads back the same, and keeping attachment names inside the
// folder they are saved into.

#include "platform/mail/MailMessage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison against the expected content instead of as an error here.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "name:size" for each attachment, in order.
QStringList attachmentSummary(const MailMessage& m) {
    QStringList out;
    // The order is that of attachments(), and the size is the part's size() after decoding, so
    // four base64-decoded bytes show as "name:4".
    for (const MailPart& p : m.attachments())
        out.append(QStringLiteral("%1:%2").arg(p.fileName).arg(p.size()));
    return out;
}

} // namespace

// QtTest runs each private slot; a slot with a matching _data slot runs once per row that the
// _data slot adds, and QFETCH reads that row's columns.
class TestMailMessage : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void damaged_data();
    void damaged();
    void addressList_data();
    void addressList();
    void deepAddressGroups_data();
    void deepAddressGroups();
    void deepGroupsInAddressList_data();
    void deepGroupsInAddressList();
    void headerFieldsOnly_data();
    void headerFieldsOnly();
    void buildThenParse();
    void saveAttachmentStaysInFolder();
    void attachmentNameSavedInside_data();
    void attachmentNameSavedInside();
    void missingAttachmentFile();
};

// Each row pairs raw message bytes with the expected sender name and address, subject, decoded
// text body and attachment summary; an empty list means no attachments.
void TestMailMessage::parse_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("fromAddress");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("attachments");

    // Headers end in bare LF and the body in CRLF, and the body reads back with LF only, so the
    // parser accepts both line ends.
    QTest::newRow("plain us-ascii") << QByteArray("From: Ann <ann@example.com>\n"
                                                  "Subject: Hi\n\n"
                                                  "Line one\r\nLine two\r\n")
                                    << "Ann"
                                    << "ann@example.com"
                                    << "Hi"
                                    << "Line one\nLine two\n"
                                    << QStringList();
    // The soft line break "=\n" in the quoted-printable body joins "un" with the following " mot"
    // on one line, and =E8/=E9 are read in the declared Latin-1 charset.
    QTest::newRow("encoded words, latin-1 quoted-printable")
        << QByteArray("From: =?ISO-8859-1?Q?Ren=E9?= <r@example.com>\n"
                      "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= =?UTF-8?B?IGF1cyBLw7Zsbg==?=\n"
                      "MIME-Version: 1.0\n"
                      "Content-Type: text/plain; charset=iso-8859-1\n"
                      "Content-Transfer-Encoding: quoted-printable\n\n"
                      "Ch=E8re amie, un=\n mot coup=E9.\n")
        << QStringLiteral("René") << "r@example.com" << QStringLiteral("Grüße aus Köln")
        << QStringLiteral("Chère amie, un mot coupé.\n") << QStringList();
    // The expected body holds a character outside Latin-1, so the base64 bytes must be decoded as
    // UTF-8.
    QTest::newRow("base64 utf-8 body")
        << QByteArray("From: b@example.com\nSubject: b64\nMIME-Version: 1.0\n"
                      "Content-Type: text/plain; charset=utf-8\n"
                      "Content-Transfer-Encoding: base64\n\n"
                      "w4ljaGVjIGV0IG1hdCDimZ8K\n")
        << ""
        << "b@example.com"
        << "b64" << QStringLiteral("Échec et mat ♟\n") << QStringList();
    // Bytes 0x93, 0x94 and 0x80 are curly quotes and the euro sign in windows-1252 but control
    // codes in Latin-1, so this row shows that the declared charset is honoured.
    QTest::newRow("windows-1252 body")
        << QByteArray("From: w@example.com\nSubject: cp\nMIME-Version: 1.0\n"
                      "Content-Type: text/plain; charset=windows-1252\n"
                      "Content-Transfer-Encoding: 8bit\n\n"
                      "\x93quoted\x94 \x80 5\n")
        << ""
        << "w@example.com"
        << "cp" << QStringLiteral("“quoted” € 5\n") << QStringList();
    // The HTML part comes first, so getting "plain" shows the choice goes by type, not by order;
    // the missing trailing newline shows the line end before a boundary belongs to the boundary.
    QTest::newRow("alternative chooses plain")
        << QByteArray("From: a@example.com\nSubject: alt\nMIME-Version: 1.0\n"
                      "Content-Type: multipart/alternative; boundary=XX\n\n"
                      "--XX\nContent-Type: text/html\n\n<p>html</p>\n"
                      "--XX\nContent-Type: text/plain\n\nplain\n--XX--\n")
        << ""
        << "a@example.com"
        << "alt"
        << "plain" << QStringList();
    // With no plain part, textBody() returns the HTML source unchanged, tags and newline included.
    QTest::newRow("html only")
        << QByteArray("From: h@example.com\nSubject: html\nMIME-Version: 1.0\n"
                      "Content-Type: text/html; charset=utf-8\n\n<p>only html</p>\n")
        << ""
        << "h@example.com"
        << "html"
        << "<p>only html</p>\n"
        << QStringList();
    // The names arrive three ways: split into two percent-encoded RFC 2231 continuations, as an
    // encoded word inside a quoted name parameter, and not at all, where a generated name ending
    // in .png matches the image/png type.
    QTest::newRow("attachments: RFC 2231 continuation, encoded word, no name")
        << QByteArray("From: f@example.com\nSubject: files\nMIME-Version: 1.0\n"
                      "Content-Type: multipart/mixed; boundary=B\n\n"
                      "--B\nContent-Type: text/plain\n\nsee files\n"
                      "--B\nContent-Type: application/pdf\n"
                      "Content-Disposition: attachment;\n"
                      " filename*0*=UTF-8''Rapport%20annuel%20;\n filename*1*=%C3%A9t%C3%A9.pdf\n"
                      "Content-Transfer-Encoding: base64\n\nAAECAw==\n"
                      "--B\nContent-Type: text/plain; name=\"=?UTF-8?B?w6l0w6kudHh0?=\"\n"
                      "Content-Disposition: attachment\n\nabc\n"
                      "--B\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\n"
                      "iVBORw==\n--B--\n")
        << ""
        << "f@example.com"
        << "files"
        << "see files"
        << QStringList{QStringLiteral("Rapport annuel été.pdf:4"), QStringLiteral("été.txt:3"),
                       QStringLiteral("attachment-3.png:4")};
    // Folder parts are stripped whether written with slashes or backslashes; ".." leaves no usable
    // name, so the generic "attachment" is used.
    QTest::newRow("attachment names lose their folders")
        << QByteArray("From: x@example.com\nSubject: paths\nMIME-Version: 1.0\n"
                      "Content-Type: multipart/mixed; boundary=B\n\n"
                      "--B\nContent-Type: text/plain\n\nbody\n"
                      "--B\nContent-Type: application/octet-stream\n"
                      "Content-Disposition: attachment; filename=\"../../etc/passwd\"\n\nx\n"
                      "--B\nContent-Type: application/octet-stream\n"
                      "Content-Disposition: attachment; filename=\"C:\\\\Windows\\\\evil.exe\"\n\n"
                      "y\n"
                      "--B\nContent-Type: application/octet-stream\n"
                      "Content-Disposition: attachment; filename=\"..\"\n\nz\n--B--\n")
        << ""
        << "x@example.com"
        << "paths"
        << "body" << QStringList{"passwd:1", "evil.exe:1", "attachment:1"};
}

void TestMailMessage::parse() {
    QFETCH(QByteArray, raw);
    const MailMessage m = MailMessage::parse(raw);
    QFETCH(QString, fromName);
    QFETCH(QString, fromAddress);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QStringList, attachments);
    // from() is one address whose name is empty when the header holds only a bare address, as the
    // rows with "" expect.
    QCOMPARE(m.from().name, fromName);
    QCOMPARE(m.from().address, fromAddress);
    QCOMPARE(m.subject(), subject);
    QCOMPARE(m.textBody(), body);
    QCOMPARE(attachmentSummary(m), attachments);
}

void TestMailMessage::damaged_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("subject"); // expected subject; "!" = MailError expected
    QTest::addColumn<QString>("bodyStart");

    // Input with no header and no body is a format error, not an empty message.
    QTest::newRow("empty") << QByteArray() << "!"
                           << "";
    QTest::newRow("only blank lines") << QByteArray("\r\n\r\n") << "!"
                                      << "";
    // The explicit length of 16 keeps the embedded zero bytes, which the single-argument
    // constructor would stop at.
    QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe\x01garbage\x00\n\x80\x81", 16) << "!"
                                  << "";
    // Neither the closing boundary nor the end of the base64 data arrives; the text part before
    // the cut must still be read.
    QTest::newRow("missing closing boundary")
        << QByteArray("Subject: cut\nMIME-Version: 1.0\n"
                      "Content-Type: multipart/mixed; boundary=B\n\n"
                      "--B\nContent-Type: text/plain\n\nstill here\n"
                      "--B\nContent-Type: application/octet-stream\n"
                      "Content-Disposition: attachment; filename=a.bin\n"
                      "Content-Transfer-Encoding: base64\n\nAAEC")
        << "cut"
        << "still here";
    // An encoded word without its closing "?=" stays as raw text, and an unreadable Date leaves
    // date() invalid while dateText() keeps the header text.
    QTest::newRow("broken encoded word and date")
        << QByteArray("Subject: =?UTF-8?Q?never_closed\nDate: the day after tomorrow\n\nbody\n")
        << "=?UTF-8?Q?never_closed"
        << "body";
    // Byte 0xE9 must still read as é under an unknown charset; only a prefix is compared, so the
    // trailing newline is not checked.
    QTest::newRow("unknown charset")
        << QByteArray("Subject: cs\nMIME-Version: 1.0\n"
                      "Content-Type: text/plain; charset=x-no-such-charset\n\ncaf\xe9\n")
        << "cs" << QStringLiteral("café");
    // A multipart type without a boundary parameter is read as a single text body.
    QTest::newRow("multipart without boundary")
        << QByteArray("Subject: nb\nMIME-Version: 1.0\nContent-Type: multipart/mixed\n\ntext\n")
        << "nb"
        << "text";
}

void TestMailMessage::damaged() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, subject);
    QFETCH(QString, bodyStart);
    // The "!" marker selects the error path: parse must throw a MailError of kind Format, and
    // returning normally fails the row.
    if (subject == QLatin1String("!")) {
        try {
            MailMessage::parse(raw);
            QFAIL("no error for a message that holds nothing");
        } catch (const MailError& e) {
            QCOMPARE(e.kind(), MailError::Kind::Format);
        }
        return;
    }
    const MailMessage m = MailMessage::parse(raw);
    QCOMPARE(m.subject(), subject);
    QVERIFY2(m.textBody().startsWith(bodyStart), qPrintable(m.textBody()));
    // Only the row whose tag begins with "broken" has a Date header, so the date checks are tied
    // to the tag instead of an extra column.
    if (QByteArray(QTest::currentDataTag()).startsWith("broken")) {
        QVERIFY(!m.date().isValid());
        QCOMPARE(m.dateText(), QStringLiteral("the day after tomorrow"));
    }
}

void TestMailMessage::addressList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("addresses"); // "name|address"

    // Both ";" and "," separate addresses; a bare address gives an empty name before the bar.
    QTest::newRow("semicolons") << "a@x.org; b@y.org" << QStringList{"|a@x.org", "|b@y.org"};
    QTest::newRow("commas") << "a@x.org,b@y.org" << QStringList{"|a@x.org", "|b@y.org"};
    QTest::newRow("separators inside a quoted name")
        << "\"Doe; John, Jr\" <j@x.org>; k@y.org"
        << QStringList{"Doe; John, Jr|j@x.org", "|k@y.org"};
    // The trailing comment "(desk: 4; floor: 2)" is not part of any result, and a colon inside
    // quotes does not start a group.
    QTest::newRow("colons and semicolons in quoted names and comments")
        << "\"Team: North; South\" <team@x.org> (desk: 4; floor: 2), \"Re: Ops;\" <ops@y.org>"
        << QStringList{"Team: North; South|team@x.org", "Re: Ops;|ops@y.org"};
    // Empty and whitespace-only pieces between separators give no entries.
    QTest::newRow("empty pieces dropped") << " ; ;a@x.org;; " << QStringList{"|a@x.org"};
    QTest::newRow("encoded name") << "=?UTF-8?B?Sm9zw6k=?= <jose@x.org>"
                                  << QStringList{QStringLiteral("José|jose@x.org")};
    // Empty text gives an empty list, not one empty address.
    QTest::newRow("empty") << "" << QStringList();
}

void TestMailMessage::addressList() {
    QFETCH(QString, text);
    QFETCH(QStringList, addresses);
    QStringList got;
    // parseAddressList is static, so it is tested without building a message; the result keeps the
    // order of the text.
    for (const MailAddress& a : MailMessage::parseAddressList(text))
        got.append(a.name + QLatin1Char('|') + a.address);
    QCOMPARE(got, addresses);
}

// 50,000 open groups ("a:a:a:...", 100 KB) in an address header: the header is left out with a
// note, and the rest of the message is read.
void TestMailMessage::deepAddressGroups_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("from");
    // to and cc are expected list sizes; notes is the full list of notes the parse must produce.
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("cc");
    QTest::addColumn<QStringList>("notes");
    QByteArray deep;
    for (int i = 0; i < 50000; ++i)
        deep += "a:";
    const QByteArray rest = "Subject: deep\r\n\r\nbody\r\n";
    const QString toNote =
        QStringLiteral("The To header opens more than 200 address groups; it was not read.");
    // The Cc field after the refused To must still be read, so the reader has to find where a
    // field ends even when it stops reading its groups.
    QTest::newRow("To") << "From: f@x.org\r\nTo: " + deep + "\r\nCc: c@x.org\r\n" + rest
                        << "f@x.org" << 0 << 1 << QStringList{toNote};
    // The header is spelled "cc" here and the note quotes that spelling, so the note takes the
    // name from the message.
    QTest::newRow("Cc") << "From: f@x.org\r\nTo: t@x.org\r\ncc: " + deep + "\r\n" + rest
                        << "f@x.org" << 1 << 0
                        << QStringList{"The cc header opens more than 200 address groups; it "
                                       "was not read."};
    // The refused From leaves from().address empty, while the parse itself still succeeds.
    QTest::newRow("From") << "From: " + deep + "\r\nTo: t@x.org\r\n" + rest << "" << 1 << 0
                          << QStringList{"The From header opens more than 200 address groups; "
                                         "it was not read."};
    // The groups are folded over a space and a tab continuation line: "a:" plus two halves of
    // 25,000 groups each makes 50,001 groups, so unfolding must come before the count.
    QTest::newRow("folded over lines")
        << "From: f@x.org\r\nTo: a:\r\n " + deep.left(50000) + "\r\n\t" + deep.left(50000) +
               "\r\nCc: c@x.org\r\n" + rest
        << "f@x.org" << 0 << 1 << QStringList{toNote};
    // The deep To sits inside a message/rfc822 part, yet the outer note list gets the To note, so
    // headers of an enclosed message face the same limit.
    QTest::newRow("in a forwarded message")
        << "From: f@x.org\r\nTo: t@x.org\r\nSubject: deep\r\nMIME-Version: 1.0\r\n"
           "Content-Type: message/rfc822\r\n\r\nFrom: g@x.org\r\nTo: " +
               deep + "\r\nSubject: inner\r\n\r\ninner body\r\n"
        << "f@x.org" << 1 << 0 << QStringList{toNote};
    // GMime takes a ";" in a comment or a quoted string for part of it, not for a group's end.
    QByteArray closedInComments, closedInQuotes;
    // Each piece is five bytes, so each string is 250,000 bytes holding 50,000 groups that stay
    // open.
    for (int i = 0; i < 50000; ++i) {
        closedInComments += "a:(;)";
        closedInQuotes += "a:\";\"";
    }
    QTest::newRow("groups closed in comments")
        << "From: f@x.org\r\nTo: " + closedInComments + "\r\nCc: c@x.org\r\n" + rest << "f@x.org"
        << 0 << 1 << QStringList{toNote};
    QTest::newRow("groups closed in quotes")
        << "From: f@x.org\r\nTo: " + closedInQuotes + "\r\nCc: c@x.org\r\n" + rest << "f@x.org" << 0
        << 1 << QStringList{toNote};
    // deep.left(400) is exactly 200 "a:" groups followed by one address, so 200 groups are read
    // with no note and the one address counts.
    QTest::newRow("200 groups are read")
        << "From: f@x.org\r\nTo: " + deep.left(400) + "t@x.org\r\n" + rest << "f@x.org" << 1 << 0
        << QStringList();
}

void TestMailMessage::deepAddressGroups() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, from);
    QFETCH(int, to);
    QFETCH(int, cc);
    QFETCH(QStringList, notes);
    const MailMessage m = MailMessage::parse(raw);
    // Every row expects subject "deep"; in the forwarded row this is the outer subject.
    QCOMPARE(m.subject(), QString("deep"));
    QCOMPARE(m.from().address, from);
    QCOMPARE(m.to().size(), to);
    QCOMPARE(m.cc().size(), cc);
    QCOMPARE(m.notes(), notes);
}

// The same text typed or taken into a reply's address box.
void TestMailMessage::deepGroupsInAddressList_data() {
    QTest::addColumn<QString>("group");
    QTest::newRow("open groups") << "a:";
    QTest::newRow("groups closed in comments") << "a:(;)";
    QTest::newRow("groups closed in quotes") << "a:\";\"";
}

void TestMailMessage::deepGroupsInAddressList() {
    QFETCH(QString, group);
    // 50,000 copies make 100,000 or 250,000 characters, depending on the row.
    const QString deep = group.repeated(50000);
    const QList<MailAddress> list = MailMessage::parseAddressList("t@x.org; " + deep);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].address, QString("t@x.org"));
    // The deep text is returned as a single entry whose address is the whole text unchanged, with
    // no note and no error.
    QCOMPARE(list[1].address, deep);
}

// Lines of a body or an attachment that look like address fields are the message's text, handed
// on as they are; a real address list holding ":" and ";" in quotes and comments reads.
void TestMailMessage::headerFieldsOnly_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("to"); // "name|address"
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("attachment");

    QByteArray stops;
    QString stopsRead;
    // Each stop line holds two colons, the shape of a group opener, and 110 lines put more than
    // 200 colons in the body.
    for (int i = 0; i < 110; ++i) {
        stops += "  06:00:00 stop 0\r\n";
        stopsRead += "  06:00:00 stop 0\n";
    }
    // The "To: Berlin" line follows the blank line, so it is body text: to() holds only the
    // header's address, and the body keeps it with CRLF read as LF.
    QTest::newRow("body paragraph")
        << "From: f@x.org\r\nTo: t@x.org\r\nSubject: trip\r\n\r\nTimes below.\r\n\r\n"
           "To: Berlin, leaving Monday\r\n" +
               stops
        << QStringList{"|t@x.org"} << "Times below.\n\nTo: Berlin, leaving Monday\n" + stopsRead
        << QByteArray();

    // A "from:" line followed by 201 "keyN: value" lines puts more than 200 colons inside an
    // attachment.
    QByteArray yaml = "from:\r\n";
    for (int i = 0; i < 201; ++i)
        yaml += "  key" + QByteArray::number(i) + ": value\r\n";
    // The CRLF before "--B--" belongs to the boundary, so the attachment data equals the YAML
    // bytes exactly, CRLF ends included.
    QTest::newRow("YAML attachment")
        << "From: f@x.org\r\nTo: t@x.org\r\nSubject: route\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=B\r\n\r\n"
           "--B\r\nContent-Type: text/plain\r\n\r\nsee file\r\n"
           "--B\r\nContent-Type: application/x-yaml\r\n"
           "Content-Disposition: attachment; filename=route.yaml\r\n\r\n" +
               yaml + "\r\n--B--\r\n"
        << QStringList{"|t@x.org"} << "see file" << yaml;

    // The To header folds onto a line starting with a space; colons and semicolons in quotes and
    // comments must neither open groups nor split addresses.
    QTest::newRow("quoted names and comments")
        << QByteArray("From: f@x.org\r\nTo: \"Team: North; South\" <team@x.org> (desk: 4; "
                      "floor: 2),\r\n \"Re: Ops;\" <ops@y.org>\r\nSubject: s\r\n\r\nhi\r\n")
        << QStringList{"Team: North; South|team@x.org", "Re: Ops;|ops@y.org"} << "hi\n"
        << QByteArray();
}

void TestMailMessage::headerFieldsOnly() {
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, to);
    QFETCH(QString, body);
    QFETCH(QByteArray, attachment);
    const MailMessage m = MailMessage::parse(raw);
    QStringList got;
    for (const MailAddress& a : m.to())
        got.append(a.name + QLatin1Char('|') + a.address);
    QCOMPARE(got, to);
    QCOMPARE(m.textBody(), body);
    if (!attachment.isEmpty()) {
        QCOMPARE(m.attachments().size(), 1);
        QCOMPARE(m.attachments()[0].data, attachment);
    }
    // No row may produce a note, so none of these texts trip the group limit.
    QCOMPARE(m.notes(), QStringList());
}

// Builds a message with non-ASCII headers, awkward body lines and two attachments, checks the
// bytes follow mail transport rules, then parses them back and compares field by field.
void TestMailMessage::buildThenParse() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray binary;
    // Since 7 and 256 share no factor, the first 256 bytes take every value once, so the data
    // holds zero bytes and high bytes.
    for (int i = 0; i < 3000; ++i)
        binary.append(char(i * 7 % 256));
    // The non-ASCII file name must survive as the attachment name when read back.
    const QString file = dir.filePath(QStringLiteral("données.bin"));
    {
        // The inner scope closes the file, so all 3000 bytes are written before addAttachmentFile
        // reads it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(binary);
    }

    MailMessage out;
    out.setFrom(QStringLiteral("Zoë Writer <zoe@example.com>"));
    // The comma inside the quoted name must not split it, so two addresses come back.
    out.setTo(QStringLiteral("a@example.org; \"Last, First\" <b@example.org>"));
    out.setCc(QStringLiteral("c@example.net"));
    out.setSubject(QStringLiteral("Überweisung – März"));
    out.setDate(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9), QTimeZone(3600)));
    // Lines starting with "." and "From " and a 120-character line must all come back unchanged
    // through whatever encoding toBytes picks.
    const QString body = QStringLiteral("Grüße,\n.a line with a leading dot\nFrom the start\n") +
                         QString(120, QLatin1Char('x')) + QStringLiteral("\nEnd\n");
    out.setTextBody(body);
    out.addAttachmentFile(file);
    out.addAttachment(QStringLiteral("notes.txt"), "plain notes\n", QStringLiteral("text/plain"));

    const QByteArray raw = out.toBytes();
    // Mail is 7-bit with CRLF line ends and lines of at most 998 characters.
    for (char c : raw)
        QVERIFY2(uchar(c) < 128, "8-bit byte in the written message");
    // A doubled CR would appear if a line already ending in CRLF got another CR.
    QVERIFY(!raw.contains("\r\r"));
    // Equal counts of "\n" and "\r\n" mean every LF is preceded by a CR.
    QCOMPARE(raw.count("\n"), raw.count("\r\n"));
    // split('\n') leaves the CR on each line, so 999 allows 998 characters plus that CR.
    for (const QByteArray& line : raw.split('\n'))
        QVERIFY(line.size() <= 999);

    const MailMessage in = MailMessage::parse(raw);
    QCOMPARE(in.from(), out.from());
    QCOMPARE(in.from().name, QStringLiteral("Zoë Writer"));
    QCOMPARE(in.to(), out.to());
    QCOMPARE(in.to().size(), 2);
    QCOMPARE(in.cc(), out.cc());
    QCOMPARE(in.subject(), out.subject());
    QCOMPARE(in.date(), out.date());
    // No Message-ID was set, so toBytes must supply one.
    QVERIFY(!in.messageId().isEmpty());
    QCOMPARE(in.textBody(), body);
    // "plain notes\n" is 12 bytes, and the 3000-byte file keeps its full size after the base64
    // round trip.
    QCOMPARE(attachmentSummary(in),
             (QStringList{QStringLiteral("données.bin:3000"), QStringLiteral("notes.txt:12")}));
    QCOMPARE(in.attachments()[0].data, binary);

    // A received message forwarded: the body is replaced, the attachments travel along.
    MailMessage forward = in;
    // clearBody drops the body before a new one is set, while the attachments copied from the
    // parsed message stay and are written again.
    forward.clearBody();
    forward.setTextBody(QStringLiteral("See below"));
    const MailMessage again = MailMessage::parse(forward.toBytes());
    QCOMPARE(again.textBody(), QStringLiteral("See below"));
    QCOMPARE(attachmentSummary(again), attachmentSummary(in));
}

void TestMailMessage::saveAttachmentStaysInFolder() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("EMailAttm"));
    QVERIFY(QDir().mkpath(folder));

    MailMessage m;
    // addAttachment strips the folder parts at once, so the stored name is already "escape.txt"
    // before any save.
    m.addAttachment(QStringLiteral("../../escape.txt"), "payload");
    m.addAttachment(QStringLiteral("linked.txt"), "other");
    QCOMPARE(m.attachments()[0].fileName, QStringLiteral("escape.txt"));

    // saveAttachment returns the full path it wrote.
    const QString written = m.saveAttachment(0, folder);
    QCOMPARE(written, QDir(folder).filePath(QStringLiteral("escape.txt")));
    QCOMPARE(readFile(written), QByteArray("payload"));
    // Nothing was written in the parent of the folder.
    QVERIFY(!QFile::exists(root.filePath(QStringLiteral("escape.txt"))));

    // A link waiting in the folder under the attachment's name is not written through.
    const QString outside = root.filePath(QStringLiteral("outside.txt"));
    {
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    // A link under the second attachment's name points at a file outside the folder; saving must
    // throw and leave that file's contents alone.
    QVERIFY(QFile::link(outside, QDir(folder).filePath(QStringLiteral("linked.txt"))));
    QVERIFY_THROWS_EXCEPTION(MailError, m.saveAttachment(1, folder));
    QCOMPARE(readFile(outside), QByteArray("untouched"));

    // Index 2 is past the two attachments, so it throws instead of writing.
    QVERIFY_THROWS_EXCEPTION(MailError, m.saveAttachment(2, folder));
    // A folder that does not exist is an error; it is not created.
    QVERIFY_THROWS_EXCEPTION(MailError, m.saveAttachment(0, root.filePath("no-such-folder")));
}

void TestMailMessage::attachmentNameSavedInside_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved"); // the name of the file written
    // Names are cut to fit 255 bytes counted in UTF-8, keeping any extension.
    const QString longStem(400000, QLatin1Char('a'));
    const QString wideStem(200000, QChar(0x00e9));               // two bytes each
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, two halves
    // A name starting with a colon is kept whole and still written inside the folder.
    QTest::newRow("colon first: not a resource path") << ":x.txt"
                                                      << ":x.txt";
    QTest::newRow("colon and slash") << ":/etc/x.txt"
                                     << "x.txt";
    // 251 characters plus ".txt" is exactly 255 bytes.
    QTest::newRow("400,000 characters") << longStem + ".txt" << longStem.left(251) + ".txt";
    QTest::newRow("400,000 characters, no extension") << longStem << longStem.left(255);
    // Each é is two bytes: 125 × 2 + 4 = 254, and 126 would give 256, so 125 is the most that
    // fits.
    QTest::newRow("two-byte characters") << wideStem + ".pdf" << wideStem.left(125) + ".pdf";
    // Each emoji is four bytes: 62 × 4 + 4 = 252, and 63 would give 256; cutting on whole
    // characters never splits a surrogate pair.
    QTest::newRow("four-byte characters kept whole")
        << emoji.repeated(100) + ".txt" << emoji.repeated(62) + ".txt";
}

// Whatever the name, the file lands in the folder, under a name the file system takes, at once.
void TestMailMessage::attachmentNameSavedInside() {
    QFETCH(QString, name);
    QFETCH(QString, saved);
    QTemporaryDir root, elsewhere;
    QVERIFY(root.isValid() && elsewhere.isValid());
    const QString before = QDir::currentPath();
    // The current directory is moved to an empty folder and restored right after the save, so any
    // write outside the target folder shows up there.
    QDir::setCurrent(elsewhere.path()); // where a name taken as a resource path would land
    const QString folder = root.filePath(QStringLiteral("EMailAttm"));
    QVERIFY(QDir().mkpath(folder));

    MailMessage m;
    m.addAttachment(name, "payload");
    const QString written = m.saveAttachment(0, folder);
    QDir::setCurrent(before);

    // The returned path is the folder and the saved name joined by "/".
    QCOMPARE(written, folder + QLatin1Char('/') + saved);
    // The stored name must be within 255 UTF-8 bytes after the save, so the shortened name is the
    // one kept.
    QVERIFY(m.attachments()[0].fileName.toUtf8().size() <= 255);
    // The folder holds exactly one file, under the expected name.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{saved});
    QCOMPARE(readFile(written), QByteArray("payload"));
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    // The root holds only the folder, so nothing landed beside it.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"EMailAttm"});
}

void TestMailMessage::missingAttachmentFile() {
    MailMessage m;
    try {
        // A file that cannot be read throws a File-kind MailError whose message names the file,
        // and no attachment is added.
        m.addAttachmentFile(QStringLiteral("/nonexistent/folder/file.pdf"));
        QFAIL("a missing file was attached");
    } catch (const MailError& e) {
        QCOMPARE(e.kind(), MailError::Kind::File);
        QVERIFY(e.message().contains(QStringLiteral("file.pdf")));
    }
    QCOMPARE(m.attachmentCount(), 0);
}

// Builds a main that runs the tests with a QCoreApplication and no GUI; the moc include is needed
// because this Q_OBJECT class is declared in the .cpp.
QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mailmessage.moc"
