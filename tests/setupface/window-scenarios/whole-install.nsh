# A whole install through the real module: the robot clicks the window, the script's part
# extracts in the background and reports progress, "Run Now" makes BEFORE_FINISHED run a
# second time, and the script starts the installed bootstrapper, which starts the launcher. Screenshots go to $SETUPFACE_SHOTS.

# UI_PREPARED runs before the window is the current page: the directory is empty then.
function prepared
  call GetInstallDirectory
  pop-append ${SCENARIO_TMP}/prepared.txt
end

# On the GUI thread: start the extraction and return.
function startExtract
  background extract
end

function extract
  pushint 0
  push Extracting
  call SetInstallStepDescription
  call GetInstallDirectory
  pop-append ${SCENARIO_TMP}/install-directory.txt
  # The bootstrapper of this build and, in a version directory, the launcher's stand-in
  # (it records how it was started).
  copy ${KESTRUN_BIN_DIR}/launcher ${SCENARIO_TMP}/install/launcher
  copy ${KESTRUN_BIN_DIR}/kestrun-standin ${SCENARIO_TMP}/install/1.0.0/kestrun
  write ${SCENARIO_TMP}/install/launcher.exe bootstrapper
  pushint 42
  push Extracting
  call SetInstallStepDescription
  # Held at 42 % until the robot has seen it, however slow the machine.
  wait-exists ${SCENARIO_TMP}/seen-42.txt
  pushint 100
  push Extracting
  call SetInstallStepDescription
  call NsisExtractFilesFinished
end

# The second run (after "Run Now") starts the installed launcher.
function finished
  call IsAutoStartupOnFinished
  pop-append ${SCENARIO_TMP}/autostart.txt
  call IsAutoStartupOnFinished
  return-unless 1
  run ${SCENARIO_TMP}/install/launcher
end

function cancelled
  write ${SCENARIO_TMP}/cancelled.txt yes
end

function robotInstall
  wait-window
  expect-page 0
  screenshot ${SETUPFACE_SHOTS}/install-1-home.png
  click customInstallBtn
  expect-text installPathEdit ${SCENARIO_TMP}/install
  screenshot ${SETUPFACE_SHOTS}/install-2-custom-path.png
  click startBtn
  expect-prompt Please read and agree to the following terms.
  screenshot ${SETUPFACE_SHOTS}/install-3-agreement-prompt.png
  prompt okBtn
  expect-page 1
  expect-text installPathText 42%
  screenshot ${SETUPFACE_SHOTS}/install-4-installing.png
  write ${SCENARIO_TMP}/seen-42.txt yes
  expect-page 2
  screenshot ${SETUPFACE_SHOTS}/install-5-finish.png
  click startBtn
  wait-hidden
end

setenv KESTRUN_STANDIN_RECORD ${SCENARIO_TMP}/kestrun-starts.jsonl
bind UI_PREPARED prepared
bind START_EXTRACT_FILES startExtract
bind BEFORE_FINISHED finished
bind USER_CANCEL cancelled
robot robotInstall

push Lumivale_prod_tag3_setup.exe
push ${SCENARIO_TMP}/plugin
pushint 1024
push launcher.exe
push https://support.example.com
push ${SCENARIO_TMP}/install
push Lumivale Launcher
push Lumivale Setup
call ShowSetupUI
expect-depth 0

expect-runs prepared 1
expect-file ${SCENARIO_TMP}/prepared.txt
expect-file ${SCENARIO_TMP}/install-directory.txt ${SCENARIO_TMP}/install
expect-runs finished 2
expect-file ${SCENARIO_TMP}/autostart.txt 0 1
expect-missing ${SCENARIO_TMP}/cancelled.txt
expect-exists ${SCENARIO_TMP}/install/launcher.exe
# The launcher started from the installed root.
wait-exists ${SCENARIO_TMP}/kestrun-starts.jsonl
expect-exists ${XDG_DATA_HOME}/Lumivale/PackageName.db
# The page stays registered after the loop: the flags still answer.
call IsAutoStartupOnFinished
expect 1
call IsCreateDesktopShortcutEnabled
expect 1
expect-no-errors
