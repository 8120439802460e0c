// libFuzzer target of opening a session: the input is its "analysis.json",
// loaded with the session's manifest and review state as the helper leaves them.
#include "SessionFuzzFolder.h"

#include "analysis/AnalysisDocumentLoader.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    SessionFuzzFolder::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SessionFuzzFolder::write(QStringLiteral("analysis.json"), data, size);
    const auto loaded =
        AnalysisDocumentLoader::load(SessionFuzzFolder::path() + QStringLiteral("/analysis.json"));
    if (!loaded)
        (void)loaded.error()->localizedDescription();
    return 0;
}
