# Cancel while the script extracts: "Exit" in the installing notice fires USER_CANCEL and
# ends the window; the script's background extraction keeps reporting to the closed page
# and finishes without hanging.

function startExtract
  background extract
end

function extract
  pushint 10
  push Extracting
  call SetInstallStepDescription
  # Held until the robot has seen the window go, however slow the machine: these return at once.
  wait-exists ${SCENARIO_TMP}/window-gone.txt
  pushint 60
  push Extracting
  call SetInstallStepDescription
  push ${SCENARIO_TMP}/other
  call SetInstallDirectory
  call GetInstallDirectory
  pop-append ${SCENARIO_TMP}/late-directory.txt
  call NsisExtractFilesFinished
  call NsisInstallErrorBox
  write ${SCENARIO_TMP}/extract-ended.txt yes
end

function cancelled
  write ${SCENARIO_TMP}/cancelled.txt yes
end

function finished
  write ${SCENARIO_TMP}/finished.txt yes
end

function robotCancel
  wait-window
  click checkedBtn
  click startBtn
  expect-page 1
  expect-text installPathText 10%
  click closeBtn
  expect-prompt The launcher is installing, do you want to exit?
  screenshot ${SETUPFACE_SHOTS}/install-6-installing-notice.png
  # "Continue" keeps installing.
  prompt okBtn
  expect-page 1
  click closeBtn
  # "Exit" is the cancel button, and it accepts.
  prompt cancelBtn
  wait-hidden
  write ${SCENARIO_TMP}/window-gone.txt yes
end

bind START_EXTRACT_FILES startExtract
bind USER_CANCEL cancelled
bind BEFORE_FINISHED finished
robot robotCancel

push Lumivale_prod_tag3_setup.exe
push ${SCENARIO_TMP}/plugin
pushint 1024
push launcher.exe
push https://support.example.com
push ${SCENARIO_TMP}/install
push Lumivale Launcher
push Lumivale Setup
call ShowSetupUI
expect-runs cancelled 1
wait-runs extract 1
expect-exists ${SCENARIO_TMP}/extract-ended.txt
expect-file ${SCENARIO_TMP}/late-directory.txt ${SCENARIO_TMP}/other
expect-missing ${SCENARIO_TMP}/finished.txt
call IsAutoStartupOnFinished
expect 0
expect-no-errors
