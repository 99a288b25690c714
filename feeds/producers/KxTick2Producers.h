// The members of the Tick2 producer family built on TTick2Producer, each a row of
// TTick2ProducerPolicy: NSE cash, NSE F&O, NSE currency futures and NCDEX.
#pragma once

#include "feeds/producers/KxTick2Producer.h"

// "NSECM 2 Tick2": quotes and index records of the NSE cash decoder, "scast.ticks.nse.%d".
class TFormNseCM2Tick2 : public TTick2Producer {
public:
    TFormNseCM2Tick2() : TTick2Producer(kNseCM2Tick2Policy) {}
};

// "NSEFO 2 Tick2": quotes, open interest, ticker open interest and spreads of the F&O
// decoder; the NFO and NOP masters answer quantity factors and series.
class TFormNseFO2Tick2 : public TTick2Producer {
public:
    TFormNseFO2Tick2() : TTick2Producer(kNseFO2Tick2Policy) {}
};

// "NSECF 2 Tick2": short quotes with orders, open interest and spreads of the currency
// decoder; the NCF master answers series.
class TFormNseCF2Tick2 : public TTick2Producer {
public:
    TFormNseCF2Tick2() : TTick2Producer(kNseCF2Tick2Policy) {}
};

// "NCDEX 2 Tick2": short quotes with orders and open interest of the NCDEX decoder.
class TFormNCX2Tick2 : public TTick2Producer {
public:
    TFormNCX2Tick2() : TTick2Producer(kNCX2Tick2Policy) {}
};
