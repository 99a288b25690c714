/*
 * Holds the fixed table of the seven exchanges and names the server modes. It also reads the
 * server configuration from the user settings under keys led by the executable's drive. The
 * configuration is built in a local value and copied out whole at the end, so the caller gets
 * either the read values or Main defaults with a false result.
 */
#include "console/KxServerConfig.h"

#include <vector>

#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"

// Entries must stay in TExchange order, because ExchangeInfo and the Enabled array index by the
// enum's value.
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
    // The function-local static is built on the first call and shared by every later one.
    return table;
}

// No range check: the index is the enum's value, valid only for the seven declared members.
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
        // Main breaks out to the shared return, so a value outside the four cases also names
        // "Main".
        break;
    }
    return "Main";
}

namespace {

// The mode a setting's text names (blanks around it and letter case aside); false for none.
bool ParseServerMode(std::string_view text, TServerMode& mode)
{
    // The names the settings table gives, and the two-word spelling of the leased line.
    static const struct {
        const char* Name;
        TServerMode Mode;
    } kSpellings[] = {{"Main", TServerMode::Main},
                      {"ISP", TServerMode::ISP},
                      {"LAN", TServerMode::LAN},
                      {"LeasedLine", TServerMode::LeasedLine},
                      {"Leased line", TServerMode::LeasedLine}};
    // Blanks around the text are dropped before each case-insensitive comparison, so " leased LINE
    // " matches LeasedLine.
    const std::string name = Trim(text);
    for (const auto& s : kSpellings) {
        // The first spelling that matches wins; both leased-line spellings give the same mode.
        if (SameText(name, s.Name)) {
            mode = s.Mode;
            return true;
        }
    }
    return false;
}

} // namespace

bool LoadServerConfig(const std::string& exeDrive, TServerConfig& config, std::string& error)
{
    // The drive, such as "C:", leads every key, so each drive keeps its own settings.
    const std::string prefix = exeDrive + "-VOVoderoMain-";
    // A fresh value starts with Main and every exchange enabled. An unknown mode leaves it at
    // Main, since the parse writes the mode only on a match.
    TServerConfig c;
    const std::string mode = ReadUserString(prefix + "ServerMode", "Main");
    // A blank setting counts as known and skips the parse, keeping Main.
    const bool known = Trim(mode).empty() || ParseServerMode(mode, c.ServerMode);
    if (!known)
        error = "Setting " + prefix + "ServerMode is \"" + LogSafeText(mode) +
                "\", which names no server mode (Main, ISP, LAN, LeasedLine or Leased line)";
    // In Main mode the exchange list is not read and all seven stay enabled.
    if (c.ServerMode != TServerMode::Main) {
        std::vector<std::string> names;
        // With "BSE,MCX" stored, only the BSE and MCX entries end up true; every other exchange is
        // switched off.
        SplitToList(',', ReadUserString(prefix + "Exchanges", "BSE,NSE-CM,NSE-FO,NSE-CF,MCX,MCX-CF,NCDEX"), names);
        for (const TExchangeInfo& e : ExchangeTable()) {
            bool on = false;
            for (const std::string& n : names)
                on = on || SameText(n, e.Menu);
            c.Enabled[static_cast<size_t>(e.Exchange)] = on;
        }
    }
    // The ISP mode forces UDP sending off whatever the setting says.
    c.UDPSendMode = c.ServerMode != TServerMode::ISP && ReadUserInt(prefix + "UDPSendMode", 0) != 0;
    c.DebugMode = ReadUserInt(prefix + "DebugMode", 0) != 0;
    c.ReceiveAllowed = ReadUserInt(prefix + "ReceiveAllowed", 0) != 0;
    c.ReplayOnStart = ReadUserInt(prefix + "ReplayOnStart", 0) != 0;
    // Copied even when the mode is unknown, so the caller always gets a complete configuration.
    config = c;
    return known;
}
