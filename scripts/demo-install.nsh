# The demo's install (scripts/run.sh --installer): nsis-host plays the installer with the real
# module; a robot clicks through its window and saves a screenshot of every stage in
# $SETUPFACE_SHOTS; the extraction step copies this build's bootstrapper, kestrun and its
# files into the launcher root $DEMO_ROOT (scripts/demo-install-files.sh).

function extractInBackground
  background extract
end

function extract
  call GetInstallDirectory
  pop-append ${SCENARIO_TMP}/install-directory.txt
  pushint 10
  push Extracting
  call SetInstallStepDescription
  run ${DEMO_INSTALL_FILES}
  pushint 100
  push Extracting
  call SetInstallStepDescription
  call NsisExtractFilesFinished
end

function robotInstall
  wait-window
  expect-page 0
  screenshot ${SETUPFACE_SHOTS}/1-home.png
  click customInstallBtn
  expect-text installPathEdit ${DEMO_ROOT}
  screenshot ${SETUPFACE_SHOTS}/2-install-path.png
  click startBtn
  expect-prompt Please read and agree to the following terms.
  screenshot ${SETUPFACE_SHOTS}/3-agreement.png
  prompt okBtn
  expect-page 2
  screenshot ${SETUPFACE_SHOTS}/4-finished.png
  click startBtn
  wait-hidden
end

bind START_EXTRACT_FILES extractInBackground
robot robotInstall

push Lumivale_prod_demo_setup.exe
push ${SCENARIO_TMP}/plugin
pushint 1024
push launcher
push https://support.example.com
push ${DEMO_ROOT}
push Lumivale Launcher
push Lumivale Setup
call ShowSetupUI
expect-depth 0

# The window installed where the files went, and the files are there.
expect-file ${SCENARIO_TMP}/install-directory.txt ${DEMO_ROOT}
expect-exists ${DEMO_ROOT}/launcher
expect-exists ${DEMO_ROOT}/${DEMO_VERSION}/kestrun
expect-no-errors
