// The browser's window ("Internal Browser"): the address box, "Go" and the stop button over
// the page, and a status line below it. A clicked link is resolved against the page's
// address and loaded through the form; an anchor of the page itself scrolls to it. The view
// fetches nothing itself: no images, style sheets or local files. The form deletes the
// window when it goes (OnDestroy).
#pragma once

#include "console/tools/KxBrowser.h"
#include "ui/KxCustomFormWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QUrl;

class TFormBrowserWindow : public TFormCustomWindow {
public:
    explicit TFormBrowserWindow(TFormBrowser& form, QWidget* parent = nullptr);
    ~TFormBrowserWindow() override;

    void Refresh();
    // Puts the form's page into the view.
    void ShowPage();
    void FollowLink(const QUrl& link);

    QTextBrowser* Page() const { return FPage; }

private:
    TFormBrowser& FForm;
    QLineEdit* FAddress;
    QPushButton* FGo;
    QPushButton* FStop;
    QTextBrowser* FPage;
    QLabel* FStatus;
};
