# The build's info dictionary: typed JSON embedded in brinvale_core as :/build-info.json,
# written from cache variables at configure time. A key is left out while its variable is empty.
# Never commit a real endpoint key or application id: pass them with -D when building a release.
set(TESSARO_CRASH_REPORT_DSN "" CACHE STRING "Crash-report endpoint key built into the program")
set(TESSARO_ANALYTICS_APP_ID "" CACHE STRING "Usage-analytics application id built into the program")
set(TESSARO_ANALYTICS_ENDPOINT "" CACHE STRING
    "Usage-analytics https address the signals are posted to (empty: analytics sends nothing)")
set(TESSARO_OBSERVABILITY_ENVIRONMENT "" CACHE STRING
    "Environment name sent with crash reports (empty: the program's default)")

# How the build is updated. Leaving every one of these empty makes a local build without
# updates. A directly distributed build with in-app update checks sets
#   TESSARO_DISTRIBUTION_CHANNEL=developer-id-direct, TESSARO_FEED_UPDATES_ENABLED=true,
#   TESSARO_UPDATE_CHANNEL=stable|beta, TESSARO_UPDATE_FEED_URL=https://…/….xml,
#   TESSARO_UPDATE_PUBLIC_KEY=<Base64 of the 32-byte Ed25519 key>, and the three automatic
#   behaviours explicitly to false;
# any other combination leaves the program without in-app updates.
set(TESSARO_DISTRIBUTION_CHANNEL "" CACHE STRING
    "How the build is distributed: local-adhoc (empty), developer-id-direct, or mac-app-store \
(updated by the package manager)")
set(TESSARO_FEED_UPDATES_ENABLED "" CACHE STRING "true: the build checks an update feed")
set(TESSARO_UPDATE_CHANNEL "" CACHE STRING "Update channel of the feed: stable or beta")
set(TESSARO_UPDATE_FEED_URL "" CACHE STRING "https address of the update feed (.xml)")
set(TESSARO_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Base64 of the Ed25519 public key that signs downloaded updates")
set(TESSARO_UPDATE_AUTOMATIC_CHECKS "" CACHE STRING "Must be false for a build with feed updates")
set(TESSARO_UPDATE_AUTOMATIC_INSTALL "" CACHE STRING "Must be false for a build with feed updates")
set(TESSARO_UPDATE_SYSTEM_PROFILING "" CACHE STRING "Must be false for a build with feed updates")

# Sets <out> to <value> as a quoted JSON string.
function(brinvale_json_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    foreach(code RANGE 1 31)
        string(ASCII ${code} char)
        math(EXPR hex "${code}" OUTPUT_FORMAT HEXADECIMAL)
        string(REPLACE "0x" "" hex "${hex}")
        string(LENGTH "${hex}" length)
        if(length EQUAL 1)
            set(hex "0${hex}")
        endif()
        string(REPLACE "${char}" "\\u00${hex}" value "${value}")
    endforeach()
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Sets <out> to a JSON Boolean when <value> is "true" or "false" (any case). Any other text stays
# a JSON string, so a mistyped flag reaches the program as the wrong type and is refused there
# instead of being read as some Boolean here.
function(brinvale_json_boolean out value)
    string(TOLOWER "${value}" lowered)
    if(lowered STREQUAL "true" OR lowered STREQUAL "false")
        set(${out} "${lowered}" PARENT_SCOPE)
    else()
        brinvale_json_string(quoted "${value}")
        set(${out} "${quoted}" PARENT_SCOPE)
    endif()
endfunction()

set(build_info_keys TessaroCrashReportDSN TessaroAnalyticsAppID TessaroAnalyticsEndpoint
    TessaroObservabilityEnvironment
    TessaroDistributionChannel TessaroFeedUpdatesEnabled TessaroUpdateChannel
    SUFeedURL SUPublicEDKey SUEnableAutomaticChecks SUAutomaticallyUpdate SUEnableSystemProfiling)
set(build_info_variables
    TESSARO_CRASH_REPORT_DSN TESSARO_ANALYTICS_APP_ID TESSARO_ANALYTICS_ENDPOINT
    TESSARO_OBSERVABILITY_ENVIRONMENT
    TESSARO_DISTRIBUTION_CHANNEL TESSARO_FEED_UPDATES_ENABLED TESSARO_UPDATE_CHANNEL
    TESSARO_UPDATE_FEED_URL TESSARO_UPDATE_PUBLIC_KEY TESSARO_UPDATE_AUTOMATIC_CHECKS
    TESSARO_UPDATE_AUTOMATIC_INSTALL TESSARO_UPDATE_SYSTEM_PROFILING)
set(build_info_boolean_keys TessaroFeedUpdatesEnabled
    SUEnableAutomaticChecks SUAutomaticallyUpdate SUEnableSystemProfiling)
set(build_info "{}")
foreach(key variable IN ZIP_LISTS build_info_keys build_info_variables)
    if(NOT "${${variable}}" STREQUAL "")
        if(key IN_LIST build_info_boolean_keys)
            brinvale_json_boolean(value "${${variable}}")
        else()
            brinvale_json_string(value "${${variable}}")
        endif()
        string(JSON build_info SET "${build_info}" "${key}" "${value}")
    endif()
endforeach()

# Rewritten only when the contents change, so an unchanged configure rebuilds nothing.
set(build_info_file "${CMAKE_BINARY_DIR}/build-info/build-info.json")
set(previous_build_info "")
if(EXISTS "${build_info_file}")
    file(READ "${build_info_file}" previous_build_info)
endif()
if(NOT previous_build_info STREQUAL "${build_info}\n")
    file(WRITE "${build_info_file}" "${build_info}\n")
endif()
qt_add_resources(brinvale_core "brinvale_build_info"
    PREFIX "/"
    BASE "${CMAKE_BINARY_DIR}/build-info"
    FILES "${build_info_file}")
