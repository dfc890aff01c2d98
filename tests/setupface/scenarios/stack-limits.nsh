# The engine's string size bounds what the plug-in pushes; long arguments are cut.
stringsize 8
call GetQ7GameLancherShortcutName
expect Lumival
expect Lumival
stringsize 1024
# A 300-character text argument arrives as 259 characters (a page export without a page
# still pops it); the next entry below is untouched.
push below
push aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
call SetInstallDirectory
expect below
# An export called on an empty stack takes 0 for its missing integer.
call SetUnInstallStepDescription
expect-depth 0
expect-no-errors
