// How the members of the NSE broadcast family differ: one row per decoder, read by the
// shared framing (KxParserNSEBase).
#pragma once

#include <cstdint>

enum class TLeftoverRule {
    // Reported and counted only with "Clear Remaining Packet ?" unchecked; 512 bytes or fewer
    // are emptied, else (count mod 512) front bytes are dropped and the rest parsed again.
    Realign512,
    // Reported with the box unchecked, always counted, always emptied.
    EmptyCounted,
    // Always reported and counted, always emptied.
    EmptyReported,
};

enum class TLogStyle {
    Trimmed,  // " %s %s" with the trimmed text
    WithLast, // " %s %s Last %d" with the untrimmed text and MsgName
    Plain,    // " %s %s" untrimmed
};

struct TNSEFamilyPolicy {
    const char* Name;
    const char* ProcessCaption; // of the "Process" box; nullptr: none
    // Runs the packet loop while 8 or more bytes are queued; else once per delivery.
    bool LoopWhileQueued;
    int RoundsChecked;   // rounds per packet loop with "Clear Remaining Packet ?" checked
    int RoundsUnchecked; // and unchecked
    int HeaderCheckBytes; // queued bytes needed for the packet header check
    int ParseDataBytes;   // and for parsing the blocks
    bool FirstByteIsOne;  // the packet's byte 0 must be 1; a failed check drops one more byte
    TLeftoverRule Leftover;
    int CompressedMarketType; // -1: not checked
    int PlainMarketType;      // -1: not checked
    int MessageHeaderSize;    // the body follows it; in a decompressed block at 8 + this
    int LogTimeOffset;
    int TransCodeOffset;
    int LengthOffset;
    TLogStyle LogStyle;
    int MemoCut; // the log memo is emptied once it holds more lines than this; 0: never
    bool LogToErrorFile; // log lines also go to the error dump
    bool MsgNameBeforeDispatch;
    char Letter;      // of the post and news texts and the status posts
    char FieldLetter; // of the field posts
    const char* PostTopic;
    const char* NewsTopic;
    const char* StatusTopic; // prefix of the market-status posts
    // Market-by-price prices are wire / PriceDivisor; the traded value in ten-thousandths
    // is average x volume x TradedValueFactor, exact in integers.
    double PriceDivisor;
    int64_t TradedValueFactor;
    double PostPriceDivisor; // of the market-watch prices in the field posts
    const char* DumpSuffix;     // news and error dump files
    const char* RawFolder;      // below the data root, "%s" for the date as yymmdd; nullptr: no raw dump
    const char* RawPattern;
    const char* RawFrameName;
    const char* SaveRawKey;     // integer settings read into the two check boxes
    const char* BhavCopyKey;
};

extern const TNSEFamilyPolicy kNSECMPolicy;
extern const TNSEFamilyPolicy kNSEFOPolicy;
extern const TNSEFamilyPolicy kNSECurFutPolicy;
extern const TNSEFamilyPolicy kNCXPolicy;
