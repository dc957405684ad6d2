/*
 * Builds the table catalogue once and answers lookups by file name. Small helpers in the anonymous
 * namespace turn a field name and kind into a FieldDef. build() appends one TableEntry per file in
 * a fixed order, and Entries() keeps that list in a function-local static, so it is built on the
 * first call only. Entry() and Fields() both search that single list, so every reference they hand
 * out points into it and stays valid for the rest of the program.
 */
#include "forms/TableCatalogue.h"

#include <stdexcept>

namespace {
// Each helper fixes the field kind; only text() carries a size, and every other kind gets 0.
FieldDef autoinc(const char* n) {
    return {QString::fromLatin1(n), FieldType::AutoInc, 0};
}
FieldDef text(const char* n, int size) {
    return {QString::fromLatin1(n), FieldType::String, size};
}
FieldDef memo(const char* n) {
    return {QString::fromLatin1(n), FieldType::Memo, 0};
}
FieldDef fmtmemo(const char* n) {
    return {QString::fromLatin1(n), FieldType::FmtMemo, 0};
}
FieldDef boolean(const char* n) {
    return {QString::fromLatin1(n), FieldType::Boolean, 0};
}
FieldDef int16(const char* n) {
    return {QString::fromLatin1(n), FieldType::SmallInt, 0};
}
FieldDef int32(const char* n) {
    return {QString::fromLatin1(n), FieldType::Integer, 0};
}
FieldDef int64(const char* n) {
    return {QString::fromLatin1(n), FieldType::LargeInt, 0};
}
FieldDef datetime(const char* n) {
    return {QString::fromLatin1(n), FieldType::DateTime, 0};
}

// The Options fields are built apart from the other tables because ten of them come from a loop.
// The list holds twelve fixed fields, then ten address fields, then thirteen more: 35 in all, in
// this order.
QList<FieldDef> optionsFields() {
    QList<FieldDef> f = {autoinc("ID"),
                         text("StyleLocation", 200),
                         boolean("UseVertGrid"),
                         boolean("UseHorzGrid"),
                         text("StartURL", 255),
                         text("StartList", 25),
                         text("URLIconPath", 150),
                         text("PasswordIconPath", 150),
                         text("ListIconPath", 150),
                         text("EMailRecvIconPath", 150),
                         text("EMailSentIconPath", 150),
                         text("FrmEMailAddr", 100)};
    // For i = 1 to 10 this gives ToEMailAddr1 through ToEMailAddr10, each a String of size 100.
    // They must stay between FrmEMailAddr and FillEMailTo, since field position is part of the
    // file's format.
    for (int i = 1; i <= 10; ++i)
        f.append({QStringLiteral("ToEMailAddr%1").arg(i), FieldType::String, 100});
    f += {boolean("FillEMailTo"), int32("WinLeft"),          int32("WinTop"),
          int32("WinHeight"),     int32("WinWidth"),         boolean("RunList"),
          text("DefltGroup", 25), text("DefltPriority", 25), text("IPUserName", 50),
          int64("TileBkgClr"),    int64("TileDtlBkgClr"),    boolean("DspQckTps"),
          int32("NumGMails")};
    return f;
}

// Each brace list fills TableEntry in its declared order: fileName, component, inRoot, index,
// filtered, fields. Fifteen files are appended, and Entries() keeps this order.
QList<TableEntry> build() {
    QList<TableEntry> e;
    // Users is one of only three entries with inRoot true, together with TranLists and
    // TranBookMrks; every other file lives in the user's folder.
    e.append({"Users.cds",
              "ClientDataSet1",
              true,
              "UserName",
              false,
              {autoinc("ID"), text("UserName", 25), text("Password", 25), boolean("UsePassword"),
               datetime("LastUpdated"), text("DateCreated", 24)}});
    e.append(
        {"Urls.cds",
         "ClientDataSet2",
         false,
         "URL",
         true,
         {autoinc("ID"), text("LocationName", 200), text("URL", 255), text("Description", 150),
          text("URLIconLoct", 200), text("Group", 25), text("Priority", 25), text("Search1", 50),
          text("Search2", 50), memo("URLMemo"), text("ParentFldr", 100), text("Folder", 100),
          int64("FolderID"), text("DateCreated", 25), datetime("LastUpdated")}});
    e.append({"Passwords.cds",
              "ClientDataSet3",
              false,
              "URLPassLoct",
              true,
              {autoinc("ID"), text("CompanyName", 100), text("URLPassName", 150),
               text("URLPassLoct", 250), text("PassDescrp", 150), text("UserID", 25),
               text("Password", 25), text("PassIconLoct", 150), text("Group", 25),
               text("Priority", 25), text("Search1", 50), text("Search2", 25), memo("PassMemo"),
               text("ParentFolder", 100), text("Folder", 100), int64("FolderID"),
               text("DateCreated", 26), datetime("LastUpdated")}});
    e.append({"Lists.cds",
              "ClientDataSet4",
              false,
              "ListName",
              true,
              {autoinc("ID"), text("ListName", 25), text("ListDescription", 150),
               text("ListIcon", 200), fmtmemo("ListComment"), text("Group", 25),
               text("Priority", 25), text("StartTime", 10), text("RunTime", 10), boolean("Repeat"),
               boolean("AutoRun"), text("DateCreated", 25), datetime("LastUpdated")}});
    e.append({"ListDetl.cds",
              "ClientDataSet5",
              false,
              "ListName",
              true,
              {autoinc("ID"), text("ListName", 25), text("URLName", 200), text("URLLocation", 255),
               text("DateCreated", 25)}});
    e.append({"EMail.cds",
              "ClientDataSet6",
              false,
              "SentReceived",
              true,
              {autoinc("ID"), int32("Index"), text("FrmAddr", 150), text("FrmName", 100),
               text("ToAddr", 150), text("ToName", 100), text("CC", 150), text("Subject", 150),
               text("SentReceived", 1), text("MsgDate", 25), memo("Message"), memo("Attchments"),
               text("IconPath", 150), text("DateCreated", 25), datetime("LastUpdated"),
               text("MsgDateFlop", 30), text("ParentFolder", 100), text("Folder", 100),
               int64("FolderID")}});
    e.append({"EMailAddr.cds",
              "ClientDataSet7",
              false,
              "ID",
              false,
              {autoinc("ID"), text("EMailName", 150), text("EMailAddr", 150),
               text("DateCreated", 25), datetime("LastUpdated")}});
    e.append({"Group.cds",
              "ClientDataSet8",
              false,
              "GroupName",
              false,
              {autoinc("ID"), text("GroupName", 25), text("Description", 150),
               text("DateCreated", 26)}});
    e.append({"EMailAtth.cds",
              "ClientDataSet9",
              false,
              "EMailID",
              true,
              {autoinc("ID"), int64("EMailID"), text("FileLocation", 150), text("FileExt", 10),
               text("DateCreated", 25), datetime("LastUpdated")}});
    // Options uses the plain ID field as its index and has its filter switch off.
    e.append({"Options.cds", "ClientDataSet10", false, "ID", false, optionsFields()});
    e.append({"EMailCfg.cds",
              "ClientDataSet11",
              false,
              "AccountName",
              false,
              {autoinc("ID"), text("AccountName", 50), text("POPServer", 50), int16("POPPort"),
               text("POPAccount", 50), text("POPPassword", 20), text("EMailAddress", 50),
               text("SMTPServer", 50), int16("SMTPPort"), text("SMTPType", 12),
               text("SMTPAccount", 50), text("SMTPPassword", 20), text("LastUpdated", 24)}});
    e.append({"Search.cds",
              "ClientDataSet12",
              false,
              "SearchURL",
              false,
              {autoinc("ID"), text("SearchName", 50), text("SearchURL", 200),
               text("SearchIcon", 150), text("Description", 150), text("DateCreated", 25)}});
    // The index string names two fields separated by ';', ParentFldr then Folder, so this opener
    // sets a two-field index.
    e.append({"FavFolders.cds",
              "ClientDataSet13",
              false,
              "ParentFldr;Folder",
              true,
              {autoinc("ID"), text("ParentFldr", 100), text("Folder", 100), int32("PrntFolderID"),
               datetime("DateCreated"), text("BookOrEMail", 1)}});
    // An empty index string means the opener sets no index. Both Tran tables have no index and are
    // not filtered.
    e.append({"TranLists.cds",
              "ClientDataSet14",
              true,
              "",
              false,
              {autoinc("ID"), text("ListName", 50), text("ListDesc", 100), text("URL", 150)}});
    e.append({"TranBookMrks.cds",
              "ClientDataSet15",
              true,
              "",
              false,
              {autoinc("ID"), text("ParentFldr", 100), text("Folder", 20), text("URLName", 50),
               text("URL", 150)}});
    return e;
}
} // namespace

namespace TableCatalogue {
const QList<TableEntry>& Entries() {
    // The static is initialised once on the first call, and C++ makes that initialisation
    // thread-safe. Later calls return the same list without rebuilding it.
    static const QList<TableEntry> entries = build();
    return entries;
}

// The search is linear and uses exact, case-sensitive QString equality, returning the first match.
// For example, "Urls.cds" finds the second entry, while "urls.cds" matches nothing and throws.
const TableEntry& Entry(const QString& fileName) {
    for (const TableEntry& e : Entries())
        if (e.fileName == fileName)
            return e;
    // The unknown name is converted to std::string so the exception message shows it.
    throw std::invalid_argument("unknown table file: " + fileName.toStdString());
}

// Fields() looks the name up through Entry(), so an unknown name throws the same
// std::invalid_argument. It returns a reference into the static entry rather than a copy of the
// field list.
const QList<FieldDef>& Fields(const QString& fileName) {
    return Entry(fileName).fields;
}
} // namespace TableCatalogue
