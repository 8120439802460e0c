#pragma once

#include <QString>

// Real camera files and parser-crashing files shared by the tests (never copied in).
inline QString testDataPath(const QString &relative)
{
    return QStringLiteral(BRINVALE_TESTDATA_DIR "/") + relative;
}
