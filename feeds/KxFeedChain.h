// A decoder's record events planted into its Tick2 producer's handlers, one overload per
// decoder: the main form's feed wiring, the tests, the fuzzers and the benchmarks join a
// feed's chain the same way.
#pragma once

class TFeedParser;
class TFormParserBSE;
class TFormParserNCX;
class TFormParserNSECM;
class TFormParserNSECurFut;
class TFormParserNSEFO;
class TParserMCX;
class TTick2Producer;

void PlantProducer(TFormParserNSECM& parser, TTick2Producer& producer);
void PlantProducer(TFormParserNSEFO& parser, TTick2Producer& producer);
void PlantProducer(TFormParserNSECurFut& parser, TTick2Producer& producer);
void PlantProducer(TFormParserNCX& parser, TTick2Producer& producer);
void PlantProducer(TFormParserBSE& parser, TTick2Producer& producer);
void PlantProducer(TParserMCX& parser, TTick2Producer& producer);
// The overload of the decoder's own type.
void PlantProducer(TFeedParser& parser, TTick2Producer& producer);
