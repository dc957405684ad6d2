// Sortable date text, the reverse searches, and the two password forms.

#include "core/Corvel.h"
#include "core/NewUser.h"

#include <QTest>

// Every test slot is data-driven: QTest calls each X_data slot first and then runs X once per row
// it added, pulling that row's columns by name with QFETCH.
class DatesTest : public QObject {
    Q_OBJECT
private slots:
    void flopDate_data();
    void flopDate();
    void flopDateUnpadded_data();
    void flopDateUnpadded();
    void flopDateSortsByTime_data();
    void flopDateSortsByTime();
    void unFlopDate_data();
    void unFlopDate();
    void inStrRev_data();
    void inStrRev();
    void inStrRev2_data();
    void inStrRev2();
    void conversionRoundTrip_data();
    void conversionRoundTrip();
    void conversionDropsUnknownCharacters();
    void conversionKnownPairs_data();
    void conversionKnownPairs();
    void loginHash();
};

// Rows pair a date-time with the 14-digit year, month, day, hour, minute and second text, each
// field zero-padded. For example, 07:08:09 on 2024-03-05 gives "20240305070809", and the 999
// milliseconds in the last row leave no trace.
void DatesTest::flopDate_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(17, 28, 39))
                               << "20240305172839";
    QTest::newRow("time pieces padded")
        << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)) << "20240305070809";
    QTest::newRow("midnight") << QDateTime(QDate(2023, 12, 31), QTime(0, 0, 0))
                              << "20231231000000";
    QTest::newRow("new year") << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << "20240101000000";
    QTest::newRow("november") << QDateTime(QDate(2024, 11, 9), QTime(10, 5, 7))
                              << "20241109100507";
    QTest::newRow("quarter past nine")
        << QDateTime(QDate(2022, 1, 10), QTime(9, 15, 0)) << "20220110091500";
    QTest::newRow("milliseconds dropped")
        << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 999)) << "20240305070809";
}

void DatesTest::flopDate() {
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(TCorvel1::FlopDate(when), text);
}

// Records stored before the time was padded are still found by the form they were stored in.
void DatesTest::flopDateUnpadded_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    // Each time field is appended without padding. So 09:15:00 becomes "9", "15", "0", giving 12
    // characters, and midnight gives only three zeros after the date. The text length therefore
    // varies from 11 to 14.
    QTest::newRow("quarter past nine")
        << QDateTime(QDate(2022, 1, 10), QTime(9, 15, 0)) << "202201109150";
    QTest::newRow("november") << QDateTime(QDate(2024, 11, 9), QTime(10, 5, 7)) << "202411091057";
    QTest::newRow("midnight") << QDateTime(QDate(2023, 12, 31), QTime(0, 0, 0)) << "20231231000";
}

void DatesTest::flopDateUnpadded() {
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(TCorvel1::FlopDateUnpadded(when), text);
}

// Texts of one day sort by their time.
void DatesTest::flopDateSortsByTime_data() {
    QTest::addColumn<QTime>("earlier");
    QTest::addColumn<QTime>("later");
    QTest::newRow("hours") << QTime(9, 15, 0) << QTime(10, 5, 7);
    QTest::newRow("minutes") << QTime(10, 5, 7) << QTime(10, 40, 0);
    QTest::newRow("seconds") << QTime(23, 59, 8) << QTime(23, 59, 30);
    QTest::newRow("midnight") << QTime(0, 0, 0) << QTime(0, 0, 1);
}

void DatesTest::flopDateSortsByTime() {
    QFETCH(QTime, earlier);
    QFETCH(QTime, later);
    const QDate day(2024, 3, 5);
    // Both values share one day, so only the time digits decide the string comparison. Fixed-width
    // padding is what keeps text order equal to time order. Unpadded, 09:15:00 would end "9150"
    // and 10:05:07 would end "1057", and '9' > '1' would sort them backwards.
    QVERIFY(TCorvel1::FlopDate(QDateTime(day, earlier)) < TCorvel1::FlopDate(QDateTime(day, later)));
}

// The display text never shows a time the stored text does not say without doubt.
void DatesTest::unFlopDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("padded") << "20240305172839"
                            << "03/05/2024 17:28";
    QTest::newRow("padded morning") << "20220110091500"
                                    << "01/10/2022 09:15";
    QTest::newRow("padded midnight") << "20240305000000"
                                     << "03/05/2024 00:00";
    // Hour 25, minute 60 and second 70 are not a valid time, so the display falls back to the date
    // alone even though the text has full padded width.
    QTest::newRow("padded, no such time") << "20240305256070"
                                          << "03/05/2024";
    // The older form: hour, minute and second without leading zeros.
    QTest::newRow("old, one digit each") << "20240305789"
                                         << "03/05/2024 07:08";
    QTest::newRow("old midnight") << "20231231000"
                                  << "12/31/2023 00:00";
    // The row expects "9305" to give 09:30 as its single reading, for example 9:30:5, since a
    // 93-hour split is impossible.
    QTest::newRow("old, one reading") << "202403059305"
                                      << "03/05/2024 09:30";
    // "17289" expects 17:28:9, because a split such as 1:72:89 fails the minute and second ranges.
    QTest::newRow("old, five digits") << "2024030517289"
                                      << "03/05/2024 17:28";
    QTest::newRow("old, ten o'clock") << "202403051000"
                                      << "03/05/2024 10:00";
    // "9150" fits both 9:15:0 and 9:1:50, so no time is shown and only the date remains.
    QTest::newRow("old 09:15:0 or 09:01:50") << "202201109150"
                                             << "01/10/2022";
    QTest::newRow("old 10:05:07 or 01:00:57") << "202411091057"
                                              << "11/09/2024";
    QTest::newRow("old 23:05:09 or 02:35:09") << "202403052359"
                                              << "03/05/2024";
    // Two digits cannot be split into hour, minute and second, so only the date is shown.
    QTest::newRow("two digits of time") << "2024030510"
                                        << "03/05/2024";
    QTest::newRow("not digits") << "20240305ab12"
                                << "03/05/2024";
    QTest::newRow("date only") << "20240305"
                               << "03/05/2024";
    // Empty input yields empty output, not a bare separator.
    QTest::newRow("empty") << ""
                           << "";
}

void DatesTest::unFlopDate() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(TCorvel1::UnFlopDate(text), shown);
}

// The expected values are 1-based positions of the last match, with -1 when the character is
// absent. In the path, the last '/' is at index 18, so the result is 19. Matching is
// case-sensitive: 'A' in "aAa" gives 2.
void DatesTest::inStrRev_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("c");
    QTest::addColumn<int>("pos");
    QTest::newRow("path") << "/Users/x/Favorites/a.url" << QChar('/') << 19;
    QTest::newRow("absent") << "abc" << QChar('/') << -1;
    QTest::newRow("empty") << "" << QChar('/') << -1;
    QTest::newRow("case") << "aAa" << QChar('A') << 2;
}

void DatesTest::inStrRev() {
    QFETCH(QString, text);
    QFETCH(QChar, c);
    QFETCH(int, pos);
    QCOMPARE(TCorvel1::InStrRev(text, c), pos);
}

// Same 1-based convention for a substring: "bc" last starts at index 4 of "abcabc", giving 5. An
// empty search gives the text length, and a search longer than the text gives -1.
void DatesTest::inStrRev2_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("pos");
    QTest::newRow("point") << "a.b.c"
                           << "." << 4;
    QTest::newRow("repeated") << "abcabc"
                              << "bc" << 5;
    QTest::newRow("longer search") << "ab"
                                   << "abc" << -1;
    QTest::newRow("empty search") << "abc"
                                  << "" << 3;
    QTest::newRow("case") << "ABcabc"
                          << "AB" << 1;
}

void DatesTest::inStrRev2() {
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(int, pos);
    QCOMPARE(TCorvel1::InStrRev2(text, search), pos);
}

void DatesTest::conversionRoundTrip_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("mixed case") << "Secret42";
    QTest::newRow("punctuation") << "!\"#$%&'()*+,-./:;<=>?@[]^_{|}~";
}

// Converting preserves length and changes any non-empty text. Unconverting must restore the typed
// text exactly, and FirstUnconvertible returns a null QChar when every character belongs to the
// alphabet.
void DatesTest::conversionRoundTrip() {
    QFETCH(QString, typed);
    TNewUser1 dialog;
    const QString stored = dialog.ConvertPassword(typed);
    QCOMPARE(stored.size(), typed.size());
    if (!typed.isEmpty())
        QVERIFY(stored != typed);
    QCOMPARE(dialog.UnConvertPassword(stored), typed);
    QVERIFY(dialog.FirstUnconvertible(typed).isNull());
}

void DatesTest::conversionDropsUnknownCharacters() {
    TNewUser1 dialog;
    // Each alphabet holds 92 different characters.
    QSet<QChar> plain, converted;
    // The alphabets are read from index 1 through 92, one character per entry. Both sets must
    // reach 92 members, because a repeated character would make the mapping not one-to-one and
    // break the round trip.
    for (int k = 1; k <= 92; ++k) {
        plain.insert(dialog.ALPHA_ARR[k].at(0));
        converted.insert(dialog.ALPHCNV_ARR[k].at(0));
    }
    QCOMPARE(plain.size(), 92);
    QCOMPARE(converted.size(), 92);

    // FirstUnconvertible reports the first character outside the alphabet, here the blank, and 'ä'
    // (U+00E4) in the second call.
    QCOMPARE(dialog.FirstUnconvertible("ab cd"), QChar(' '));
    QCOMPARE(dialog.FirstUnconvertible(QString::fromUtf8("pässword")), QChar(0xE4));
    // Conversion silently drops the blank, so the five typed characters come back as the
    // four-character "abcd".
    QCOMPARE(dialog.UnConvertPassword(dialog.ConvertPassword("ab cd")), QString("abcd"));
}

// The stored form of passwords in the site and mail-account tables, as the mobile companion
// reads and writes it: every one of the 92 pairs, worked out by hand, in both directions.
void DatesTest::conversionKnownPairs_data() {
    QTest::addColumn<bool>("toStored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // The first four rows together hold 10 + 26 + 26 + 30 = 92 characters, so every alphabet entry
    // is checked once in each direction.
    const struct {
        const char* name;
        const char* typed;
        const char* stored;
    } pairs[] = {
        {"digits", "0123456789", "r#,{hnPkHF"},
        {"capitals", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "BV>p}q%Tw70/f]<5ajs;gUe+dW"},
        {"small letters", "abcdefghijklmnopqrstuvwxyz", "zE3y.c(ORoI)S^_t|2-@Q![LNm"},
        {"punctuation", R"x(!"#$%&'()*+,-./:;<=>?@[]^_{|}~)x",
         R"x(*YbDl1vZXK&JCG:8x9$'"4u?6=Mi~A)x"},
        {"password", "Secret42", "s.32.@h,"},
        {"account password", "pop-Pass_9", "t_tC5z--=F"},
    };
    for (const auto& p : pairs) {
        // Each pair adds two rows, such as "digits to stored" and "digits to typed", so both
        // ConvertPassword and UnConvertPassword are checked against the same hand-worked text.
        QTest::addRow("%s to stored", p.name) << true << p.typed << p.stored;
        QTest::addRow("%s to typed", p.name) << false << p.stored << p.typed;
    }
    // Blank, backslash, back quote and anything beyond ASCII belong to neither alphabet.
    QTest::newRow("typed outside the alphabet")
        << true << QString::fromUtf8("a b\\c`d\u00e9") << "zE3y";
    QTest::newRow("stored outside the alphabet")
        << false << QString::fromUtf8("z E\\3`y\u00e9") << "abcd";
}

void DatesTest::conversionKnownPairs() {
    QFETCH(bool, toStored);
    QFETCH(QString, text);
    QFETCH(QString, result);
    TNewUser1 dialog;
    // One slot serves both directions; toStored picks which conversion runs on the row's text.
    QCOMPARE(toStored ? dialog.ConvertPassword(text) : dialog.UnConvertPassword(text), result);
}

void DatesTest::loginHash() {
    // The hashed form is expected to be exactly 25 characters and must not contain the password
    // itself.
    const QString stored = TNewUser1::HashLoginPassword("Secret42");
    QCOMPARE(stored.size(), 25);
    QVERIFY(!stored.contains("Secret42"));
    QVERIFY(TNewUser1::CheckLoginPassword("Secret42", stored));
    // Checking is case-sensitive, and an empty password must not match a stored hash.
    QVERIFY(!TNewUser1::CheckLoginPassword("secret42", stored));
    QVERIFY(!TNewUser1::CheckLoginPassword("", stored));
    QVERIFY(TNewUser1::HashLoginPassword("Secret42") != stored); // salted
    // Passing the plain password as the stored value must fail, so an unhashed stored value never
    // matches; a null stored value must also fail.
    QVERIFY(!TNewUser1::CheckLoginPassword("Secret42", "Secret42"));
    QVERIFY(!TNewUser1::CheckLoginPassword("x", QString()));
}

QTEST_MAIN(DatesTest)
#include "tst_dates.moc"
