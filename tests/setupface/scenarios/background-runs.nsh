# Script functions run by BackgroundRun on threads of their own call exports from there.
function extract
  push extracting from the background
  call OutputDebugInfo
  pushint 50
  push Extracting
  call SetInstallStepDescription
end

function finish
  call IsAutoStartupOnFinished
  expect 0
end

bind START_EXTRACT_FILES extract
bind BEFORE_FINISHED finish
bindbutton installBtn finish
background extract
wait-runs extract 1
expect-thread extract other
expect-debug [NSIS-UI-Plugin] extracting from the background
background finish
background finish
wait-runs finish 2
expect-thread finish other
expect-depth 0
expect-no-errors
