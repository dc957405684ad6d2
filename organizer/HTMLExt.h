#pragma once
// The link-extraction window: lists the links of the current bookmark's stored page source,
// opens a web link, shows a picture link and makes that picture the bookmark's icon.

#include "ui_HTMLExt.h"

#include <QDialog>
#include <QImage>
#include <array>

class THtmlExt1 : public QDialog, public Ui::THtmlExt1 {
    Q_OBJECT
public:
    explicit THtmlExt1(QWidget* parent = nullptr);

    int NUM_SITES = 500;
    std::array<QString, 501> HTTP; // the distinct raw links of the last scan
    QStringList HTTPEXT, MEDIAEXT;
    int CUTLENGTHMEDIA = 0;
    QString WKDOMAIN;

    void FormShow();
    // Shows the window with the links of the current bookmark's page, also when it is open
    // already (on the page of the bookmark it was opened for).
    void ShowForCurrentBookmark();
    void ParseHTML();
    QString FindType(const QString& upperLink);
    static int InStr(int start, const QString& text, const QString& sought);
    void ListBox1ItemClick();
    void ListBox3ItemClick();
    void Image1DblClick();
    void SelectBtnClick();
    void HelpBtnClick();
    void FormResize();
    void Panel1Resize();
    void Panel2Resize();

    // Whether the picture is fitted into its frame with its proportions (else stretched).
    bool PictureFitted() const { return m_fitted; }
    // The link whose picture is shown; empty while none is.
    QString PictureLink() const { return m_pictureLink; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPicture();
    QImage m_picture;
    QByteArray m_pictureBytes; // as downloaded: saved as they came
    QString m_pictureLink;
    QString m_failedLink; // the link whose picture could not be fetched last, and why
    QString m_failure;
    bool m_fitted = true;
};

extern THtmlExt1* HtmlExt1;
