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

    // Makes the window one of owner's own windows (none: a window of its own), so that it
    // takes input while owner runs modally; when owner closes, it stays open as a window of
    // its own. The window is hidden when its owner changes.
    void SetOwner(QWidget* owner);
    // Moves the window beside owner, so that it covers none of owner's controls; where the
    // screen has no room beside it, the two are set side by side.
    void PlaceBeside(QWidget* owner);

    ~THelpWin1() override;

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
    QWidget* m_owner = nullptr;
    bool m_keepTopic = false; // shown again as its own window when its dialog closed
};

extern THelpWin1* HelpWin1;

// Shows the help window for the window that holds asker (a dialog's Help button, or the main
// window's): never modal, usable while that dialog runs modally, beside it.
void ShowHelpWindow(QWidget* asker);
