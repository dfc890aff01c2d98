# A whole uninstall through the real module: confirmation with the game's resources ticked,
# the script removes files in the background through the page, progress, the finish page.
# taskkill is replaced by /bin/true: the real stand-in would end every launcher of this user.
setenv KESTRUN_TOOL_TASKKILL /bin/true

write ${SCENARIO_TMP}/install/1.0.2/kestrun.exe launcher
write ${SCENARIO_TMP}/install/1.0.2/qml/main.qml ui
write ${SCENARIO_TMP}/install/1.0.10/kestrun.exe launcher
write ${SCENARIO_TMP}/install/1.0/kestrun.exe not a version directory
write ${SCENARIO_TMP}/install/launcher.exe bootstrapper
write ${SCENARIO_TMP}/game/Lumivale.pak game data
write-installed-record ${SCENARIO_TMP}/game Lumivale.pak
write ${SCENARIO_TMP}/game/Q7Game/ScreenShot/shot.png kept
write ${SCENARIO_TMP}/game/notes.txt the player's, not the game's

function prepared
  write ${SCENARIO_TMP}/prepared.txt yes
end

function startRemove
  background remove
end

function remove
  push kestrun.exe
  call RemoveFile
  pushint 42
  call SetUnInstallStepDescription
  call RemoveFolders
  push ${SCENARIO_TMP}/game
  call DeleteGameResource
  pop-append ${SCENARIO_TMP}/deleted.txt
  # Held at 42 % until the robot has seen it, however slow the machine.
  wait-exists ${SCENARIO_TMP}/seen-42.txt
  pushint 100
  call SetUnInstallStepDescription
  call NsisUnInstallFinished
end

function finished
  write ${SCENARIO_TMP}/finished.txt yes
end

function cancelled
  write ${SCENARIO_TMP}/cancelled.txt yes
end

function robotUninstall
  wait-window
  expect-page 0
  screenshot ${SETUPFACE_SHOTS}/uninstall-1-home.png
  click uninstallBtn
  expect-prompt The game will not run after uninstallation
  screenshot ${SETUPFACE_SHOTS}/uninstall-2-confirm.png
  prompt deleteBtn+okBtn
  expect-page 1
  expect-text installPathText 42%
  expect-enabled closeBtn 0
  screenshot ${SETUPFACE_SHOTS}/uninstall-3-uninstalling.png
  write ${SCENARIO_TMP}/seen-42.txt yes
  expect-page 2
  screenshot ${SETUPFACE_SHOTS}/uninstall-4-finish.png
  click closeBtn
  wait-hidden
end

bind UI_UNINSTALL_PREPARED prepared
bind START_REMOVE_FILES startRemove
bind BEFORE_UNINSTALL_FINISHED finished
bind USER_CANCEL_UNINSTALL cancelled
robot robotUninstall

push ${SCENARIO_TMP}/install
push ${SCENARIO_TMP}/game
push unused
push ${SCENARIO_TMP}/plugin
push Lumivale Uninstall
call ShowUninstallUI
expect-depth 0
wait-runs remove 1
expect-exists ${SCENARIO_TMP}/prepared.txt
expect-exists ${SCENARIO_TMP}/finished.txt
expect-missing ${SCENARIO_TMP}/cancelled.txt
expect-missing ${SCENARIO_TMP}/install/1.0.2
expect-missing ${SCENARIO_TMP}/install/1.0.10
expect-exists ${SCENARIO_TMP}/install/1.0/kestrun.exe
expect-exists ${SCENARIO_TMP}/install/launcher.exe
expect-file ${SCENARIO_TMP}/deleted.txt 1
expect-missing ${SCENARIO_TMP}/game/Lumivale.pak
expect-missing ${SCENARIO_TMP}/game/installed-files.txt
expect-exists ${SCENARIO_TMP}/game/Q7Game/ScreenShot/shot.png
expect-exists ${SCENARIO_TMP}/game/notes.txt
expect-debug delete game resource finished.
expect-no-errors
