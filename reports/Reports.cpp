// The four reports: which table each walks, its heading, its row and the lines under it.

#include "core/Corvel.h"
#include "platform/table/Dataset.h"
#include "reports/PrntRept.h"

void TPrntRpt1::DetailRecords(TClientDataSet* table, const QString& filter, const char* first,
                              const char* second) {
    // The filter stays on the table after the walk, and each call replaces the previous one, so
    // the lines printed always belong to the current main record.
    table->setFilter(filter);
    const DisabledControls quiet(table);
    TField* a = table->FieldByName(QLatin1String(first));
    TField* b = table->FieldByName(QLatin1String(second));
    table->First();
    // A selection with no records prints no line. Each record takes one step through NextLine,
    // which can start a new page with the report's heading before the line.
    while (!table->Eof()) {
        NextLine();
        // Both texts are cut to 70 characters and then, with an ellipsis, to the room left. The
        // first ends 0.05 inch before the second column: at 600 units per inch it stops at printer
        // x 2670, or at m_right if that is smaller.
        PrintFitted(UnitsX(3200), LineY(), ColumnRight(45000), a->AsString().left(70));
        PrintFitted(UnitsX(45000), LineY(), m_right, b->AsString().left(70));
        table->Next();
    }
}

void TPrntRpt1::PrintURLReport() {
    const bool mac = Corvel1->MAC_FLG;
    // Rows step 0.25 inch in a font of 10 or 11 times MULTPLYFONT. A length of 0 draws the whole
    // field, still cut where the next column begins, and DateCreated goes through PrintDate. No
    // lines are drawn under a row.
    PrintReport({QStringLiteral("Web Page Bookmark Report"),
                 Corvel1->ClientDataSet2,
                 [this] { PrintURLHeader(QStringLiteral("Search Word 1")); },
                 mac ? 10 : 11,
                 2500,
                 {{2200, "LocationName", 25},
                  {17000, "URL", 25},
                  {32500, "Description", 25},
                  {47000, "Group", 0},
                  {51500, "Priority", 20},
                  {55200, "Search1", 0},
                  {70500, "DateCreated", 0, true}},
                 {}});
}

void TPrntRpt1::PrintPasswordReport() {
    const bool mac = Corvel1->MAC_FLG;
    // The URL heading serves here too, with "User ID" as its sixth title, and rows step 0.22 inch.
    PrintReport({QStringLiteral("Web Page Password Report"),
                 Corvel1->ClientDataSet3,
                 [this] { PrintURLHeader(QStringLiteral("User ID")); },
                 mac ? 9 : 11,
                 2200,
                 {{2200, "URLPassName", 25},
                  {17000, "URLPassLoct", 25},
                  {32500, "PassDescrp", 25},
                  {47000, "Group", 0},
                  {51500, "Priority", 20},
                  {64000, "UserID", 0},
                  {70500, "DateCreated", 0, true}},
                 {}});
}

void TPrntRpt1::PrintListReport() {
    const bool mac = Corvel1->MAC_FLG;
    TClientDataSet* lists = Corvel1->ClientDataSet4;
    // lists is captured so that the details read the ListName of the record whose row was just
    // printed, before PrintReport moves on to the next record.
    PrintReport({QStringLiteral("Web Page List Report"),
                 lists,
                 [this] { PrintListHeader(); },
                 mac ? 9 : 11,
                 2200,
                 {{2200, "ListName", 25},
                  {17000, "ListDescription", 25},
                  {31000, "ListIcon", 25},
                  {46000, "Group", 0},
                  {51500, "Priority", 20},
                  {62000, "StartTime", 0},
                  {70500, "DateCreated", 0, true}},
                 [this, lists] {
                     // The pages of the list, then a rule.
                     DetailRecords(
                         Corvel1->ClientDataSet5,
                         QStringLiteral("[ListName] = ") +
                             TCorvel1::QuotedStr(
                                 lists->FieldByName(QStringLiteral("ListName"))->AsString()),
                         "URLName", "URLLocation");
                     // 164 hyphens from 0.2 inch, cut at the page's right edge, close the list's
                     // block.
                     DetailRule(2000, 82);
                 }});
}

void TPrntRpt1::PrintEMailReport() {
    const bool mac = Corvel1->MAC_FLG;
    TClientDataSet* messages = Corvel1->ClientDataSet6;
    // Only Subject keeps up to 150 characters, and the message's stored date text goes through
    // PrintDate.
    PrintReport({QStringLiteral("EMail Report"),
                 messages,
                 [this] { PrintEMailHeader(); },
                 mac ? 9 : 11,
                 2200,
                 {{2200, "FrmAddr", 25},
                  {17000, "ToAddr", 25},
                  {31000, "Subject", 150},
                  {62000, "SentReceived", 0},
                  {69000, "MsgDateFlop", 0, true}},
                 [this, messages] {
                     // The body's start as one line, the attachments, then a rule.
                     QString body =
                         messages->FieldByName(QStringLiteral("Message"))->AsString().left(180);
                     // CR LF pairs are replaced first so that each becomes one blank, not two. The
                     // lone breaks follow, which leaves the body as a single line.
                     body.replace(QLatin1String("\r\n"), QLatin1String(" "));
                     body.replace(QLatin1Char('\n'), QLatin1Char(' '));
                     body.replace(QLatin1Char('\r'), QLatin1Char(' '));
                     DetailLine(2800, body);
                     // The attachments are the records of ClientDataSet9 whose EMailID equals this
                     // message's ID.
                     DetailRecords(Corvel1->ClientDataSet9,
                                   QStringLiteral("[EMailID] = ") +
                                       TCorvel1::QuotedStr(
                                           messages->FieldByName(QStringLiteral("ID"))->AsString()),
                                   "FileLocation", "FileExt");
                     // A rule of 186 hyphens from 0.1 inch ends each message's block.
                     DetailRule(1000, 93);
                 }});
}
