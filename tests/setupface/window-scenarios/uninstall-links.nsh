# An uninstall whose removals meet links: a game directory that is itself a link, a link in
# the launcher root named like a version, a link inside a version directory, and file names
# that climb out of the version directory. Nothing outside the launcher's own files goes.
# taskkill is replaced by /bin/true: the real stand-in would end every launcher of this user.
setenv KESTRUN_TOOL_TASKKILL /bin/true

write ${SCENARIO_TMP}/install/1.0.2/kestrun.exe launcher
write ${SCENARIO_TMP}/install/1.0.2/qml/main.qml ui
write ${SCENARIO_TMP}/install/launcher.exe bootstrapper
write ${SCENARIO_TMP}/install/keep.txt the user's note beside the versions
write ${SCENARIO_TMP}/install/absolute.txt named by its whole path
write ${SCENARIO_TMP}/elsewhere/kestrun.exe not the launcher's
write ${SCENARIO_TMP}/elsewhere/notes.txt not the launcher's
symlink ${SCENARIO_TMP}/elsewhere ${SCENARIO_TMP}/install/9.9.9
symlink ${SCENARIO_TMP}/elsewhere ${SCENARIO_TMP}/install/1.0.2/shared
write ${SCENARIO_TMP}/outside/Lumivale.pak looks like the game's
write ${SCENARIO_TMP}/outside/photo.png the player's
symlink ${SCENARIO_TMP}/outside ${SCENARIO_TMP}/game

function startRemove
  background remove
end

function remove
  push ../keep.txt
  call RemoveFile
  push qml/../../keep.txt
  call RemoveFile
  push ..\keep.txt
  call RemoveFile
  push shared/notes.txt
  call RemoveFile
  push ${SCENARIO_TMP}/install/absolute.txt
  call RemoveFile
  push kestrun.exe
  call RemoveFile
  call RemoveFolders
  push ${SCENARIO_TMP}/game
  call DeleteGameResource
  pop-append ${SCENARIO_TMP}/deleted.txt
  pushint 100
  call SetUnInstallStepDescription
  call NsisUnInstallFinished
end

function robotUninstall
  wait-window
  expect-page 0
  click uninstallBtn
  expect-prompt The game will not run after uninstallation
  prompt deleteBtn+okBtn
  expect-page 2
  click closeBtn
  wait-hidden
end

bind START_REMOVE_FILES startRemove
robot robotUninstall

push ${SCENARIO_TMP}/install
push ${SCENARIO_TMP}/game
push unused
push ${SCENARIO_TMP}/plugin
push Lumivale Uninstall
call ShowUninstallUI
expect-depth 0
wait-runs remove 1

# The launcher's own files are gone.
expect-missing ${SCENARIO_TMP}/install/1.0.2
expect-missing ${SCENARIO_TMP}/install/absolute.txt
# Names that climb out of the version directory are refused and told.
expect-exists ${SCENARIO_TMP}/install/keep.txt
expect-debug RemoveFile: ../keep.txt leads out of the version directory
expect-debug RemoveFile: qml/../../keep.txt leads out of the version directory
expect-debug RemoveFile: ..\keep.txt leads out of the version directory
expect-debug RemoveFile: shared/notes.txt leads out of the version directory
# The link named like a version is no version directory: it stays, and so does its target.
expect-exists ${SCENARIO_TMP}/install/9.9.9
expect-exists ${SCENARIO_TMP}/elsewhere/kestrun.exe
expect-exists ${SCENARIO_TMP}/elsewhere/notes.txt
# The game directory given as a link is refused: what it points at stays.
expect-file ${SCENARIO_TMP}/deleted.txt 0
expect-debug refusing to delete game resource
expect-exists ${SCENARIO_TMP}/game
expect-exists ${SCENARIO_TMP}/outside/Lumivale.pak
expect-exists ${SCENARIO_TMP}/outside/photo.png
expect-no-errors
