// The user's options record: applying it at log-in, writing it from the options dialog and at
// shutdown, and the grid and panel look that goes with the chosen style.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "core/SetOptions.h"
#include "core/StylePalettes.h"
#include "platform/ui/ErrorReporter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <limits>
#include <utility>

namespace {
// Positions of the options record.
enum OptionField {
    fStyle = 1, fVertGrid, fHorzGrid, fStartURL, fStartList, fURLIcon, fPassIcon, fListIcon,
    fRecvIcon, fSentIcon, fFromAddr, fToAddr1, fFillTo = 22, fWinLeft, fWinTop, fWinHeight,
    fWinWidth, fRunList, fGroup, fPriority, fIPUser, fTileClr, fTileDtlClr, fQuickTips, fNumGMails
};

QString optionsPath() {
    return Globals->CURRENT_PATH + Corvel1->FILE_DELIM + QStringLiteral("Options.cds");
}

// A colour field holds a signed 32-bit value; anything outside that range is not a colour.
bool colourOf(const TField* field, quint32* colour) {
    if (field->IsNull())
        return false;
    const qint64 v = field->AsLargeInt();
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return false;
    *colour = quint32(qint32(v));
    return true;
}

// A start-up message names this many pages that could not be opened, each cut to this length.
constexpr qsizetype kNamedRefusedPages = 10;
constexpr int kLongestNamedPage = 200;

// The window's place and size, its size no larger than the screen that shows most of it (or
// the first screen), and placed so that its top edge lies on that screen.
QRect onScreen(QRect wanted) {
    const QScreen* screen = nullptr;
    qint64 best = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect shared = s->availableGeometry().intersected(wanted);
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > best) {
            best = area;
            screen = s;
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    const QRect avail = screen->availableGeometry();
    constexpr int kVisible = 100; // of the top edge, at least, stays on the screen
    const int width = std::clamp(wanted.width(), 1, avail.width());
    const int height = std::clamp(wanted.height(), 1, avail.height());
    const int left = std::clamp(wanted.left(), avail.left() - width + kVisible,
                                std::max(avail.left(), avail.right() - kVisible));
    const int top = std::clamp(wanted.top(), avail.top(), std::max(avail.top(), avail.bottom() - 50));
    return {left, top, width, height};
}
} // namespace

void TCorvel1::ResetOptionDefaults() {
    STYLE_NAME = QStringLiteral("Air.Style");
    VGRIDLINES_FLG = false;
    HGRIDLINES_FLG = false;
    Globals->RUNLIST_FLG = false;
    NUMEMAIL_READ = 10;
    DSPQCKTPS_FLG = true;
    SETCURPRIORITY = PRIORITY_ARR[5];
    SETCURGROUP = QStringLiteral("Internet");
    IPUSER_NAME.clear();
    FOLDERTILE_CLR = 0xFFCD5C5C;
    DETAILTILE_CLR = 0xFFF0F8FF;
    Globals->ICONURL_FILE = BMP_PATH + QStringLiteral("web") + ICON_TYPE;
    Globals->ICONPASS_FILE = BMP_PATH + QStringLiteral("Password") + ICON_TYPE;
    Globals->ICONLIST_FILE = BMP_PATH + QStringLiteral("List") + ICON_TYPE;
    Globals->ICONEMLR_FILE = BMP_PATH + QStringLiteral("EMail") + ICON_TYPE;
    Globals->ICONEMLS_FILE = BMP_PATH + QStringLiteral("Send") + ICON_TYPE;
    Globals->FROM_EMAIL.clear();
    Edit22->clear();
    if (SetOptn1) {
        SetOptn1->ClearUserFields();
        SetOptn1->SetListBox1();
    }
    StylePalettes::ApplyStartLook();
}

void TCorvel1::GetOptions() {
    TClientDataSet* t = ClientDataSet10;
    auto text = [t](int position) {
        const TField* f = t->Fields(position);
        return f->IsNull() ? QString() : f->AsString();
    };

    // Only a name of the style list is taken; the stored text never becomes part of a path.
    if (!t->Fields(fStyle)->IsNull() && StylePalettes::Find(text(fStyle)))
        STYLE_NAME = text(fStyle);
    VGRIDLINES_FLG = t->Fields(fVertGrid)->AsBoolean();
    HGRIDLINES_FLG = t->Fields(fHorzGrid)->AsBoolean();
    Globals->RUNLIST_FLG = t->Fields(fRunList)->AsBoolean();

    QString* icons[] = {&Globals->ICONURL_FILE, &Globals->ICONPASS_FILE, &Globals->ICONLIST_FILE,
                        &Globals->ICONEMLR_FILE, &Globals->ICONEMLS_FILE};
    for (int i = 0; i < 5; ++i) {
        const QString path = text(fURLIcon + i).trimmed();
        if (!path.isEmpty())
            *icons[i] = path;
    }

    // A style whose file is missing leaves the look the program starts with.
    const QString stylePath = STYLE_PATH + STYLE_NAME;
    if (!QFileInfo::exists(stylePath) || !ApplyStyleFile(stylePath))
        StylePalettes::ApplyStartLook();

    // A record whose geometry was never written leaves the window where it is.
    bool geometry = true;
    for (int position : {fWinLeft, fWinTop, fWinHeight, fWinWidth})
        geometry = geometry && !t->Fields(position)->IsNull();
    if (geometry) {
        try {
            WINLEFT = t->Fields(fWinLeft)->AsInteger();
            WINTOP = t->Fields(fWinTop)->AsInteger();
            WINHEIGHT = t->Fields(fWinHeight)->AsInteger();
            WINWIDTH = t->Fields(fWinWidth)->AsInteger();
            const QRect place = onScreen(QRect(WINLEFT, WINTOP, WINWIDTH, WINHEIGHT));
            move(place.topLeft());
            resize(place.size());
        } catch (const DataSetError&) {
            // A value out of range: the window stays where it is.
        }
    }

    // The start page and the start list's pages open after the log-in (OpenStartPages): a page
    // that cannot be opened must not undo the log-in.
    START_PAGES.clear();
    const QString startPage = text(fStartURL);
    if (!startPage.isEmpty())
        START_PAGES.append(startPage);

    const QString startList = text(fStartList);
    if (!startList.isEmpty() && ClientDataSet4->Locate(QStringLiteral("ListName"), startList)) {
        const QString listName = ClientDataSet4->FieldByName(QStringLiteral("ListName"))->AsString();
        ClientDataSet5->setFilter(QStringLiteral("[ListName] = ") + QuotedStr(listName));
        ClientDataSet5->setFiltered(true);
        TField* url = ClientDataSet5->FieldByName(QStringLiteral("URLLocation"));
        for (ClientDataSet5->First(); !ClientDataSet5->Eof(); ClientDataSet5->Next())
            START_PAGES.append(url->AsString());
    }

    // The To field shows the stored addresses, joined by ";", in place of what it held.
    if (t->Fields(fFillTo)->AsBoolean()) {
        QStringList addresses;
        for (int i = 0; i < 10; ++i) {
            const QString address = text(fToAddr1 + i);
            if (!address.isEmpty())
                addresses.append(address);
        }
        if (!addresses.isEmpty())
            Edit22->setText(addresses.join(QLatin1Char(';')));
    }

    if (Globals->FROM_EMAIL.isEmpty() && !text(fFromAddr).isEmpty())
        Edit21->setText(text(fFromAddr));

    if (!text(fGroup).isEmpty())
        SETCURGROUP = text(fGroup);
    if (!text(fPriority).isEmpty())
        SETCURPRIORITY = text(fPriority);
    if (!text(fIPUser).isEmpty())
        IPUSER_NAME = text(fIPUser);

    colourOf(t->Fields(fTileClr), &FOLDERTILE_CLR);
    colourOf(t->Fields(fTileDtlClr), &DETAILTILE_CLR);

    if (!t->Fields(fQuickTips)->IsNull())
        DSPQCKTPS_FLG = t->Fields(fQuickTips)->AsBoolean();
    if (!t->Fields(fNumGMails)->IsNull())
        NUMEMAIL_READ = int(std::clamp<qint64>(t->Fields(fNumGMails)->AsLargeInt(), 0, 1000));

    if (SetOptn1)
        SetOptn1->SetListBox1();
    SetGridColor();
}

void TCorvel1::OpenStartPages() {
    const QStringList pages = std::exchange(START_PAGES, {});
    QStringList refused;
    for (const QString& page : pages) {
        try {
            if (!OpenInBrowser(page))
                refused.append(NoBrowserMessage(page.trimmed().left(kLongestNamedPage)));
        } catch (...) {
            refused.append(ErrorReporter::Describe(std::current_exception()));
        }
    }
    if (refused.isEmpty())
        return;
    const qsizetype failed = refused.size();
    // One message for them all, however long the list: the first pages are named, the rest
    // counted, so the box stays on the screen.
    if (failed > kNamedRefusedPages) {
        const qsizetype more = failed - kNamedRefusedPages;
        refused.resize(kNamedRefusedPages);
        refused.append(more == 1 ? QStringLiteral("One more page could not be opened either.")
                                 : QStringLiteral("%1 more pages could not be opened either.")
                                       .arg(more));
    }
    const QString heading = failed == 1
                                ? QStringLiteral("A start page could not be opened.")
                                : QStringLiteral("%1 start pages could not be opened.").arg(failed);
    ErrorReporter::Report(heading +
                          QStringLiteral(" You can change the start page and the start list in "
                                         "Options.\n\n") +
                          refused.join(QLatin1Char('\n')));
}

void TCorvel1::UpDateOptionsFile() {
    TClientDataSet* t = ClientDataSet10;
    const QString path = optionsPath();
    if (t->FileName() != path)
        t->setFileName(path);
    t->setIndexFieldNames(QStringLiteral("ID"));
    if (!t->IsEmpty()) {
        t->First();
        t->Edit();
    } else {
        t->Append();
    }
    const TSetOptn1* d = SetOptn1;
    auto setText = [t](int position, const QString& value) {
        t->Fields(position)->setAsString(value);
    };
    setText(fStyle, STYLE_NAME);
    t->Fields(fVertGrid)->setAsBoolean(VGRIDLINES_FLG);
    t->Fields(fHorzGrid)->setAsBoolean(HGRIDLINES_FLG);
    setText(fStartURL, d->Edit12->text());
    setText(fStartList, d->Edit13->text());
    const QLineEdit* iconEdits[] = {d->Edit14, d->Edit15, d->Edit16, d->Edit17, d->Edit18};
    for (int i = 0; i < 5; ++i)
        setText(fURLIcon + i, iconEdits[i]->text());
    setText(fFromAddr, d->Edit1->text());
    const QLineEdit* toEdits[] = {d->Edit2, d->Edit3, d->Edit4, d->Edit5, d->Edit6,
                                  d->Edit7, d->Edit8, d->Edit9, d->Edit10, d->Edit11};
    for (int i = 0; i < 10; ++i)
        setText(fToAddr1 + i, toEdits[i]->text());
    t->Fields(fFillTo)->setAsBoolean(d->CHKTOEMAIL->isChecked());
    t->Fields(fRunList)->setAsBoolean(d->CHKRUNLIST->isChecked());
    setText(fGroup, SETCURGROUP);
    setText(fPriority, SETCURPRIORITY);
    setText(fIPUser, IPUSER_NAME);
    t->Fields(fTileClr)->setAsLargeInt(qint32(FOLDERTILE_CLR));
    t->Fields(fTileDtlClr)->setAsLargeInt(qint32(DETAILTILE_CLR));
    t->Fields(fQuickTips)->setAsBoolean(DSPQCKTPS_FLG);
    t->Fields(fNumGMails)->setAsInteger(NUMEMAIL_READ);
    t->Post();
}

void TCorvel1::UpDatePositions() {
    TClientDataSet* t = ClientDataSet10;
    const QString path = optionsPath();
    if (t->FileName() != path)
        t->setFileName(path);
    if (!QFileInfo::exists(path)) {
        t->CreateDataSet();
        t->Close();
        t->Open();
        return;
    }
    t->setIndexFieldNames(QStringLiteral("ID"));
    if (t->IsEmpty())
        return;
    t->First();
    t->Edit();
    t->Fields(fWinLeft)->setAsInteger(WINLEFT);
    t->Fields(fWinTop)->setAsInteger(WINTOP);
    t->Fields(fWinHeight)->setAsInteger(WINHEIGHT);
    t->Fields(fWinWidth)->setAsInteger(WINWIDTH);
    t->Post();
}

void TCorvel1::SetGridColor() {
    const int index = SetOptn1 ? SetOptn1->ListBox1->currentRow() : -1;
    // The first five looks give the message grid white text (readable on each look's grid); it
    // stays so for the rest of the run.
    if (index < 5) {
        StringGrid1->setProperty("gridText", QStringLiteral("white"));
        StringGrid1->style()->unpolish(StringGrid1);
        StringGrid1->style()->polish(StringGrid1);
    }
    const QString lookup = index > 16 ? QStringLiteral("pushpanel") : QStringLiteral("panelstyle");
    for (QFrame* panel : {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6}) {
        panel->setProperty("styleLookup", lookup);
        panel->style()->unpolish(panel);
        panel->style()->polish(panel);
    }
}

bool TCorvel1::ApplyStyleFile(const QString& path) {
    return StylePalettes::ApplyFile(path);
}
