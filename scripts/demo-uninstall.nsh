# The demo's uninstall (scripts/run.sh --uninstall): nsis-host plays the uninstaller with the
# real module; a robot confirms (with the game's resources ticked) and saves a screenshot of
# every stage in $SETUPFACE_SHOTS. The script removes what the demo's install brought: kestrun
# in the version directories of the launcher root $DEMO_ROOT, the game in $DEMO_GAME_DIR but
# its kept folders, the shortcuts, and the bootstrapper (scripts/demo-uninstall-files.sh).
# The module's answer for the game ("1" removed, "0" refused or not finished) goes to the file
# $DEMO_GAME_RESULT.
# The uninstaller ends every running launcher with "taskkill /im"; the demo replaces it by
# /bin/true, since the stand-in would end every launcher of this user (run.sh refuses to
# uninstall while a launcher of the demo runs).
setenv KESTRUN_TOOL_TASKKILL /bin/true

function startRemove
  background remove
end

function remove
  pushint 10
  call SetUnInstallStepDescription
  push kestrun
  call RemoveFile
  call RemoveFolders
  pushint 50
  call SetUnInstallStepDescription
  push ${DEMO_GAME_DIR}
  call DeleteGameResource
  pop-append ${DEMO_GAME_RESULT}
  delete-shortcut programs Lumivale/Lumivale Launcher.lnk
  delete-shortcut public-desktop Lumivale Launcher.lnk
  run ${DEMO_UNINSTALL_FILES}
  pushint 100
  call SetUnInstallStepDescription
  call NsisUnInstallFinished
end

function robotUninstall
  wait-window
  expect-page 0
  screenshot ${SETUPFACE_SHOTS}/1-home.png
  click uninstallBtn
  expect-prompt The game will not run after uninstallation
  prompt deleteBtn
  screenshot ${SETUPFACE_SHOTS}/2-confirm.png
  prompt okBtn
  expect-page 2
  screenshot ${SETUPFACE_SHOTS}/3-finished.png
  click startBtn
  wait-hidden
end

bind START_REMOVE_FILES startRemove
robot robotUninstall

push ${DEMO_ROOT}
push ${DEMO_GAME_DIR}
push unused
push ${DEMO_PLUGIN_DIR}
push Lumivale Uninstall
call ShowUninstallUI
expect-depth 0
wait-runs remove 1

expect-missing ${DEMO_ROOT}/launcher
expect-missing ${DEMO_ROOT}/${DEMO_VERSION}
expect-no-errors
