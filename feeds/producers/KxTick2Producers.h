// The members of the Tick2 producer family built on TTick2Producer, each a row of
// TTick2ProducerPolicy: NSE cash, NSE F&O, NSE currency futures, NCDEX, BSE, MCX and MCX-SX.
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

// "BSE 2 Tick2": quotes, index records (under 'N') and the decoder's own touchline and
// sensex records of the BSE decoder; five token maps; the six "Send ..." boxes.
class TFormIML2Tick2 : public TTick2Producer {
public:
    TFormIML2Tick2() : TTick2Producer(kIML2Tick2Policy) {}
};

// "MCXExchFeed 2 Tick2": quotes and open interest of the MCX decoder, quantities times the
// scrip's factor in the MCX masters (which also answer the Tick2 builder), a one-second
// flush timer; the six "Send ..." boxes. Its first batch is number 1.
class TFormMCXExchFeed2Tick2 : public TTick2Producer {
public:
    TFormMCXExchFeed2Tick2() : TTick2Producer(kMCXExchFeed2Tick2Policy) {}
};

// "MCX-SX 2 Tick2": quotes and open interest of the MCX-SX decoder.
class TFormMCXSX2Tick2 : public TTick2Producer {
public:
    TFormMCXSX2Tick2() : TTick2Producer(kMCXSX2Tick2Policy) {}
};
