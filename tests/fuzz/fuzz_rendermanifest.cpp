// libFuzzer target of the render manifest: the input is the session's
// "thumbnails/manifest.json"; every file it may make the views draw must be
// one of the session's asset files.
#include "SessionFuzzFolder.h"

#include "analysis/AnalysisRenderSourceResolver.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    SessionFuzzFolder::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SessionFuzzFolder::write(QStringLiteral("thumbnails/manifest.json"), data, size);
    const QString folder = SessionFuzzFolder::path();
    const auto sources =
        AnalysisRenderSourceResolver().renderSources(folder + QStringLiteral("/analysis.json"));
    for (const PhotoRenderSource &source : sources) {
        if (source.kind() != PhotoRenderSource::Kind::derivative)
            continue;
        const QString drawn = source.derivativePath();
        if (drawn != folder + QStringLiteral("/thumbnails/000001.jpg") &&
            drawn != folder + QStringLiteral("/derivatives/000001.jpg"))
            std::abort();
    }
    return 0;
}
