# The user's interface language is German: the window loads the German catalogue, and its
# buttons, its agreement line and its prompts speak German. Declining the agreement keeps
# the window on its home page; closing it there fires USER_CANCEL.

function startExtract
  write ${SCENARIO_TMP}/extract-started.txt yes
end

function cancelled
  write ${SCENARIO_TMP}/cancelled.txt yes
end

function robotGerman
  wait-window
  expect-text startBtn Jetzt installieren
  expect-text installCustomText Benutzerdefinierte Installation
  screenshot ${SETUPFACE_SHOTS}/install-german-1-home.png
  click startBtn
  expect-prompt Bitte lies die folgenden Bedingungen und stimme ihnen zu.
  expect-prompt Datenschutzerklärung
  screenshot ${SETUPFACE_SHOTS}/install-german-2-agreement-prompt.png
  prompt cancelBtn
  expect-page 0
  click closeBtn
  wait-hidden
end

setenv LC_ALL de_DE.UTF-8
bind START_EXTRACT_FILES startExtract
bind USER_CANCEL cancelled
robot robotGerman

push Lumivale_prod_tag3_setup.exe
push ${SCENARIO_TMP}/plugin
pushint 1024
push launcher.exe
push https://support.example.com
push ${SCENARIO_TMP}/install
push Lumivale Launcher
push Lumivale Setup
call ShowSetupUI
expect-missing ${SCENARIO_TMP}/extract-started.txt
expect-exists ${SCENARIO_TMP}/cancelled.txt
expect-no-errors
