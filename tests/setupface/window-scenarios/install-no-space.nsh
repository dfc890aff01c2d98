# Not enough space on the install volume: "Install Now" refuses with the space prompt and
# the window stays on its home page; closing it there fires USER_CANCEL.

function startExtract
  write ${SCENARIO_TMP}/extract-started.txt yes
end

function cancelled
  write ${SCENARIO_TMP}/cancelled.txt yes
end

function robotNoSpace
  wait-window
  click customInstallBtn
  screenshot ${SETUPFACE_SHOTS}/install-7-insufficient-space.png
  click checkedBtn
  click startBtn
  expect-prompt Insufficient space, please change the installation path.
  screenshot ${SETUPFACE_SHOTS}/install-8-space-prompt.png
  prompt okBtn
  expect-page 0
  click closeBtn
  wait-hidden
end

bind START_EXTRACT_FILES startExtract
bind USER_CANCEL cancelled
robot robotNoSpace

push Lumivale_prod_tag3_setup.exe
push ${SCENARIO_TMP}/plugin
# About 2 TiB.
pushint 2147483647
push launcher.exe
push https://support.example.com
push ${SCENARIO_TMP}/install
push Lumivale Launcher
push Lumivale Setup
call ShowSetupUI
expect-missing ${SCENARIO_TMP}/extract-started.txt
expect-exists ${SCENARIO_TMP}/cancelled.txt
expect-no-errors
