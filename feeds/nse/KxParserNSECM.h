// TFormParserNSECM ("NSE Parser"): the NSE cash-market decoder. The framing is the family's
// (KxParserNSEBase); here is what it does with each message: the time gate on the market
// picture, quotes and index records for the Tick2 producer, the index-name table, market
// status and news, the field and status posts, and the bhav-copy file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "feeds/nse/KxNSECMStructuresConversions.h"
#include "feeds/nse/KxParserNSEBase.h"

struct TIndexNameAndScrip {
    std::string Name;
    int32_t ScripNo;
};

// The table written to "NSEIndexNames.ini" when that file does not exist, in its order.
const std::vector<TIndexNameAndScrip>& DefaultNSEIndexNames();

class TFormParserNSECM : public TParserNSEBase {
public:
    using TMBPRecordEvent = std::function<void(const TQuoteRecord& quote)>;
    // The name lets the producer report an index the table does not list.
    using TIndexRecordEvent = std::function<void(const TIndexRecord& index, std::string_view name)>;
    using TIndexWireEvent = std::function<void(const TIndexWireRecord& record)>;
    using TPacketEvent = std::function<void(const std::string& exchange, const std::string& topic)>;

    static constexpr int kMaxMBPRecords = 2;
    static constexpr int kMaxIndexRecords = 7;

    // "NSEIndexNames.ini" beside the executable, bhav copies in the data root's
    // "\Raw\BhavCopy\NSE.CM\".
    TFormParserNSECM();
    // The index names come from indexNamesFile (built there when it does not exist); the
    // bhav-copy folder (a system path) is made when missing.
    TFormParserNSECM(const std::string& indexNamesFile, const std::string& bhavCopyFolder);

    // The index names' scrip number: trimmed and upper-cased names compared, the first
    // entry of equal names wins; 0 when the name is not listed.
    int32_t IndexScripNo(std::string_view name) const;
    const std::vector<TIndexNameAndScrip>& IndexNames() const { return FIndexNames; }

    TMBPRecordEvent OnMBPRecord;
    TIndexRecordEvent OnIndexRecord;
    TIndexWireEvent OnIndexWireRecord;
    // ("NSE", "datapacket.over.") at the end of every delivery.
    TPacketEvent OnPacketEvent;

    // The time gate on the market picture: opened once, never closed.
    bool Latch = false;
    // The file the first journal message started; empty before.
    std::string BhavCopyFile;

protected:
    void DispatchMessage(const TNSEMessageHeader& header, const uint8_t* body, int32_t bodyLength,
                         TDateTime receiveTime) override;
    void DeliveryDone() override;

private:
    void LoadIndexNames(const std::string& fileName);
    void OpenGate(TDateTime receiveTime);
    void MarketByPrice(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void IndexRecords(int16_t transCode, const uint8_t* body, int32_t bodyLength, double divisor);
    void IndustryIndex(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void Journal(const uint8_t* body, int32_t bodyLength, TDateTime receiveTime);
    void MarketStatus(int16_t transCode, const uint8_t* body, int32_t bodyLength, TDateTime receiveTime);
    void AuctionStatus(const uint8_t* body, int32_t bodyLength);
    void RoundRobin(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void Ticker(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void StartBhavCopy(TDateTime receiveTime);
    void BhavCopyLines(int16_t transCode, const uint8_t* body, int32_t bodyLength);

    std::vector<TIndexNameAndScrip> FIndexNames;
    // Upper-cased trimmed name to scrip number; the first of equal names kept.
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int32_t, TNameHash, std::equal_to<>> FIndexByName;
    std::string FBhavCopyFolder;
};
