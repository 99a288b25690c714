// Text from outside shown as it is written, wherever Qt would read it as rich text: a
// label, a tool tip, a message box, a prompt. Markup naming a pipe opens nothing, and every
// label of every window the program makes shows plain text (but the captions of form rows,
// which are its own).
#include "ui/KxPlainText.h"

#include <gtest/gtest.h>

#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QSet>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>
#include <vector>

#include "KxUiTestApp.h"
#include "connections/KxUDPServer.h"
#include "connections/KxUDPServerV2.h"
#include "console/KxVOVoderoMain.h"
#include "console/tools/KxAutoUpdator.h"
#include "console/tools/KxDownloadMasters.h"
#include "console/tools/KxDownloadSettings.h"
#include "console/tools/KxLoadFile.h"
#include "console/tools/KxParserSqlUpdate.h"
#include "console/tools/KxSQLConnectADO.h"
#include "console/tools/KxShowErrorLog.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/producers/KxMCXFeed2Tick2.h"
#include "feeds/producers/KxTick2Producers.h"
#include "platform/FakeSockets.h"
#include "store/KxConvertT2toT13.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/platform_qt/QtTestLoop.h"
#include "ui/KxDialogBox.h"
#include "ui/KxFormWindows.h"
#include "ui/KxVOVoderoMainWindow.h"
#include "ui/tools/KxBrowserWindow.h"

namespace {

struct PlainTextTest : testing::Test {
    PlainTextTest() { UiApp(); }
    ~PlainTextTest() override { SetDialogHandler(nullptr); }
    TTestVolume Volume;
};

// The text a rich text shows.
QString Shown(const QString& richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

} // namespace

TEST_F(PlainTextTest, OutsideTextIsShownAsWrittenAndOpensNothing)
{
    const std::string pipeName = Volume.Folder().Path() + "/pipe";
    TTestPipe pipe(pipeName);
    ASSERT_TRUE(pipe.Made());
    const QString text = QString::fromStdString("404 <img src=\"file://" + pipeName + "\"> & <b>more</b>\nsecond line");

    QWidget window;
    QLabel* label = NewPlainLabel(&window, text);
    window.show();
    QToolTip::showText(window.mapToGlobal(QPoint(5, 5)), PlainAsRichText(text), &window);
    InstallDialogBox();
    // The prompt of an input box, and a message box, each shown until the loop has painted it.
    QString prompt;
    QTimer::singleShot(100, [&] {
        if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            prompt = box->labelText();
            box->reject();
        }
    });
    InputBox("Rename", text.toStdString(), "");
    QTimer::singleShot(100, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    MessageDlg(text.toStdString(), TMsgDlgType::mtError, mbOK);
    RunLoopUntil([] { return false; }, 200);

    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(Shown(PlainAsRichText(text)).replace(QChar::LineSeparator, '\n'), text);
    EXPECT_EQ(Shown(prompt).replace(QChar::LineSeparator, '\n'), text);
    EXPECT_TRUE(PlainAsRichText("").isEmpty()) << "no tool tip";
    EXPECT_FALSE(pipe.Opened());
}

TEST_F(PlainTextTest, EveryWindowsLabelsShowPlainText)
{
    ScopedFakeSockets sockets;
    std::vector<std::unique_ptr<TForm>> forms;
    forms.push_back(std::make_unique<TFormNseCM2Tick2>());
    forms.push_back(std::make_unique<TFormIML2Tick2>());
    forms.push_back(std::make_unique<TFormParserBSE>());
    forms.push_back(std::make_unique<TFormConvertT2toT13>());
    auto sql = std::make_unique<TFormSQLConnectADO>();
    forms.push_back(std::make_unique<TFormSQLUpdate>(sql.get()));
    forms.push_back(std::move(sql));
    forms.push_back(std::make_unique<TFormUDPServer>());
    forms.push_back(std::make_unique<TFormUDPServerV2>());
    forms.push_back(std::make_unique<TFormParserMCXExchFeed>());
    forms.push_back(std::make_unique<TFormMCXExchFeed2Tick2>());
    forms.push_back(std::make_unique<TFormAutoUpdate>());
    forms.push_back(std::make_unique<TFormDownloadMasters>());
    forms.push_back(std::make_unique<TFormDownlaodSettigns>());
    forms.push_back(std::make_unique<TFormMCXFeed2Tick2>());
    auto errorLog = std::make_unique<TFormErrorLog>();
    forms.push_back(std::make_unique<TFormLoadFile>(errorLog.get()));
    forms.push_back(std::move(errorLog));
    {
        TFormVOVoderoMain main;
        TFormVOVoderoMainWindow window(main);
        for (TForm* f : TForm::Forms())
            if (f != &main)
                CreateFormWindow(*f, &window);
        main.OnOwnedForm = [&window](TForm& f) { CreateFormWindow(f, &window); };
        main.WireExchangeFeeds();
        TFormBrowser browser;
        new TFormBrowserWindow(browser, &window);
        // The captions of form rows are the program's own words, made by the layout.
        QSet<const QWidget*> captions;
        for (const QFormLayout* rows : window.findChildren<QFormLayout*>())
            for (int row = 0; row < rows->rowCount(); ++row)
                if (const QLayoutItem* caption = rows->itemAt(row, QFormLayout::LabelRole))
                    captions.insert(caption->widget());
        const QList<QLabel*> labels = window.findChildren<QLabel*>();
        EXPECT_GT(labels.size() - captions.size(), 100);
        for (const QLabel* label : labels)
            if (!captions.contains(label)) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText)
                    << label->window()->objectName().toStdString() << " " << label->objectName().toStdString()
                    << " \"" << label->text().toStdString() << "\"";
            }
    }
    while (!forms.empty())
        forms.pop_back();
}
