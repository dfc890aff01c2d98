# A whole install through the module with the windows whose page events go over HTTPS to the
# stand-in service: run by check-install-telemetry.py, which starts the service on the module's
# telemetry port, names its certificate authority in $TELEMETRY_CA_BUNDLE and writes
# $TELEMETRY_SEEN once every event has arrived.

# The libcurl transport trusts the bundle in the plug-in directory and nothing else.
copy ${TELEMETRY_CA_BUNDLE} ${SCENARIO_TMP}/plugin/curl-ca-bundle.crt

function startExtract
  background extract
end

function extract
  pushint 50
  push Extracting
  call SetInstallStepDescription
  sleep 500
  pushint 100
  push Extracting
  call SetInstallStepDescription
  call NsisExtractFilesFinished
end

# "Run Now" runs BEFORE_FINISHED a second time, and a second later the window quits, dropping
# the telemetry still unsent. A loaded machine may not have sent it by then: this run holds
# until the service has every event ($TELEMETRY_SEEN is written by the check when it has).
function finished
  call IsAutoStartupOnFinished
  return-unless 1
  wait-exists ${TELEMETRY_SEEN}
end

function robotInstall
  wait-window
  expect-page 0
  click startBtn
  expect-prompt Please read and agree to the following terms.
  prompt okBtn
  expect-page 2
  click startBtn
  wait-hidden
end

bind START_EXTRACT_FILES startExtract
bind BEFORE_FINISHED finished
robot robotInstall

push Lumivale_prod_tag5_setup.exe
push ${SCENARIO_TMP}/plugin
pushint 1024
push launcher.exe
push https://support.example.com
push ${SCENARIO_TMP}/install
push Lumivale Launcher
push Lumivale Setup
call ShowSetupUI
expect-depth 0
expect-no-errors
