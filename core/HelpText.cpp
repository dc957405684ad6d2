/*
 * Holds the help window's text and the Getting Started tips as fixed arrays of one-line strings,
 * with tables of inclusive index ranges that cut each array into topics. HelpLines and TipLines
 * each turn their array into a QStringList once, on first use, and return that same list on every
 * later call. LinesOf pulls one range back out of a QPlainTextEdit, expecting line i of an array
 * to be block i of the editor's document. The ranges are plain numbers, so they stay right only
 * while the line counts before and inside each topic stay the same.
 */
#include "core/HelpText.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <iterator>

namespace {
// Each string is one displayed line, counted from 0 across the whole array, not per topic. A "//
// N" marker shows where topic N of kHelpTopics begins. Topic 1 runs from "Welcome to Vantrel" at
// index 0 to "Installing..." at index 24, so its range is {0, 24} and topic 2 starts at 25. Adding
// or removing a string here shifts first and last of every later topic by the same amount, and
// those ranges must be changed by hand to match.
const char* const kHelp[] = {
    // 1
    "Welcome to Vantrel",
    "Vantrel keeps your web pages, site passwords,",
    "lists of pages and e-mail in one place,",
    "organized by user.",
    "Each user has a folder of their own in the data",
    "folder, and sees only their own records.",
    "Six tabs hold the records:",
    "Internet - folders, groups and search engines,",
    "BookMarks - the web pages you keep,",
    "Passwords - user IDs and passwords for sites,",
    "Lists - lists of pages opened together,",
    "Email - receiving and sending mail,",
    "Saved EMail - the mail you chose to keep.",
    "Collect a page by dragging its link from your",
    "browser onto the BookMarks or Passwords tab,",
    "or copy the address and paste it in.",
    "A list opens all its pages at once, or at the",
    "time you set for it each day.",
    "Add your mail accounts with the Setup button of",
    "the Email tab.",
    "The search list of the Internet tab searches the",
    "web with the engine you choose.",
    "Folders and lists travel to and from the Lite",
    "edition on a paired device.",
    "Installing: start Vantrel in the folder that is to hold its data.",
    // 2
    "Web Pages",
    "The BookMarks tab keeps the web pages you collect.",
    "The tiles on the left show the folders and the",
    "pages in them; click a folder's tile to open it,",
    "and the arrow buttons go back.",
    "Collecting pages:",
    "- drag a link from a browser onto the tiles or",
    "  onto the editor,",
    "- drag a shortcut file onto the tab,",
    "- or paste a copied address.",
    "Import Favorites reads the favorites folder of",
    "your browser into BookMarks;",
    "Export BookMarks writes them back as shortcut files.",
    "Folders:",
    "Every page lies in a folder. Folders are made",
    "and renamed on the Internet tab, and the folder",
    "list under the editor moves a page to another folder.",
    "Groups and priorities:",
    "Each page has a group (Internet, News, Music...)",
    "and a priority from 01-Must Delete to",
    "10-Extremely Valuable. The sort menu shows the",
    "pages by group or by priority, so the pages you",
    "value most are easy to find and the ones you no",
    "longer need are easy to clear out.",
    "Search words:",
    "Two search words per page let you find it again",
    "with the search box of the sort menu.",
    "Adding, saving and deleting:",
    "Add New Record makes a new page; type its",
    "address, name and description.",
    "Edit Record starts a change, Save Record stores",
    "it, Undo Changes drops it.",
    "Delete Record asks first, and deletes the page",
    "only when you answer Yes.",
    "Opening a page:",
    "Click a page's tile to open the page in your",
    "browser.",
    "Page source:",
    "The Source button fetches the HTML source of the",
    "current page, when the site gives it.",
    "The link extractor lists the links of a page so",
    "you can add them as bookmarks.",
    "The sort menu:",
    "Sort by folder, by name, by group, by priority",
    "or by date, and step back to the folders with",
    "the arrow buttons.",
    "The Internet tab:",
    "It keeps the folders, the groups and the search",
    "engines that the other tabs use. Tick BookMarks,",
    "Passwords or EMail to say where a folder is used.",
    // 3
    "Passwords",
    "The Passwords tab keeps, for every site, the user",
    "ID and the password you use there.",
    "Drag a link onto the tab, or use Add New Record,",
    "to make a record for a site.",
    "The password is hidden until you ask for it:",
    "double click the password box to show it.",
    "The company field names who runs the site.",
    "Groups, priorities and folders work as on the",
    "BookMarks tab.",
    "The sort menu shows the sites by folder, name,",
    "group or priority.",
    "The Source button fetches the HTML source of the",
    "site's page.",
    "Passwords are stored in a coded form, never as typed.",
    // 4
    "Lists",
    "A list is a set of pages opened together,",
    "for example your morning news.",
    "Making a list:",
    "Add New Record makes a list; give it a name,",
    "an icon and comments.",
    "Drag links onto the page box to add pages to the",
    "list; double click a page to open it alone.",
    "Save Record stores the list.",
    "Running a list:",
    "Load List of Web Pages opens every page of the",
    "current list in your browser at once.",
    "Set Time to Load List: choose a start time and",
    "tick Auto Run, and the list opens by itself at",
    "that time each day while Vantrel runs.",
    "The run time says how long the list is kept",
    "running before the next pages are opened.",
    "Switching off:",
    "Scheduled lists can be switched off for all lists",
    "in the Options window, on its General page.",
    "Delete Record removes a list and its pages after",
    "asking.",
    // 5
    "EMail",
    "The Email tab receives and sends mail.",
    "Setting up an account:",
    "Click Setup, then Add, and give the account a",
    "name, your address, and the receiving and",
    "sending servers with their user IDs and",
    "passwords. A provider's servers are named like:",
    "  receiving (POP3): pop.example.com, port 995",
    "  sending (SMTP): smtp.example.com, port 465",
    "Your provider's help pages give the right names.",
    "Several accounts can be kept; choose the account",
    "to use in the account box.",
    "Receiving:",
    "Receive lists the new messages on the server;",
    "click a message to read it.",
    "The number of messages read at once is set in",
    "the Options window.",
    "New mail:",
    "New clears the fields for a new message; type",
    "the address, subject and text, then Send.",
    "Reply and Forward:",
    "Reply answers the sender of the message shown;",
    "Forward sends it on to another address.",
    "Attachments:",
    "Attach adds files to a message; they can be sent",
    "in one zip file. Save stores an attachment of a",
    "received message.",
    "Saving mail:",
    "Save keeps the message shown in Vantrel, so it",
    "can be read later without the server.",
    "Contacts opens the address book.",
    // 6
    "Saved EMail",
    "The Saved EMail tab shows the mail you saved.",
    "The tiles show the messages of the current",
    "folder; click a tile to read the message.",
    "Viewing:",
    "View shows the message as a page, and its",
    "attachments are listed under it; double click",
    "an attachment to open it.",
    "Sort and range:",
    "The sort menu shows the messages by sender,",
    "receiver, date, sent or received, subject or CC.",
    "EMail Range picks the messages of a range of",
    "dates, senders or sent and received mail.",
    "A message's icon:",
    "Icon gives a message a picture of its own.",
    "Deleting:",
    "Delete removes the current message after asking.",
    // 7
    "Reports",
    "The Reports button prints your records.",
    "Choose the bookmark, password, list or e-mail",
    "report, then the range of records:",
    "by the date they were made, from one date to",
    "another, and by name, from one name to another.",
    "OK prints the report on your printer;",
    "Cancel closes the window.",
    // 8
    "Options",
    "The Options window sets how Vantrel looks and",
    "starts, for each user.",
    "Styles: choose the look of the windows.",
    "Start page and start list: a page or a list",
    "that opens when you log on.",
    "Icons: the default pictures of new records and",
    "the colour of the folder tiles.",
    "Grid lines: kept with your options; not drawn.",
    "Scheduled lists: switch the timed running of",
    "lists on or off (from the next log on).",
    "Mail: the number of messages read at once,",
    "the from address, and up to 10 to addresses",
    "that the new-message window offers.",
    "Getting Started: show the tips at start or not.",
    // 9
    "Selecting Saved EMail",
    "The range window picks which saved messages the",
    "Saved EMail tab shows.",
    "Dates: the first and the last day of the range.",
    "Sender: only the mail from one address.",
    "Sent or received: only the mail you sent, only",
    "the mail you received, or both.",
    "OK shows the messages of the range;",
    "Return to EMail Folders shows all again.",
    // 10
    "Setting up an EMail Account",
    "Each account needs:",
    "- a name of your choice for the account,",
    "- your e-mail address,",
    "- the receiving server (POP3) and its port,",
    "- the user ID and password for receiving,",
    "- the sending server (SMTP) and its port,",
    "- the user ID and password for sending,",
    "- how the sending server checks your log-in.",
    "Add makes a new account, Save stores it,",
    "Delete removes it after asking.",
    "Prior and Next step through your accounts.",
    "Your provider gives the server names and ports;",
    "secure ports are 995 for receiving and 465 for",
    "sending.",
    "The passwords are stored in a coded form.",
    "Send passes the account to the Lite edition",
    "on a paired device.",
    "Test the account with Receive on the Email tab.",
    "Your mail is fetched only when you ask for it.",
    // 11
    "Logging On",
    "Type your user ID and password, then click OK.",
    "The first user is Samples, without a password.",
    "Each user has a folder and records of their own.",
    "Create more users with the New User button,",
    "and switch users with the Users button.",
    "Cancel ends Vantrel.",
    // 12
    "Creating a New User",
    "Type a user name of 1 to 25 letters or digits.",
    "Type a password, and the same again to confirm.",
    "Tick Use Password to be asked for it at log-on.",
    "OK creates the user's folder and logs on as the",
    "new user, so type the password once more.",
    "A name that is already in use is refused.",
    // 13
    "Changing a Password",
    "Type the new password, and the same again to",
    "confirm it.",
    "Tick Require Password to be asked for it at",
    "log-on; leave it clear to log on without one.",
    "OK stores the new password.",
    "The Users window asks you to log on as the user",
    "first, so only that user can change it.",
    // 14
    "The EMail Address Book",
    "The address book keeps the names and addresses",
    "of the people you write to.",
    "New makes a new contact; type the name and the",
    "address, then Save.",
    "Delete removes the contact shown.",
    "Select puts the contact's address into the To",
    "field of the message you are writing.",
    "Open it with Contacts on the Email tab.",
    "The address book belongs to the user logged on.",
    "Each user keeps an address book of their own.",
    // 15
    "About Vantrel",
    "Vantrel - version history",
    "Version 1.0.0",
    "First release of Vantrel.",
    "- Users: each user has a folder and tables of",
    "  their own; log-on with or without a password;",
    "  create, switch, change the password, delete.",
    "- Internet tab: folders, groups and search",
    "  engines; the search list.",
    "- BookMarks tab: pages collected by drag and drop",
    "  or pasting, with groups, priorities, folders",
    "  and search words; import and export of",
    "  browser favorites; page source.",
    "- Passwords tab: user IDs and passwords per site,",
    "  stored in a coded form.",
    "- Lists tab: lists of pages opened at once or at",
    "  a set time each day.",
    "- Email tab: receiving over POP3 and sending over",
    "  SMTP with secure connections, attachments and",
    "  zip files, several accounts.",
    "- Saved EMail tab: saved messages with their",
    "  attachments, sorting and ranges.",
    "- Address book of e-mail contacts.",
    "- Reports of bookmarks, passwords, lists and",
    "  mail, by date and by name.",
    "- Options per user: style, start page and list,",
    "  icons, scheduled lists, mail defaults.",
    "- Backup and restore of a user's tables.",
    "- Link to the Lite edition: folders, lists and",
    "  mail accounts sent and received between",
    "  paired devices.",
    "- Help window and Getting Started tips.",
    "Tables are kept in files that survive a crash:",
    "what was saved is never half written.",
    "Passwords for logging on are kept as a salted hash.",
};

// Laid out like kHelp but indexed by kTips, again from 0 across the whole array. Topic 1 takes
// indices 0 to 14, bookmarks 15 to 22, and the last topic ends at 48, the array's final string.
// Inserting a line in one tip shifts every later kTips range, and a range whose last index runs
// past the end reads empty lines from the editor.
const char* const kTipText[] = {
    // 1
    "Welcome to Vantrel",
    "Vantrel organizes your web pages, site passwords,",
    "lists of pages and e-mail, all in one window.",
    "The tabs at the bottom of the window lead to",
    "each kind of record:",
    "Internet, BookMarks, Passwords, Lists, Email",
    "and Saved EMail.",
    "The first tab, Internet, holds the folders, the",
    "groups and the search engines that the other",
    "tabs use.",
    "Make a folder there for each subject you collect,",
    "and choose a search engine for the search list.",
    "Next and Back page through these tips.",
    "Close puts them away; the Options window can",
    "stop them from showing at start.",
    // 2
    "BookMarks",
    "Drag a link from your browser onto the BookMarks",
    "tab to keep the page.",
    "Give it a group, a priority and search words,",
    "and put it in a folder.",
    "Click a page's tile to open it again.",
    "Import Favorites brings in your browser's",
    "favorites in one step.",
    // 3
    "Passwords",
    "The Passwords tab keeps your user ID and",
    "password for each site.",
    "Drag a link onto the tab to start a record, then",
    "type the user ID and password.",
    "Passwords stay hidden until you double click them.",
    // 4
    "Lists",
    "A list opens several pages together.",
    "Create a list, drag the pages onto it, and click",
    "Load List of Web Pages to open them all.",
    "Set a time and tick Auto Run, and the list opens",
    "by itself each day.",
    // 5
    "Email",
    "Click Setup on the Email tab to add your mail",
    "account: your address and your provider's",
    "receiving and sending servers.",
    "Then Receive fetches your new mail, and New,",
    "Reply and Forward write messages.",
    "Save keeps a message in Vantrel.",
    // 6
    "Saved EMail",
    "The Saved EMail tab holds the messages you saved,",
    "with their attachments.",
    "Sort them by sender, date or subject, or pick a",
    "range of dates with EMail Range.",
    "View shows a message as a page.",
    "That is all you need to start. Enjoy Vantrel!",
};

// Builds a QStringList by decoding each of the first count C strings as UTF-8, keeping their
// order, so list index i is array index i. reserve sizes the list once for all count lines instead
// of growing it while appending. Callers pass std::size of the array, so every string is converted
// and no separate count has to be kept in step with the text.
QStringList toList(const char* const* lines, int count) {
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(QString::fromUtf8(lines[i]));
    return list;
}
} // namespace

namespace HelpText {
// clang-format off
const LineRange kHelpTopics[15] = {
    {0, 24}, // 1: Overview
    {25, 74}, // 2: Web Pages
    {75, 89}, // 3: Passwords
    {90, 111}, // 4: Lists
    {112, 142}, // 5: EMail
    {143, 159}, // 6: Saved EMail
    {160, 167}, // 7: Reports
    {168, 182}, // 8: Options
    {183, 191}, // 9: saved e-mail range
    {192, 211}, // 10: e-mail account
    {212, 218}, // 11: logging on
    {219, 225}, // 12: new user
    {226, 233}, // 13: password change
    {234, 244}, // 14: address book
    {245, 279}, // 15: About
};
// clang-format on

// clang-format off
const LineRange kTips[6] = {
    {0, 14}, // 1: welcome
    {15, 22}, // 2: bookmarks
    {23, 28}, // 3: passwords
    {29, 34}, // 4: lists
    {35, 41}, // 5: e-mail
    {42, 48}, // 6: saved e-mail
};
// clang-format on

const QStringList& HelpLines() {
    // The function-local static is built on the first call only, and C++ makes that first
    // initialization happen once even if two threads call at the same time. Later calls return the
    // same list, so the reference stays valid until the program ends. std::size counts the array
    // at compile time, so new help lines are picked up automatically, though kHelpTopics still has
    // to be updated.
    static const QStringList lines = toList(kHelp, int(std::size(kHelp)));
    return lines;
}

// Same pattern as HelpLines, over kTipText; the returned list lives for the rest of the program
// and is never rebuilt.
const QStringList& TipLines() {
    static const QStringList lines = toList(kTipText, int(std::size(kTipText)));
    return lines;
}

// Collects the text of blocks first through last of the editor's document, both ends included, and
// joins them with single newlines, with none at the end. For {160, 167} that is 8 lines with 7
// newlines between them. It only reads the editor and never changes it.
QString LinesOf(const QPlainTextEdit* memo, LineRange range) {
    QStringList lines;
    // When last is smaller than first, the loop never runs and the result is an empty string.
    for (int i = range.first; i <= range.last; ++i)
        lines.append(memo->document()->findBlockByNumber(i).text());
    // The newline join lets the caller place the topic as one piece of text whose lines match the
    // array's strings one for one.
    return lines.join(QLatin1Char('\n'));
}
} // namespace HelpText
