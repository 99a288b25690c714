#include "feeds/mcx/KxMCXFamily.h"

const TMCXFamilyPolicy kMCXPolicy{.Name = "FormParserMCXExchFeed", .Caption = "MCX Exch Feed Parser",
                                  .PriceDivisor = 100, .IndexVolume = true, .RefusedLineWithCode = true};

const TMCXFamilyPolicy kMCXSXPolicy{.Name = "FormParserMCXSX", .Caption = "MCX-Cur Parser", .PriceDivisor = 10'000,
                                    .IndexVolume = false, .RefusedLineWithCode = false};
