// How the MCX and MCX-SX decoders differ: one row per member, read by the shared decoder
// (KxParserMCX).
#pragma once

struct TMCXFamilyPolicy {
    const char* Name;
    const char* Caption;
    // Prices of the market-by-price message are wire / PriceDivisor (the traded value is in
    // hundredths on both feeds).
    double PriceDivisor;
    // An index quote ('I' instrument flag) carries as volume the synthetic trade number of
    // its time (SyntheticTradeNumber).
    bool IndexVolume;
    // The line of a refused message names its code ("MsgCode %d Data %d ") or only its
    // data length ("Data %d").
    bool RefusedLineWithCode;
};

extern const TMCXFamilyPolicy kMCXPolicy;
extern const TMCXFamilyPolicy kMCXSXPolicy;
