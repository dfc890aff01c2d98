# The demo's install (scripts/run.sh --installer): nsis-host plays the installer with the real
# module; a robot clicks through its window and saves a screenshot of every stage in
# $SETUPFACE_SHOTS; the extraction step copies this build's bootstrapper, kestrun and its
# files into the launcher root $DEMO_ROOT (scripts/demo-install-files.sh), and the finish
# creates the launcher's shortcuts. $DEMO_PLUGIN_DIR is the installer's plug-in directory,
# which holds the certificate authority the plug-in's telemetry trusts.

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

# The Start Menu shortcut always, the desktop one when the window asks for it; both start
# the bootstrapper, as the launcher's shortcut-icon replacement expects.
function createShortcuts
  shortcut programs ${DEMO_ROOT}/launcher Lumivale/Lumivale Launcher.lnk
  call IsCreateDesktopShortcutEnabled
  return-unless 1
  shortcut public-desktop ${DEMO_ROOT}/launcher Lumivale Launcher.lnk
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
bind BEFORE_FINISHED createShortcuts
robot robotInstall

push Lumivale_prod_demo_setup.exe
push ${DEMO_PLUGIN_DIR}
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
expect-shortcut programs ${DEMO_ROOT}/launcher Lumivale/Lumivale Launcher.lnk
expect-shortcut public-desktop ${DEMO_ROOT}/launcher Lumivale Launcher.lnk
expect-no-errors
