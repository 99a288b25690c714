#include "feeds/nse/KxNSEFamily.h"

const TNSEFamilyPolicy kNSECMPolicy{
    .Name = "NSECM", .ProcessCaption = "Parse?", .LoopWhileQueued = true, .RoundsChecked = 1, .RoundsUnchecked = 2,
    .HeaderCheckBytes = 48, .ParseDataBytes = 48, .FirstByteIsOne = false, .Leftover = TLeftoverRule::Realign512,
    .CompressedMarketType = 4, .PlainMarketType = -1,
    .MessageHeaderSize = 40, .LogTimeOffset = 4, .TransCodeOffset = 10, .LengthOffset = 38,
    .LogStyle = TLogStyle::Trimmed, .MemoCut = 20, .LogToErrorFile = false, .MsgNameBeforeDispatch = true,
    .Letter = 'N', .FieldLetter = 'N', .PostTopic = "post.nse.", .NewsTopic = "news.nse.", .StatusTopic = "nse.",
    .PriceDivisor = 100, .TradedValueFactor = 100, .PostPriceDivisor = 100, .DumpSuffix = "NSECM.txt",
    .RawFolder = "\\rawdata\\NSECM\\%s\\CM", .RawPattern = "yyyymmdd.hhnn", .RawFrameName = "FrameDumpFileRawCM",
    .SaveRawKey = "CMSaveRaw", .BhavCopyKey = "CMDumpBhavCopy"};

const TNSEFamilyPolicy kNSEFOPolicy{
    .Name = "NSEFO", .ProcessCaption = "Process", .LoopWhileQueued = true, .RoundsChecked = 1, .RoundsUnchecked = 2,
    .HeaderCheckBytes = 48, .ParseDataBytes = 49, .FirstByteIsOne = false, .Leftover = TLeftoverRule::Realign512,
    .CompressedMarketType = 2, .PlainMarketType = -1,
    .MessageHeaderSize = 40, .LogTimeOffset = 4, .TransCodeOffset = 10, .LengthOffset = 38,
    .LogStyle = TLogStyle::WithLast, .MemoCut = 20, .LogToErrorFile = false, .MsgNameBeforeDispatch = false,
    .Letter = 'F', .FieldLetter = 'F', .PostTopic = "post.nfo.", .NewsTopic = "news.nfo.", .StatusTopic = "nfo.",
    .PriceDivisor = 100, .TradedValueFactor = 100, .PostPriceDivisor = 100, .DumpSuffix = "NSEFO.txt",
    .RawFolder = "\\rawdata\\%s\\FO", .RawPattern = "yymmdd.hhnn", .RawFrameName = "FrameDumpFileRawFO",
    .SaveRawKey = "FOSaveRaw", .BhavCopyKey = "FODumpBhavCopy"};

const TNSEFamilyPolicy kNSECurFutPolicy{
    .Name = "NSECF", .ProcessCaption = "Process", .LoopWhileQueued = false, .RoundsChecked = 1, .RoundsUnchecked = 2,
    .HeaderCheckBytes = 48, .ParseDataBytes = 49, .FirstByteIsOne = false, .Leftover = TLeftoverRule::EmptyCounted,
    .CompressedMarketType = 6, .PlainMarketType = -1,
    .MessageHeaderSize = 40, .LogTimeOffset = 4, .TransCodeOffset = 10, .LengthOffset = 38,
    .LogStyle = TLogStyle::WithLast, .MemoCut = 20, .LogToErrorFile = false, .MsgNameBeforeDispatch = false,
    .Letter = 'F', .FieldLetter = 'U', .PostTopic = "post.NCF.", .NewsTopic = "news.NCF.", .StatusTopic = "NCF.",
    .PriceDivisor = 10'000'000, .TradedValueFactor = 1, .PostPriceDivisor = 1000, .DumpSuffix = "NSECF.txt",
    .RawFolder = "\\rawdata\\NSECF\\%s\\CF", .RawPattern = "yymmdd.hhnn", .RawFrameName = "FrameDumpFileRawCF",
    .SaveRawKey = "CFSaveRaw", .BhavCopyKey = "CFDumpBhavCopy"};

const TNSEFamilyPolicy kNCXPolicy{
    .Name = "NCX", .ProcessCaption = nullptr, .LoopWhileQueued = false, .RoundsChecked = 3, .RoundsUnchecked = 3,
    .HeaderCheckBytes = 46, .ParseDataBytes = 47, .FirstByteIsOne = true, .Leftover = TLeftoverRule::EmptyReported,
    .CompressedMarketType = -1, .PlainMarketType = 1,
    .MessageHeaderSize = 38, .LogTimeOffset = 2, .TransCodeOffset = 8, .LengthOffset = 36,
    .LogStyle = TLogStyle::Plain, .MemoCut = 0, .LogToErrorFile = true, .MsgNameBeforeDispatch = false,
    .Letter = 'C', .FieldLetter = 'C', .PostTopic = "post.ncx.", .NewsTopic = "news.ncx.", .StatusTopic = "ncx.",
    .PriceDivisor = 100, .TradedValueFactor = 100, .PostPriceDivisor = 100, .DumpSuffix = "NCX.txt",
    .RawFolder = nullptr, .RawPattern = nullptr, .RawFrameName = nullptr, .SaveRawKey = nullptr,
    .BhavCopyKey = nullptr};
