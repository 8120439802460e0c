# The build's info dictionary: typed JSON embedded in brinvale_core as :/build-info.json,
# written from cache variables at configure time. A key is left out while its variable is empty.
# Never commit a real endpoint key or application id: pass them with -D when building a release.
set(TESSARO_CRASH_REPORT_DSN "" CACHE STRING "Crash-report endpoint key built into the program")
set(TESSARO_ANALYTICS_APP_ID "" CACHE STRING "Usage-analytics application id built into the program")
set(TESSARO_ANALYTICS_ENDPOINT "" CACHE STRING
    "Usage-analytics https address the signals are posted to (empty: analytics sends nothing)")
set(TESSARO_OBSERVABILITY_ENVIRONMENT "" CACHE STRING
    "Environment name sent with crash reports (empty: the program's default)")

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

set(build_info_keys TessaroCrashReportDSN TessaroAnalyticsAppID TessaroAnalyticsEndpoint
    TessaroObservabilityEnvironment)
set(build_info_variables TESSARO_CRASH_REPORT_DSN TESSARO_ANALYTICS_APP_ID
    TESSARO_ANALYTICS_ENDPOINT TESSARO_OBSERVABILITY_ENVIRONMENT)
set(build_info "{}")
foreach(key variable IN ZIP_LISTS build_info_keys build_info_variables)
    if(NOT "${${variable}}" STREQUAL "")
        brinvale_json_string(quoted "${${variable}}")
        string(JSON build_info SET "${build_info}" "${key}" "${quoted}")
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
