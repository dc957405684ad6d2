// Writes a large data root for the benchmarks: one user "Bench" with 100,000 bookmarks,
// 10,000 site passwords, 1,000 lists with 10,000 pages, 50,000 saved messages and 500 folders.
// Usage: bench_gen_dataroot <folder>

#include "core/NewUser.h"
#include "forms/TableCatalogue.h"
#include "platform/table/Dataset.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <cstdio>

namespace {
// Date fields are padded to two digits, time fields are not: the base time 2020-01-01 08:00:00
// gives "20200101" followed by "8", "0" and "0", that is "20200101800".
QString flop(const QDateTime& t) {
    return QString::number(t.date().year()) +
           QStringLiteral("%1%2")
               .arg(t.date().month(), 2, 10, QLatin1Char('0'))
               .arg(t.date().day(), 2, 10, QLatin1Char('0')) +
           QString::number(t.time().hour()) + QString::number(t.time().minute()) +
           QString::number(t.time().second());
}

// Creates a fresh table file from the catalogue's field list for the named table and appends count
// records; the callback sets the fields between Append and Post, and the file is written once by
// SaveToFile after the last Post.
void fill(const QString& path, const QString& table, int count,
          const std::function<void(TClientDataSet&, int)>& row) {
    TClientDataSet ds;
    ds.setFieldDefs(TableCatalogue::Fields(table));
    ds.setFileName(path);
    ds.CreateDataSet();
    for (int i = 0; i < count; ++i) {
        ds.Append();
        row(ds, i);
        ds.Post();
    }
    ds.SaveToFile();
    ds.Close();
}

// Twelve names, picked by group(i) with i % 12, so each name recurs every 12 records.
const char* const kGroups[] = {"Art",    "Business", "Computers", "Finance", "Games",  "Downloads",
                               "Health", "Internet", "Travel",    "Music",   "Videos", "News"};
// Fourteen words, picked by word(i) with i % 14.
const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                              "hotel", "india", "juliet",  "kilo",  "lima", "mike",    "november"};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without the folder argument the program prints its usage and returns 2 before writing
    // anything.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString user = root + QStringLiteral("/Bench");
    // mkpath makes the root and the user folder in one call and succeeds if they already exist.
    QDir().mkpath(user);
    // A fixed seed makes the random page numbers in the bookmark URLs the same on every run.
    QRandomGenerator rng(42);
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
    // Records are 97 seconds apart from the base time; record 100,000 falls 9,700,000 seconds,
    // about 112 days, later.
    auto when = [&](int i) { return base.addSecs(qint64(i) * 97); };
    auto word = [&](int i) { return QString::fromLatin1(kWords[i % 14]); };
    auto group = [&](int i) { return QString::fromLatin1(kGroups[i % 12]); };
    auto priority = [&](int i) {
        // A two-digit rank from 01 to 10 before "-Keep": i = 0 gives "01-Keep", i = 9 gives
        // "10-Keep", and i = 10 starts again at "01-Keep".
        return QStringLiteral("%1-Keep").arg(1 + i % 10, 2, 10, QLatin1Char('0'));
    };
    auto folder = [&](int i) { return QStringLiteral("Folder%1").arg(i % 500); };
    // Most records are filed in one of the 50 top-level folders, one in ten at the top level.
    auto filedIn = [&](int i) { return i % 10 == 0 ? QString() : folder(i % 50); };

    // The users table holds exactly one record, for the user whose folder was made above.
    fill(root + "/Users.cds", "Users.cds", 1, [&](TClientDataSet& d, int) {
        d.Fields(1)->setAsString("Bench");
        d.Fields(3)->setAsBoolean(false);
        d.Fields(5)->setAsString(flop(base));
    });
    // The first 50 folders get an empty parent and 0 in field 3; from 50 up, folder i takes
    // folder(i / 10) as parent and i / 10 + 1, so Folder123 goes under Folder12 with 13, and each
    // of Folder5 to Folder49 gets ten children.
    fill(user + "/FavFolders.cds", "FavFolders.cds", 500, [&](TClientDataSet& d, int i) {
        d.Fields(1)->setAsString(i < 50 ? QString() : folder(i / 10));
        d.Fields(2)->setAsString(folder(i));
        d.Fields(3)->setAsInteger(i < 50 ? 0 : i / 10 + 1);
        d.Fields(4)->setAsDateTime(when(i));
        d.Fields(5)->setAsString(QStringLiteral("ABCPDE").mid(i % 6, 1));
    });
    fill(user + "/Urls.cds", "Urls.cds", 100000, [&](TClientDataSet& d, int i) {
        // The record number makes each host unique; record 3 gives "site3.delta.example.com".
        const QString host = QStringLiteral("site%1.%2.example.com").arg(i).arg(word(i));
        d.Fields(1)->setAsString(host);
        d.Fields(2)->setAsString(QStringLiteral("https://www.") + host + QStringLiteral("/page/") +
                                 QString::number(rng.bounded(100000)));
        d.Fields(3)->setAsString(QStringLiteral("https://www.") + host + "/");
        d.Fields(5)->setAsString(group(i));
        d.Fields(6)->setAsString(priority(i));
        d.Fields(7)->setAsString(word(i));
        d.Fields(8)->setAsString(word(i / 3));
        d.Fields(9)->setAsString(
            QStringLiteral("Notes about %1, kept for later reading.").arg(host));
        d.Fields(11)->setAsString(filedIn(i));
        // Matches filedIn: a record in folder(i % 50) gets i % 50 + 1, and the top-level tenth
        // gets 0; record 57 is in Folder7 with 8.
        d.Fields(12)->setAsLargeInt(i % 10 == 0 ? 0 : i % 50 + 1);
        d.Fields(13)->setAsString(flop(when(i)));
        d.Fields(14)->setAsDateTime(when(i));
    });
    // One converter serves every password record; each plain password goes through ConvertPassword
    // before it is stored in field 6.
    TNewUser1 conv;
    fill(user + "/Passwords.cds", "Passwords.cds", 10000, [&](TClientDataSet& d, int i) {
        const QString host = QStringLiteral("login%1.example.org").arg(i);
        d.Fields(1)->setAsString(QStringLiteral("Company %1").arg(i));
        d.Fields(2)->setAsString(host);
        d.Fields(3)->setAsString(QStringLiteral("https://") + host + "/");
        d.Fields(5)->setAsString(QStringLiteral("user%1").arg(i));
        d.Fields(6)->setAsString(conv.ConvertPassword(QStringLiteral("Qx7!pw%1").arg(i)));
        d.Fields(8)->setAsString(group(i));
        d.Fields(9)->setAsString(priority(i));
        d.Fields(10)->setAsString(word(i));
        d.Fields(14)->setAsString(filedIn(i));
        d.Fields(15)->setAsLargeInt(i % 10 == 0 ? 0 : i % 50 + 1);
        d.Fields(16)->setAsString(flop(when(i)));
        d.Fields(17)->setAsDateTime(when(i));
    });
    fill(user + "/Lists.cds", "Lists.cds", 1000, [&](TClientDataSet& d, int i) {
        d.Fields(1)->setAsString(QStringLiteral("List%1").arg(i, 4, 10, QLatin1Char('0')));
        d.Fields(2)->setAsString(QStringLiteral("Pages to read, set %1").arg(i));
        d.Fields(5)->setAsString(group(i));
        d.Fields(6)->setAsString(priority(i));
        d.Fields(7)->setAsString(QStringLiteral(" 9:30 AM"));
        d.Fields(8)->setAsString(QStringLiteral(" 2 Minutes"));
        d.Fields(9)->setAsBoolean(false);
        d.Fields(10)->setAsBoolean(i % 7 == 0);
        d.Fields(11)->setAsString(flop(when(i)));
        d.Fields(12)->setAsDateTime(when(i));
    });
    fill(user + "/ListDetl.cds", "ListDetl.cds", 10000, [&](TClientDataSet& d, int i) {
        // Ten pages per list: records 0 to 9 belong to List0000, 10 to 19 to List0001, and so on
        // up to List0999, the 1,000 list names written above.
        d.Fields(1)->setAsString(QStringLiteral("List%1").arg(i / 10, 4, 10, QLatin1Char('0')));
        d.Fields(2)->setAsString(QStringLiteral("page%1.example.net").arg(i));
        d.Fields(3)->setAsString(QStringLiteral("https://page%1.example.net/").arg(i));
        d.Fields(4)->setAsString(flop(when(i)));
    });
    fill(user + "/EMail.cds", "EMail.cds", 50000, [&](TClientDataSet& d, int i) {
        d.Fields(1)->setAsInteger(i);
        d.Fields(2)->setAsString(QStringLiteral("sender%1@example.com").arg(i % 300));
        d.Fields(3)->setAsString(QStringLiteral("Sender %1").arg(i % 300));
        d.Fields(4)->setAsString(QStringLiteral("bench@example.com"));
        d.Fields(5)->setAsString(QStringLiteral("Bench"));
        d.Fields(7)->setAsString(
            QStringLiteral("Subject line number %1 about %2").arg(i).arg(word(i)));
        // One message in four, those with i divisible by 4, gets "S"; the other three get "R".
        d.Fields(8)->setAsString(i % 4 ? QStringLiteral("R") : QStringLiteral("S"));
        d.Fields(9)->setAsString(when(i).toString(QStringLiteral("dd MMM yyyy hh:mm:ss")));
        // The text, with the message number filled in, is repeated three times, so each stored
        // body is three copies of the same text.
        d.Fields(10)->setAsString(QStringLiteral("Hello,\n\nThis is message %1. It has a few lines "
                                                 "of text, as mail does.\n\nRegards,\nSender\n")
                                      .arg(i)
                                      .repeated(3));
        d.Fields(12)->setAsString(QString());
        d.Fields(13)->setAsString(flop(when(i)));
        d.Fields(14)->setAsDateTime(when(i));
        d.Fields(15)->setAsString(flop(when(i)));
        d.Fields(17)->setAsString(filedIn(i));
        d.Fields(18)->setAsLargeInt(i % 10 == 0 ? 0 : i % 50 + 1);
    });
    // Twelve group records, one per name in kGroups.
    fill(user + "/Group.cds", "Group.cds", 12, [&](TClientDataSet& d, int i) {
        d.Fields(1)->setAsString(group(i));
        d.Fields(2)->setAsString(group(i) + QStringLiteral(" Description"));
        d.Fields(3)->setAsString(flop(when(i)));
    });
    std::printf("wrote %s\n", qPrintable(root));
    return 0;
}
