# The uninstaller never writes PackageName.db.
push ${SCENARIO_TMP}/install
push ${SCENARIO_TMP}/game
push discarded
push ${SCENARIO_TMP}/plugin
push Lumivale Uninstall
call ShowUninstallUI
expect-depth 0
expect-missing ${XDG_DATA_HOME}/Lumivale/PackageName.db
expect-no-errors
