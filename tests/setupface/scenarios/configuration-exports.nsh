# The exports that read the plug-in's configuration, and the debugger output.
call GetQ7GameLancherShortcutName
expect Lumivale.exe - Shortcut.lnk
expect Lumivale.exe - 快捷方式.lnk

# The user did not ask to remove the game: "0", and the game stays.
write ${SCENARIO_TMP}/game/Lumivale.exe stub
write ${SCENARIO_TMP}/game/Q7Game/ScreenShot/a.png png
push ${SCENARIO_TMP}/game
call DeleteGameResource
expect 0
expect-exists ${SCENARIO_TMP}/game/Lumivale.exe
expect-debug ${SCENARIO_TMP}/game

push installing 1.2.5 into /opt/Lumivale
call OutputDebugInfo
expect-debug [NSIS-UI-Plugin] installing 1.2.5 into /opt/Lumivale
expect-depth 0
expect-no-errors
