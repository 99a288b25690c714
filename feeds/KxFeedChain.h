// A decoder's record events planted into its Tick2 producer's handlers, one overload per
// decoder of the NSE family: the main form's feed wiring, the tests, the fuzzers and the
// benchmarks join a feed's chain the same way.
#pragma once

class TFormParserNSECM;
class TFormParserNSEFO;
class TFormParserNSECurFut;
class TFormParserNCX;
class TParserNSEBase;
class TTick2Producer;

void PlantProducer(TFormParserNSECM& parser, TTick2Producer& producer);
void PlantProducer(TFormParserNSEFO& parser, TTick2Producer& producer);
void PlantProducer(TFormParserNSECurFut& parser, TTick2Producer& producer);
void PlantProducer(TFormParserNCX& parser, TTick2Producer& producer);
// The overload of the decoder's own type.
void PlantProducer(TParserNSEBase& parser, TTick2Producer& producer);
