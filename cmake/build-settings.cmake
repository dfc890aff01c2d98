# Every fixed value from which the programs derive keys, and every address that is
# a property of the build rather than of the configuration, is set here and only here.
# The values reach the code through the generated header "build-settings.h"; the
# build-time tools read the same header, so enciphering and deciphering always agree.

set(KESTRUN_FULL_VERSION "${PROJECT_VERSION}.342" CACHE STRING "Full launcher version shown on the settings page")
set(KESTRUN_LAUNCHER_APP_ID "1001" CACHE STRING "The launcher's own application id (launcher.json)")
set(KESTRUN_BUILD_TIME "2026-12-01 10:00:00" CACHE STRING "Build time written into launcher.json (yyyy-MM-dd hh:mm:ss)")

# Built-in configuration key: launcherAppId + version + time, with these separators replaced.
set(KESTRUN_CONFIG_KEY_VERSION_SEP "." CACHE STRING "")
set(KESTRUN_CONFIG_KEY_VERSION_REPL "v" CACHE STRING "")
set(KESTRUN_CONFIG_KEY_TIME_SEP1 "-" CACHE STRING "")
set(KESTRUN_CONFIG_KEY_TIME_REPL1 "d" CACHE STRING "")
set(KESTRUN_CONFIG_KEY_TIME_SEP2 ":" CACHE STRING "")
set(KESTRUN_CONFIG_KEY_TIME_REPL2 "t" CACHE STRING "")

# Log key.
set(KESTRUN_LOG_KEY_WORD "kestrelwind" CACHE STRING "Fixed word of the log key")
set(KESTRUN_LOG_KEY_WORD_ROTATE "3" CACHE STRING "Left rotation of the fixed word")
set(KESTRUN_LOG_KEY_HOST_XOR "0x5a" CACHE STRING "Byte combined with each host digest byte")
set(KESTRUN_LOG_KEY_HOST_POS "4" CACHE STRING "Start of the host piece in the hex text")
set(KESTRUN_LOG_KEY_HOST_LEN "10" CACHE STRING "Length of the host piece")
set(KESTRUN_LOG_KEY_NAME_SUB "3" CACHE STRING "Value subtracted from each byte of the name piece")
set(KESTRUN_LOG_KEY_NAME_POS "0" CACHE STRING "Start of the name piece")
set(KESTRUN_LOG_KEY_NAME_LEN "6" CACHE STRING "Length of the name piece")

# Pre-download record (pre-patch.db): its key is the MD5 hex digest of this text.
set(KESTRUN_PRE_DOWNLOAD_KEY_TEXT "PreDownloadLocalInfo#Lumivale" CACHE STRING "Fixed text from which the pre-download record key is derived")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build-settings.h.in ${CMAKE_BINARY_DIR}/generated/build-settings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
