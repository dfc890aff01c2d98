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

# Installer plug-in: key of its enciphered configuration resource and its telemetry
# signing secret.
set(SETUPFACE_CONFIG_KEY "setupface-1001-config" CACHE STRING "Key of the plug-in's enciphered configuration resource")
set(SETUPFACE_CLIENT_KEY "c1k9-lumivale-tlog-signing" CACHE STRING "Telemetry signing secret of the plug-in")

# Crash-report addresses: scheme, public key (32 lower-case hex digits), crash-report host
# and project number. The mainland edition reports to the first, every other to the second.
set(KESTRUN_CRASH_DSN_MAINLAND "https://5c1e7a09d4b2f8e36a0c9d17b4e2f850@crash.lumivale.example/6"
    CACHE STRING "Crash-report address of the mainland edition")
set(KESTRUN_CRASH_DSN_OTHER "https://a93f0d6e2b7c41580e6d3a9f1c2b7e04@crash.lumivale.example/3"
    CACHE STRING "Crash-report address of the other editions")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build-settings.h.in ${CMAKE_BINARY_DIR}/generated/build-settings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
