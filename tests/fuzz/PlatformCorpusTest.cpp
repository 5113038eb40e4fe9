/*
 * Replays the stored picture and property list inputs through their fuzz checks.
 */
#include "fuzz/Corpus.h"
#include "fuzz/FuzzTargets.h"

TEST(FuzzCorpus, PictureReaderInputsThatOnceFailed)
{
    replayCorpus("picture_reader", fuzzPictureReader);
}

TEST(FuzzCorpus, PropertyListInputsThatOnceFailed)
{
    replayCorpus("property_list", fuzzPropertyList);
}
