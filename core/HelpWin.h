#pragma once

#include "ui_HelpWin.h"

#include <QDialog>

class THelpWin1 : public QDialog, public Ui::THelpWin1 {
    Q_OBJECT
public:
    explicit THelpWin1(QWidget* parent = nullptr);

    // Shows the lines of topic n (1 to 15); any other n leaves the text empty.
    void SetHelp(int n);
    // Chooses the topic from the main window's active tab and the dialogs' help flags.
    void SetUpWin();

    void FormShow();
    void FormActivate();
    void FormResize();
    void ContentBtnClick();
    void ListBox1DblClick();
    void NextBtnClick();
    void PreviousBtnClick();
    void Image9Click();
    void Memo1DblClick();
    void Memo1Paint();

    // Showing the window while it is shown chooses the topic again and brings it to the front.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True from a showing until the window is first activated: that activation belongs to
    // the showing, which has chosen the topic already.
    bool m_justShown = false;
    bool m_picturesLoaded = false;
};

extern THelpWin1* HelpWin1;
