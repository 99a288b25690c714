// A simulated feed's decoder and Tick2 producer as the program makes them, for the tests,
// the fuzzers and the benchmarks; PlantProducer (feeds/KxFeedChain) joins the two.
#pragma once

#include <memory>

#include "feeds/nse/KxParserNSEBase.h"
#include "feeds/producers/KxTick2Producer.h"
#include "tools/KxNSEScenario.h"

std::unique_ptr<TParserNSEBase> MakeFeedParser(TSimFeed feed);
std::unique_ptr<TTick2Producer> MakeFeedProducer(TSimFeed feed);
