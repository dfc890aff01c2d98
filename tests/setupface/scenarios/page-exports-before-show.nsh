# Before ShowSetupUI there is no page: every export consumes its arguments and the value
# exports answer their defaults.
push marker
push some text
pushint 42
call SetInstallStepDescription
pushint 7
call SetUnInstallStepDescription
push /opt/somewhere
call SetInstallDirectory
push file.txt
call RemoveFile
call NsisExtractFilesFinished
call NsisInstallErrorBox
call NsisUnInstallFinished
call RemoveFolders
expect-depth 1
call GetInstallDirectory
expect ""
call IsCreateDesktopShortcutEnabled
expect 0
call IsAutoStartupOnBootEnabled
expect 0
call IsAutoStartupOnFinished
expect 0
expect marker
expect-depth 0
expect-no-errors
