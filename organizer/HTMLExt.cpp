/*
 * Lists the links of Corvel1's stored page source and acts on them: FormShow takes the working
 * domain from Corvel1's address field, and ParseHTML passes the page text to LinkScanner::Scan,
 * filling the web, ftp and media lists. A web link is opened in the browser only after a scheme
 * and host check. A media link is downloaded, and only bytes that decode as an image replace the
 * shown picture, its raw bytes and its link, all three together. SelectBtnClick writes those raw
 * bytes as a new file in the Images folder and stores its path in field 4 of the current bookmark.
 */
#include "organizer/HTMLExt.h"

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "organizer/LinkScanner.h"
#include "platform/system/FreeName.h"
#include "platform/ui/ErrorReporter.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QShowEvent>
#include <stdexcept>

THtmlExt1* HtmlExt1 = nullptr;

namespace {
// Handlers throw this std::runtime_error to stop at the first failed check.
std::runtime_error refusal(const QString& text) {
    return std::runtime_error(text.toStdString());
}

// A free name in folder for the file name: the name itself, or the name with " (2)", " (3)"...
// before its extension, so that no picture saved before is replaced.
QString freePath(const QDir& folder, const QString& name) {
    return folder.filePath(FreeFileName(name, [&folder](const QString& n) {
        const QString path = folder.filePath(n);
        return PathTaken(path);
    }));
}
} // namespace

THtmlExt1::THtmlExt1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Splitter1->setSizes({303, 301});
    connect(ListBox1, &QListWidget::itemClicked, this, guard(this, &THtmlExt1::ListBox1ItemClick));
    connect(ListBox3, &QListWidget::itemClicked, this, guard(this, &THtmlExt1::ListBox3ItemClick));
    connect(SelectBtn, &QPushButton::clicked, this, guard(this, &THtmlExt1::SelectBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &THtmlExt1::HelpBtnClick));
    // The dialog filters the events of Image1, Panel1 and Panel2, which is how their double clicks
    // and resizes reach eventFilter.
    Image1->installEventFilter(this);
    Panel1->installEventFilter(this);
    Panel2->installEventFilter(this);
}

void THtmlExt1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show from the window system, such as restoring from minimized, does not rescan
    // the page.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void THtmlExt1::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

// Events are still passed on to QDialog, so this only adds work: for example, an Image1 resize
// refits the picture to its new frame.
bool THtmlExt1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick)
        Guarded([this] { Image1DblClick(); });
    else if (watched == Image1 && event->type() == QEvent::Resize)
        showPicture();
    else if (watched == Panel1 && event->type() == QEvent::Resize)
        Panel1Resize();
    else if (watched == Panel2 && event->type() == QEvent::Resize)
        Panel2Resize();
    return QDialog::eventFilter(watched, event);
}

void THtmlExt1::FormShow() {
    NUM_SITES = 500;
    HTTPEXT = LinkScanner::WebExtensions();
    MEDIAEXT = LinkScanner::MediaExtensions();
    QFile style(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME);
    if (style.exists() && style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    // WKDOMAIN is set before ParseHTML, since Scan joins relative links to it.
    WKDOMAIN = LinkScanner::WorkingDomain(Corvel1->Edit5->text());
    ParseHTML();
}

void THtmlExt1::ShowForCurrentBookmark() {
    if (!isVisible()) {
        show(); // its showing loads the page
        return;
    }
    // Already open, maybe on another bookmark: the current bookmark's page is loaded again.
    FormShow();
    raise();
    activateWindow();
}

void THtmlExt1::ParseHTML() {
    ListBox1->clear();
    ListBox2->clear();
    ListBox3->clear();
    // Slots 0 to NUM_SITES are emptied, bounded by the array's size, so no link of an earlier page
    // stays in HTTP.
    for (int i = 0; i <= NUM_SITES && i < int(HTTP.size()); ++i)
        HTTP[size_t(i)].clear();
    const LinkScanner::Result found = LinkScanner::Scan(Corvel1->Memo1->toPlainText(), WKDOMAIN);
    for (int i = 0; i < found.raw.size() && i < int(HTTP.size()); ++i)
        HTTP[size_t(i)] = found.raw.at(i);
    ListBox1->addItems(found.http);
    ListBox2->addItems(found.ftp);
    ListBox3->addItems(found.media);
}

// CUTLENGTHMEDIA receives, by reference, the 1-based position of a media link's extension dot, or
// 0 for any other link.
QString THtmlExt1::FindType(const QString& upperLink) {
    return LinkScanner::FindType(upperLink, CUTLENGTHMEDIA);
}

int THtmlExt1::InStr(int start, const QString& text, const QString& sought) {
    return LinkScanner::InStr(start, text, sought);
}

void THtmlExt1::ListBox1ItemClick() {
    const QListWidgetItem* item = ListBox1->currentItem();
    if (!item)
        return;
    const QString text = item->text();
    QString prefix;
    if (!text.startsWith(QLatin1String("http")))
        prefix = text.startsWith(QLatin1String("//")) ? QStringLiteral("http:")
                                                      : QStringLiteral("http://");
    // Only a web address goes to the browser; a page can put anything into a link.
    const QUrl url(prefix + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // In StrictMode a malformed address is invalid, so it is refused here just like an empty host
    // or another scheme.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw refusal(QStringLiteral("Only http and https links are opened: ") + text);
    Corvel1->RunBrowser(prefix + text);
}

void THtmlExt1::ListBox3ItemClick() {
    const QListWidgetItem* item = ListBox3->currentItem();
    if (!item)
        return;
    const QString link = item->text();
    const QString address =
        link.startsWith(QLatin1String("http")) ? link : QStringLiteral("http://") + link;
    QByteArray bytes;
    try {
        bytes = Corvel1->GetPageBytes(address);
    } catch (const std::exception& e) {
        // A failed download changes nothing shown; the user is told, each time, and Select
        // says so for this link.
        m_failedLink = link;
        m_failure = QString::fromUtf8(e.what());
        throw refusal(QStringLiteral("The picture could not be fetched: ") + m_failure);
    }
    // A later successful fetch of the failed link drops the remembered failure.
    if (m_failedLink == link)
        m_failedLink.clear();
    // The title changes before decoding, so it names the last link fetched even when its bytes are
    // no picture.
    setWindowTitle(link);
    QImage picture;
    if (!picture.loadFromData(bytes))
        throw refusal(QStringLiteral("The link's content is no picture that can be shown: ") +
                      link);
    // Picture, bytes and link change only together and only after decoding succeeds, so a failed
    // link leaves the earlier picture and link for Select to compare against.
    m_picture = picture;
    m_pictureBytes = bytes;
    m_pictureLink = link;
    showPicture();
}

void THtmlExt1::showPicture() {
    if (m_picture.isNull()) {
        Image1->clear();
        return;
    }
    // Fitted: the pixmap is scaled to the contents rectangle keeping its proportions, e.g. 400×200
    // into 300×300 gives 300×150. Otherwise the label stretches the full pixmap to its size.
    Image1->setScaledContents(!m_fitted);
    const QPixmap pixmap = QPixmap::fromImage(m_picture);
    Image1->setPixmap(m_fitted ? pixmap.scaled(Image1->contentsRect().size(), Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation)
                               : pixmap);
}

void THtmlExt1::Image1DblClick() {
    m_fitted = !m_fitted;
    showPicture();
}

void THtmlExt1::SelectBtnClick() {
    const QListWidgetItem* item = ListBox3->currentItem();
    if (ListBox3->count() == 0 || !item || !item->isSelected())
        return;
    // The picture shown belongs to the link it was fetched from; another link has none yet.
    if (m_picture.isNull() || item->text() != m_pictureLink) {
        if (item->text() == m_failedLink)
            throw refusal(QStringLiteral("The picture of the highlighted link could not be "
                                         "fetched: ") +
                          m_failure);
        throw refusal(QStringLiteral("The picture shown is not the one of the highlighted link: "
                                     "click the link to fetch its picture, then Select."));
    }
    const QString link = item->text();
    // The text after the last '/' is the file name: "x.org/img/cat.png" gives "cat.png", and a
    // link without '/' is taken whole.
    const QString name = link.mid(link.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
    if (!TCorvel1::IsPlainName(name))
        throw refusal(QStringLiteral("The picture's file name cannot be used: ") + name);
    // The picture is kept as it was downloaded, under its own extension.
    const QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
    // For example, "cat.PNG" gives "png", which is accepted only when Qt's image reader lists that
    // format.
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        throw refusal(QStringLiteral("No picture format is known for the file name ") + name);
    TClientDataSet* bookmarks = Corvel1->ClientDataSet2;
    if (!bookmarks->Active() || bookmarks->IsEmpty())
        throw refusal(QStringLiteral("There is no bookmark to take the picture as its icon."));

    const QDir images(Globals->ROOTPATH + Corvel1->FILE_DELIM + QStringLiteral("Images"));
    const QString path = freePath(images, name);
    // Checked before the file is written, so a path the field cannot hold leaves no file behind.
    if (path.size() > bookmarks->Fields(4)->Size())
        throw refusal(QStringLiteral("The picture's path is too long to keep: ") + path);
    // A new file, owner-only like every file of the data folder.
    QFile file(path);
    // NewOnly fails when the chosen path exists by now, so no file is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw refusal(QStringLiteral("The picture could not be saved as ") + path);
    if (file.write(m_pictureBytes) != m_pictureBytes.size() || !file.flush()) {
        file.close();
        file.remove(); // only the file made here
        throw refusal(QStringLiteral("The picture could not be saved as ") + path);
    }
    file.close();
    // The path is posted to the current bookmark record and saved to file before the window
    // closes.
    bookmarks->Edit();
    bookmarks->Fields(4)->setAsString(path);
    bookmarks->Post();
    bookmarks->SaveToFile();
    close();
}

void THtmlExt1::HelpBtnClick() {
    HelpWin1->show();
}

void THtmlExt1::FormResize() {
    Panel1Resize();
}

void THtmlExt1::Panel1Resize() {
    // Lists stay 25 pixels narrower than their panel, never below 0: a 300-pixel panel allows 275.
    const int width = qMax(0, Panel1->width() - 25);
    ListBox1->setMaximumWidth(width);
    ListBox3->setMaximumWidth(width);
}

void THtmlExt1::Panel2Resize() {
    const int width = qMax(0, Panel2->width() - 25);
    ListBox2->setMaximumWidth(width);
    Image1->setMaximumWidth(width);
}
