// The server's role and the switches that come with it: plain configuration, read from the
// settings store once at the end of the start-up. The operator (or whoever prepares a
// headless machine) sets them in the settings file before the start; a change takes a
// restart.
//
// Keys (the drive prefix is the executable's drive, "C:" by default):
//   strings: <drive>-VOVoderoMain-ServerMode  Main | ISP | LAN | LeasedLine
//                                             or Leased line, any case        (Main)
//            <drive>-VOVoderoMain-Exchanges   menu names, comma-separated     (all seven)
//   integers: <drive>-VOVoderoMain-UDPSendMode, -DebugMode, -ReceiveAllowed,
//             -ReplayOnStart                                                   (0)
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum class TServerMode { Main, ISP, LAN, LeasedLine };

// The seven feeds, in the order the mode shows their menus.
enum class TExchange { BSE, NSECash, NSEFO, NSECurFut, MCX, MCXSX, NCDEX };
inline constexpr int kExchangeCount = 7;

struct TExchangeInfo {
    TExchange Exchange;
    const char* Menu;       // the exchange's menu caption, also its name in the settings
    char Letter;            // appended to ExchangeLetters when it is enabled
    const char* Connection; // name of its exchange connection
    const char* FileTopic;  // replayed records whose name begins with it go to its decoder
};

const std::array<TExchangeInfo, kExchangeCount>& ExchangeTable();
const TExchangeInfo& ExchangeInfo(TExchange exchange);

struct TServerConfig {
    TServerMode ServerMode = TServerMode::Main;
    std::array<bool, kExchangeCount> Enabled{true, true, true, true, true, true, true};
    bool UDPSendMode = false;
    bool DebugMode = false;
    bool ReceiveAllowed = false;
    // Replay the reader's saved dump file at the start, in replay mode.
    bool ReplayOnStart = false;

    bool IsEnabled(TExchange e) const { return Enabled[static_cast<size_t>(e)]; }
};

// Reads the configuration under the drive's keys into config. An empty or missing mode is
// Main; one that names no mode is false, with the setting and its value in error, and
// config then holds the Main mode. The Main mode enables all seven exchanges; the ISP mode
// has no UDP-send mode.
bool LoadServerConfig(const std::string& exeDrive, TServerConfig& config, std::string& error);
// The mode's name as the setting holds it.
const char* ServerModeName(TServerMode mode);
