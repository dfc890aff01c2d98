# ShowSetupUI settles the package name and writes PackageName.db for the launcher. This
# plug-in core has no window yet, so the call returns once set-up is done.
push Lumivale_prod_tag3_setup.exe
push ${SCENARIO_TMP}/plugin
push 4194304
push kestrun.exe
push https://support.example.com
push ${SCENARIO_TMP}/install
push Lumivale Launcher
push Lumivale Setup
call ShowSetupUI
expect-depth 0
expect-exists ${XDG_DATA_HOME}/Lumivale/PackageName.db
expect-debug ${SCENARIO_TMP}/install
call IsAutoStartupOnFinished
expect 0
expect-no-errors
