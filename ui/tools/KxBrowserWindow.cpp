#include "ui/tools/KxBrowserWindow.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/KxPlainText.h"

namespace {

// A page view that loads no resource of its own: a page's images and style sheets stay
// out, and no name in a page reaches the local files. Each resource gets a stand-in, never
// nothing: for a resource its view leaves empty the document reads a file address itself,
// and the image handler loads an image's name as a path when it gets no picture (a named
// pipe there would hold the loop, a device fill the memory).
class TPageView : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl&) override
    {
        if (type != QTextDocument::ImageResource)
            return QByteArray();
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }

protected:
    // A page's tool tip (an element's title) is shown as it is written: the view would show
    // one that looks like HTML as rich text, which loads the files it names.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QTextBrowser::event(event);
        const auto* help = static_cast<const QHelpEvent*>(event);
        const QString tip = cursorForPosition(help->pos()).charFormat().toolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainAsRichText(tip), viewport());
        return true;
    }
};

} // namespace

TFormBrowserWindow::TFormBrowserWindow(TFormBrowser& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FAddress(new QLineEdit(this)),
      FGo(new QPushButton("Go", this)), FStop(new QPushButton("Stop", this)), FPage(new TPageView(this)),
      FStatus(NewPlainLabel(this))
{
    FAddress->setObjectName("EditAddress");
    FGo->setObjectName("ButtonGo");
    FStop->setObjectName("ButtonStop");
    FPage->setObjectName("WebBrowser");
    FStatus->setObjectName("LabelStatus");
    FPage->setOpenLinks(false);
    FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long address in the status line is cut there, not the window widened past the screen.
    FStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    connect(FAddress, &QLineEdit::textEdited, this,
            [this](const QString& text) { FForm.EditAddress = text.toStdString(); });
    connect(FAddress, &QLineEdit::returnPressed, this, [this] { FForm.EditAddressKeyPress(TFormBrowser::kEnter); });
    connect(FGo, &QPushButton::clicked, this, [this] { FForm.ButtonGoClick(); });
    connect(FStop, &QPushButton::clicked, this, [this] { FForm.ButtonStopClick(); });
    connect(FPage, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { FollowLink(link); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(FAddress, 1);
    bar->addWidget(FGo);
    bar->addWidget(FStop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(FPage, 1);
    layout->addWidget(FStatus);

    form.OnChange = [this] { Refresh(); };
    form.OnPage = [this] { ShowPage(); };
    form.OnDestroy = [this] { delete this; };
    resize(800, 600);
    ShowPage();
    Refresh();
}

TFormBrowserWindow::~TFormBrowserWindow()
{
    FForm.OnChange = nullptr;
    FForm.OnPage = nullptr;
    FForm.OnDestroy = nullptr;
}

void TFormBrowserWindow::Refresh()
{
    const QString address = QString::fromStdString(FForm.EditAddress);
    if (FAddress->text() != address)
        FAddress->setText(address);
    FStop->setEnabled(FForm.Loading());
    FStatus->setText(QString::fromStdString(FForm.StatusText));
}

void TFormBrowserWindow::ShowPage()
{
    const QString text = QString::fromStdString(FForm.PageText);
    if (FForm.PageIsHtml) {
        FPage->setHtml(text);
    } else {
        // Plain text would take the format where the cursor stood: a link of the last page.
        FPage->setCurrentCharFormat(QTextCharFormat());
        FPage->setPlainText(text);
    }
}

void TFormBrowserWindow::FollowLink(const QUrl& link)
{
    const QUrl page(QString::fromStdString(FForm.PageUrl));
    const QUrl target = page.resolved(link);
    if (target.hasFragment() && target.adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment)) {
        FPage->scrollToAnchor(target.fragment());
        return;
    }
    FForm.Navigate(target.toString().toStdString());
}
