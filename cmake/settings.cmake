# Values that must match a service or a signing certificate. They are fixed when the programs are built; the
# local services read the same values from harbex_settings.json in the build folder.
set(HARBEX_OFFER_HOST "127.0.0.1:18081" CACHE STRING "host[:port] of the offer service (and the offer report)")
set(HARBEX_OFFER_HOST_CN "127.0.0.1:18082" CACHE STRING "host[:port] of the offer service of the Chinese edition")
set(HARBEX_VERSION_HOST "127.0.0.1:18083" CACHE STRING "host[:port] of the version service")
set(HARBEX_STATS_HOST "127.0.0.1:18084" CACHE STRING "host[:port] of the statistics service")
set(HARBEX_DOWNLOAD_HOST "127.0.0.1:18085" CACHE STRING "host[:port] of the download server (offline installer link)")
set(HARBEX_OFFER_LIST_KEY "Tv8kQ2mZ" CACHE STRING "offer-list cipher key: 8 printable ASCII characters")
set(HARBEX_VERSION_ANSWER_KEY "5f1c9a7e2b4d6083a1e9c7b5d3f20486" CACHE STRING
    "version-answer key text: 32 lower-case hexadecimal characters")
set(HARBEX_REPORT_SIGNING_TEXT "rV3nQ8xL2pT6wZ4" CACHE STRING "report signing text: 15 printable ASCII characters")
set(HARBEX_MAKER_SIGNER_NAME "Torvane Software Ltd." CACHE STRING "simple display name of the maker's signing certificate")

function(harbex_check_setting name pattern what)
  if(NOT "${${name}}" MATCHES "${pattern}")
    message(FATAL_ERROR "${name} must be ${what}, got '${${name}}'")
  endif()
endfunction()
harbex_check_setting(HARBEX_OFFER_LIST_KEY "^[ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~]$" "8 printable ASCII characters")
harbex_check_setting(HARBEX_VERSION_ANSWER_KEY "^[0-9a-f]+$" "32 lower-case hexadecimal characters")
string(LENGTH "${HARBEX_VERSION_ANSWER_KEY}" _len)
if(NOT _len EQUAL 32)
  message(FATAL_ERROR "HARBEX_VERSION_ANSWER_KEY must be 32 lower-case hexadecimal characters")
endif()
string(LENGTH "${HARBEX_REPORT_SIGNING_TEXT}" _len)
if(NOT _len EQUAL 15 OR NOT "${HARBEX_REPORT_SIGNING_TEXT}" MATCHES "^[ -~]+$")
  message(FATAL_ERROR "HARBEX_REPORT_SIGNING_TEXT must be 15 printable ASCII characters")
endif()

# Quoted literals of the settings, valid both in C and in JSON (a key may hold a quote or a backslash).
function(harbex_quote out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

foreach(s OFFER_HOST OFFER_HOST_CN VERSION_HOST STATS_HOST DOWNLOAD_HOST OFFER_LIST_KEY VERSION_ANSWER_KEY
          REPORT_SIGNING_TEXT MAKER_SIGNER_NAME)
  harbex_quote(HARBEX_${s}_Q "${HARBEX_${s}}")
endforeach()

set(HARBEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${HARBEX_GENERATED_DIR}/build_settings.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/harbex_settings.json.in ${CMAKE_BINARY_DIR}/harbex_settings.json @ONLY)
