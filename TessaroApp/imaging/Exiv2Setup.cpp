/*
 * Runs exiv2's one-time setup under std::call_once, so concurrent first callers run it exactly
 * once.
 */
#include "imaging/Exiv2Setup.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

void Exiv2Setup::prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}
