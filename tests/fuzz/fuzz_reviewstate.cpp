// libFuzzer target of reading a session's decisions: the input is its
// "review-state.json".
#include "SessionFuzzFolder.h"

#include "analysis/ReviewStateReader.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    SessionFuzzFolder::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SessionFuzzFolder::write(QStringLiteral("review-state.json"), data, size);
    const auto decisions = ReviewStateReader::loadDecisions(SessionFuzzFolder::path() +
                                                            QStringLiteral("/review-state.json"));
    if (!decisions)
        (void)decisions.error()->localizedDescription();
    return 0;
}
