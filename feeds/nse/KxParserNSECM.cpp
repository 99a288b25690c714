#include "feeds/nse/KxParserNSECM.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "feeds/masters/KxMasterFile.h"
#include "feeds/nse/KxNSEFields.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

const std::string kExchange = "NSE";
const std::string kDataPacketOver = "datapacket.over.";

struct TFixedIndexKey {
    const char* Name;
    int32_t Key;
};
constexpr TFixedIndexKey kFixedIndexKeys[] = {
    {"S&P CNX NIFTY", 20000}, {"CNX NIFTY JUNIOR", 20001}, {"S&P CNX DEFTY", 20002},
    {"S&P CNX 500", 20003},   {"CNX MIDCAP", 20004},       {"CNX IT", 20008},
    {"BANK NIFTY", 20009},    {"NIFTY MIDCAP 50", 20010},  {"CNX 100", 20011},
};

int32_t FixedIndexKey(std::string_view name)
{
    for (const auto& k : kFixedIndexKeys)
        if (name == k.Name)
            return k.Key;
    return 0;
}

} // namespace

const std::vector<TIndexNameAndScrip>& DefaultNSEIndexNames()
{
    static const std::vector<TIndexNameAndScrip> names = {
        {"S&P CNX NIFTY", 8699},       {"CNX NIFTY", 8699},          {"CNX IT", 51316},
        {"CNX NIFTY JUNIOR", 8696},    {"S&P CNX DEFTY", 8698},      {"BANK NIFTY", 35466},
        {"CNX MIDCAP", 58145},         {"S&P CNX 500", 8697},        {"CNX 500", 8697},
        {"CNX 100", 33805},            {"NIFTY MIDCAP 50", 57957},   {"CNX REALTY", 808930},
        {"CNX INFRA", 808931},         {"INDIA VIX", 124529},        {"CNX ENERGY", 733208},
        {"CNX FMCG", 733209},          {"CNX MNC", 733210},          {"CNX PHARMA", 733211},
        {"CNX PSE", 733212},           {"CNX SERVICE", 733214},      {"CNX PSU BANK", 930257},
        {"CNX AUTO", 1071127},         {"CNX METAL", 1071128},       {"CNX MEDIA", 1071129},
        {"CNX SMALLCAP", 1071130},     {"CNX 200", 1071131},         {"CNX COMMODITIES", 1282455},
        {"CNX CONSUMPTION", 1282456},  {"CNX FINANCE", 1282457},     {"CNX DIVIDEND OPPT", 1285009},
        {"NIFTY DIVIDEND", 1285010},   {"NFTY MCAP", 1359346},       {"LIX 15", 1852758},
        {"CPSE INDEX", 2223261},       {"NI15", 2347257},            {"NIFTY TR 1X INV", 2504439},
        {"NIFTY PR 2X LEV", 2504436},  {"NIFTY PR 1X INV", 2504437}, {"NIFTY TR 2X LEV", 2504438},
        {"NV20", 3259227},
    };
    return names;
}

TFormParserNSECM::TFormParserNSECM()
    : TFormParserNSECM(GetExePath() + "NSEIndexNames.ini", GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CM\\")
{
}

TFormParserNSECM::TFormParserNSECM(const std::string& indexNamesFile, const std::string& bhavCopyFolder)
    : TParserNSEBase(kNSECMPolicy, "FormParserNSECM", "NSE Parser"), FBhavCopyFolder(bhavCopyFolder)
{
    CheckOrMakeFullPath(FBhavCopyFolder);
    LoadIndexNames(indexNamesFile);
}

void TFormParserNSECM::LoadIndexNames(const std::string& fileName)
{
    FIndexNames.clear();
    std::error_code ec;
    if (std::filesystem::exists(fileName, ec)) {
        const TIniFile ini(fileName);
        for (const auto& [key, value] : ini.ReadSectionValues("NSEIndex"))
            FIndexNames.push_back({key, StrToIntDef(value, 0)});
    } else {
        FIndexNames = DefaultNSEIndexNames();
        try {
            TIniFile ini(fileName);
            for (const auto& n : FIndexNames)
                ini.WriteInteger("NSEIndex", n.Name, n.ScripNo);
        } catch (const std::exception& e) {
            LogLine("NSEIndexNames", e.what());
        }
    }
    FIndexByName.clear();
    for (const auto& n : FIndexNames)
        FIndexByName.emplace(UpperCase(Trim(n.Name)), n.ScripNo);
}

int32_t TFormParserNSECM::IndexScripNo(std::string_view name) const
{
    std::array<char, 64> upper{};
    const std::string_view trimmed = TrimView(name);
    if (trimmed.size() > upper.size())
        return 0;
    for (size_t i = 0; i < trimmed.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(trimmed[i])));
    const auto it = FIndexByName.find(std::string_view(upper.data(), trimmed.size()));
    return it == FIndexByName.end() ? 0 : it->second;
}

void TFormParserNSECM::DeliveryDone()
{
    if (OnPacketEvent)
        OnPacketEvent(kExchange, kDataPacketOver);
}

void TFormParserNSECM::OpenGate(TDateTime receiveTime)
{
    if (Latch)
        return;
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(LatestLogTime > 0 ? ExchangeTime() : receiveTime, hour, minute, second, msec);
    if ((hour == 9 && minute >= 8) || hour >= 10)
        Latch = true;
}

void TFormParserNSECM::DispatchMessage(const TNSEMessageHeader& header, const uint8_t* body, int32_t bodyLength,
                                       TDateTime receiveTime)
{
    OpenGate(receiveTime);
    const int16_t code = header.TransCode;
    switch (code) {
    case 1833:
        if (BhavCopyOn())
            BhavCopyLines(code, body, bodyLength);
        break;
    case 6501:
        Journal(body, bodyLength, receiveTime);
        break;
    case 6511:
    case 6571:
        Latch = true;
        MarketStatus(code, body, bodyLength, receiveTime);
        break;
    case 6521:
    case 6531:
        MarketStatus(code, body, bodyLength, receiveTime);
        break;
    case 6541:
    case 7200:
    case 7210:
    case 7305:
    case 7320:
    case 6582:
        break;
    case 6581:
        AuctionStatus(body, bodyLength);
        break;
    case 7201:
        if (CheckBoxParseRR)
            RoundRobin(code, body, bodyLength);
        break;
    case 7202:
        if (CheckBoxParseTicker)
            Ticker(code, body, bodyLength);
        break;
    case 7203:
        if (Latch)
            IndustryIndex(code, body, bodyLength);
        break;
    case 7207:
        if (Latch)
            IndexRecords(code, body, bodyLength, 100.0);
        break;
    case 7208:
        if (Latch && CheckBoxParseMBP)
            MarketByPrice(code, body, bodyLength);
        break;
    case 7216:
        if (Latch)
            IndexRecords(code, body, bodyLength, 10000.0);
        break;
    default:
        LogUnknownTransCode(header, bodyLength);
        break;
    }
}

void TFormParserNSECM::MarketByPrice(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    const int count = RecordCount(transCode, body, bodyLength, {0, false, kMaxMBPRecords, kCashMBPLayout.Size});
    const TDateTime time = ExchangeTime();
    TQuoteRecord quote;
    for (int i = 0; i < count; ++i) {
        MBPToQuoteRecord(body + 2 + i * kCashMBPLayout.Size, kCashMBPLayout, 'N', time, quote);
        if (OnMBPRecord)
            OnMBPRecord(quote);
    }
}

void TFormParserNSECM::IndexRecords(int16_t transCode, const uint8_t* body, int32_t bodyLength, double divisor)
{
    const int count = RecordCount(transCode, body, bodyLength, {0, true, kMaxIndexRecords, kIndexWireSize});
    const TDateTime exchangeTime = ExchangeTime();
    TIndexWireRecord wire;
    TIndexRecord index;
    std::array<char, 22> upper{};
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = body + 2 + i * kIndexWireSize;
        const std::string_view name = UpperTrimmed(p, upper);
        ReadIndexWireRecord(p, wire);
        if (OnIndexWireRecord)
            OnIndexWireRecord(wire);
        IndexWireToRecord(wire, divisor, IndexScripNo(name), Stats.DataTime, index);
        if (OnIndexRecord)
            OnIndexRecord(index, name);
        if (transCode != 7207)
            continue;
        const int32_t key = FixedIndexKey(name);
        PostField(key, "PC", wire.Close / 100.0, 'I', exchangeTime);
        PostField(key, "OP", wire.Open / 100.0, 'I', exchangeTime);
        PostField(key, "HI", wire.High / 100.0, 'I', exchangeTime);
        PostField(key, "LO", wire.Low / 100.0, 'I', exchangeTime);
        PostField(key, "LR", wire.Current / 100.0, 'I', exchangeTime);
        PostField(key, "YH", wire.YearHigh / 100.0, 'I', exchangeTime);
        PostField(key, "YL", wire.YearLow / 100.0, 'I', exchangeTime);
        PostField(key, "MC", wire.MarketCap, 'I', exchangeTime);
    }
}

void TFormParserNSECM::IndustryIndex(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    constexpr int kSize = 19;
    const int count = RecordCount(transCode, body, bodyLength, {0, true, kMaxIndexRecords, kSize});
    std::array<char, 15> upper{};
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = body + 2 + i * kSize;
        const std::string name(UpperTrimmed(p, upper));
        MemoLogs.AddLine(name);
        LogLine("7203", Format("%s %d", name.c_str(), LoadBELongInt(p + 15)));
    }
}

void TFormParserNSECM::Journal(const uint8_t* body, int32_t bodyLength, TDateTime receiveTime)
{
    const TFixedRead<257> r(body, bodyLength);
    NewsLine(r.Text(7, 3), r.Text(18, 239));
    if (TakeFirstJournal())
        StartBhavCopy(receiveTime);
}

void TFormParserNSECM::MarketStatus(int16_t transCode, const uint8_t* body, int32_t bodyLength,
                                    TDateTime receiveTime)
{
    const TFixedRead<257> r(body, bodyLength);
    const int kind = r.SmallInt(12);
    const std::string text(TrimView(r.Text(18, 239)));
    LogLine("MarketStatus", FormatDateTime("hh:nn:ss ", receiveTime) + Format("%3d %3d %s", transCode, kind, text.c_str()));
    NewsLine("Status", text);

    struct TStatusPost {
        int Kind;
        int16_t TransCode;
        const char* Topic;
        double Value;
    };
    static constexpr TStatusPost kPosts[] = {
        {0, 6511, "nse.normal.open.", 1},    {0, 6521, "nse.normal.close.", 1},
        {0, 6531, "nse.normal.preopen.", 1}, {0, 6571, "nse.normal.preopen.", 0},
        {3, 6511, "nse.auction.open.", 1},   {3, 6521, "nse.auction.close.", 1},
    };
    for (const auto& post : kPosts)
        if (post.Kind == kind && post.TransCode == transCode)
            PostStatus(post.Topic, post.Value);
}

void TFormParserNSECM::AuctionStatus(const uint8_t* body, int32_t bodyLength)
{
    const TFixedRead<261> r(body, bodyLength);
    NewsLine("AuctionStatus", r.Text(22, 239));
}

void TFormParserNSECM::RoundRobin(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    constexpr int kSize = 80;
    const int count = RecordCount(transCode, body, bodyLength, {0, false, 5, kSize});
    const TDateTime time = ExchangeTime();
    const int levels = FiveBidOffers ? 3 : 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = body + 2 + i * kSize;
        const int32_t token = LoadBEWord(p);
        for (int level = 0; level < levels; ++level) {
            const uint8_t* l = p + 2 + level * 26 + 2;
            PostBestPrices(token, level + 1, l, 100.0, time);
            PostField(token, "LR", LoadBELongInt(l + 16) / 100.0, 'R', time);
        }
    }
}

void TFormParserNSECM::Ticker(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    constexpr int kSize = 16;
    const int count = RecordCount(transCode, body, bodyLength, {0, false, 29, kSize});
    const TDateTime time = ExchangeTime();
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = body + 2 + i * kSize;
        const int32_t token = LoadBEWord(p);
        PostField(token, "FP", LoadBELongInt(p + 4), 'T', time);
        PostField(token, "FQ", LoadBELongInt(p + 8), 'T', time);
        PostField(20000, "MI", LoadBELongInt(p + 12), 'T', time);
    }
}

void TFormParserNSECM::StartBhavCopy(TDateTime receiveTime)
{
    BhavCopyFile = FBhavCopyFolder + "Pd" + FormatDateTime("ddMMyy", receiveTime) + ".csv";
    StartBhavCopyFile(BhavCopyFile, "MKT,SERIES,SYMBOL,SECURITY,PREV_CL_PR,OPEN_PRICE,HIGH_PRICE,LOW_PRICE,CLOSE_PRICE,"
                                    "NET_TRDVAL,NET_TRDQTY,IND_SEC,CORP_IND,TRADES,HI_52_WK,LO_52_WK");
}

void TFormParserNSECM::BhavCopyLines(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    constexpr int kSize = 58;
    const int count = RecordCount(transCode, body, bodyLength, {2, false, kMaxIndexRecords, kSize});
    std::array<char, 10> symbolBuffer{};
    std::array<char, 2> seriesBuffer{};
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = body + 4 + i * kSize;
        const std::string symbol(UpperTrimmed(p, symbolBuffer));
        const std::string series(UpperTrimmed(p + 10, seriesBuffer));
        const auto price = [p](int offset) { return LoadBELongInt(p + offset) / 100.0; };
        // Every value under its own column; SECURITY, CORP_IND and TRADES stay empty.
        AppendBhavCopyLine(BhavCopyFile,
                           Format("N,%s,%s,,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%d,N,,,%.2f,%.2f", series.c_str(),
                                  symbol.c_str(), price(42), price(14), price(18), price(22), price(26),
                                  LoadBEDouble(p + 34), LoadBELongInt(p + 30), price(46), price(50)));
    }
}
