#include "console/KxServerConfig.h"

#include <vector>

#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"

const std::array<TExchangeInfo, kExchangeCount>& ExchangeTable()
{
    // MCX-SX shares the letter "U" with NSE currency futures: the receivers' port rules
    // know one currency letter only.
    static const std::array<TExchangeInfo, kExchangeCount> table = {{
        {TExchange::BSE, "BSE", 'B', "BSE", "file.bse"},
        {TExchange::NSECash, "NSE-CM", 'N', "NSE Cash", "file.nse"},
        {TExchange::NSEFO, "NSE-FO", 'F', "NSE F&O", "file.nfo"},
        {TExchange::NSECurFut, "NSE-CF", 'U', "NSE Cur Fut", "file.ncf"},
        {TExchange::MCX, "MCX", 'M', "MCX", "file.mcx"},
        {TExchange::MCXSX, "MCX-CF", 'U', "MCXSX", "file.mcf"},
        {TExchange::NCDEX, "NCDEX", 'X', "NCDEX", "file.ncx"},
    }};
    return table;
}

const TExchangeInfo& ExchangeInfo(TExchange exchange) { return ExchangeTable()[static_cast<size_t>(exchange)]; }

const char* ServerModeName(TServerMode mode)
{
    switch (mode) {
    case TServerMode::ISP:
        return "ISP";
    case TServerMode::LAN:
        return "LAN";
    case TServerMode::LeasedLine:
        return "LeasedLine";
    case TServerMode::Main:
        break;
    }
    return "Main";
}

TServerConfig LoadServerConfig(const std::string& exeDrive)
{
    const std::string prefix = exeDrive + "-VOVoderoMain-";
    TServerConfig c;
    const std::string mode = Trim(ReadUserString(prefix + "ServerMode", "Main"));
    for (TServerMode m : {TServerMode::ISP, TServerMode::LAN, TServerMode::LeasedLine})
        if (SameText(mode, ServerModeName(m)))
            c.ServerMode = m;
    if (c.ServerMode != TServerMode::Main) {
        std::vector<std::string> names;
        SplitToList(',', ReadUserString(prefix + "Exchanges", "BSE,NSE-CM,NSE-FO,NSE-CF,MCX,MCX-CF,NCDEX"), names);
        for (const TExchangeInfo& e : ExchangeTable()) {
            bool on = false;
            for (const std::string& n : names)
                on = on || SameText(n, e.Menu);
            c.Enabled[static_cast<size_t>(e.Exchange)] = on;
        }
    }
    c.UDPSendMode = c.ServerMode != TServerMode::ISP && ReadUserInt(prefix + "UDPSendMode", 0) != 0;
    c.DebugMode = ReadUserInt(prefix + "DebugMode", 0) != 0;
    c.ReceiveAllowed = ReadUserInt(prefix + "ReceiveAllowed", 0) != 0;
    c.ReplayOnStart = ReadUserInt(prefix + "ReplayOnStart", 0) != 0;
    return c;
}
