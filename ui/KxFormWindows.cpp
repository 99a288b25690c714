#include "ui/KxFormWindows.h"

#include <QPointer>

#include "connections/KxFileReader.h"
#include "connections/KxMsgHandler.h"
#include "connections/KxMsgServer.h"
#include "connections/KxSocketConnection.h"
#include "connections/KxTCPServer.h"
#include "connections/KxUDPServer.h"
#include "connections/KxUDPServerV2.h"
#include "console/tools/KxAutoUpdator.h"
#include "console/tools/KxBrowserHost.h"
#include "console/tools/KxDownloadMasters.h"
#include "console/tools/KxDownloadSettings.h"
#include "console/tools/KxLoadFile.h"
#include "console/tools/KxParserSqlUpdate.h"
#include "console/tools/KxSQLConnectADO.h"
#include "console/tools/KxShowErrorLog.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/nse/KxParserNSEBase.h"
#include "feeds/producers/KxMCXFeed2Tick2.h"
#include "feeds/producers/KxTick2Producer.h"
#include "store/KxConvertT2toT13.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"
#include "ui/KxFileReaderWindow.h"
#include "ui/KxKeyDataCBNewWindow.h"
#include "ui/KxKeyDataMemWindow.h"
#include "ui/KxMsgHandlerWindow.h"
#include "ui/KxMCXFeed2Tick2Window.h"
#include "ui/KxMsgServerWindow.h"
#include "ui/KxParserBSEWindow.h"
#include "ui/KxParserMCXWindow.h"
#include "ui/KxTick2ProducerWindow.h"
#include "ui/KxParserNSEWindow.h"
#include "ui/KxSocketConnectionWindow.h"
#include "ui/KxTCPServerWindow.h"
#include "ui/KxFormBinding.h"
#include "ui/KxTick2BuilderWindow.h"
#include "ui/KxUDPServerWindow.h"
#include "ui/tools/KxAutoUpdateWindow.h"
#include "ui/tools/KxConvertT2toT13Window.h"
#include "ui/tools/KxDownloadMastersWindow.h"
#include "ui/tools/KxDownloadSettingsWindow.h"
#include "ui/tools/KxErrorLogWindow.h"
#include "ui/tools/KxLoadFileWindow.h"
#include "ui/tools/KxSQLConnectADOWindow.h"
#include "ui/tools/KxSQLUpdateWindow.h"

namespace {

// The window of a form of type F, when the form is one.
template <typename F, typename W>
QWidget* WindowIf(TForm& form, QWidget* parent)
{
    auto* f = dynamic_cast<F*>(&form);
    return f ? new W(*f, parent) : nullptr;
}

} // namespace

QWidget* CreateFormWindow(TForm& form, QWidget* parent)
{
    using TMaker = QWidget* (*)(TForm&, QWidget*);
    static constexpr TMaker kMakers[] = {
        WindowIf<TParserNSEBase, TParserNSEWindow>,
        WindowIf<TFormParserBSE, TParserBSEWindow>,
        WindowIf<TParserMCX, TParserMCXWindow>,
        WindowIf<TFormMCXFeed2Tick2, TFormMCXFeed2Tick2Window>,
        WindowIf<TTick2Producer, TTick2ProducerWindow>,
        WindowIf<TFormKeyDataCBNew, TFormKeyDataCBNewWindow>,
        WindowIf<TFormKeyDataMem, TFormKeyDataMemWindow>,
        WindowIf<TFormTick2Builder, TFormTick2BuilderWindow>,
        WindowIf<TFormTCPServer, TFormTCPServerWindow>,
        WindowIf<TFormMsgServer, TFormMsgServerWindow>,
        WindowIf<TFormMsgHandler, TFormMsgHandlerWindow>,
        WindowIf<TFormSocketConnection, TFormSocketConnectionWindow>,
        WindowIf<TFormFileReader, TFormFileReaderWindow>,
        WindowIf<TFormUDPServer, TFormUDPServerWindow>,
        WindowIf<TFormUDPServerV2, TFormUDPServerV2Window>,
        WindowIf<TFormSQLConnectADO, TFormSQLConnectADOWindow>,
        WindowIf<TFormAutoUpdate, TFormAutoUpdateWindow>,
        WindowIf<TFormDownloadMasters, TFormDownloadMastersWindow>,
        WindowIf<TFormDownlaodSettigns, TFormDownlaodSettignsWindow>,
        WindowIf<TFormSQLUpdate, TFormSQLUpdateWindow>,
        WindowIf<TFormConvertT2toT13, TFormConvertT2toT13Window>,
        WindowIf<TFormErrorLog, TFormErrorLogWindow>,
        WindowIf<TFormLoadFile, TFormLoadFileWindow>,
    };
    for (TMaker make : kMakers)
        if (QWidget* w = make(form, parent))
            return w;
    // The browser's window is in a process of its own, which opens it beside this parent.
    if (auto* browser = dynamic_cast<TFormBrowserHost*>(&form); browser && parent)
        browser->OwnerPlace = [parent = QPointer<QWidget>(parent)](TWindowBounds& frame, TWindowBounds& client,
                                                                  int32_t& menusFoot) {
            return parent && OwnerPlaceOf(parent->window(), frame, client, menusFoot);
        };
    return nullptr;
}
