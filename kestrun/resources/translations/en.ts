<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>Network connection error. Please check your network connection and try again.</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>Download failed. Please try again.</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>Show Main Screen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Repair Later</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>Checking game version...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>The game files appear to be damaged. Please download the game again, or locate the game directory manually.</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>You are running the latest version.</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>New version available. Would you like to download now?</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>Check for Game Updates</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>Download Now</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>Checking resources, please wait.</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>Verification complete. All resources are intact.</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>Repairing game resources...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>Resource repair is complete. You can continue the game.</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>Repair failed. Detected an unknown error. Please try again later or contact customer service.</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>Please click [Start Game] to complete the update first before using the feature.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Repair</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>Verify and repair the game files? Damaged or missing resources will be downloaded again.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Check Now</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Select Directory</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>Select New Directory</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>You can locate installed game resources by selecting the specified file directory.</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>This is the launcher's file directory. Please select a different directory for game installation.</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>The file path includes non-English or special characters. For optimal performance, please rename the folders in the path to English characters and try again.</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>Game files not found. No existing game resources located.</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>Locate Game</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>Locating...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>Game files located. You may now continue.</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>Resource verification failed. Please try downloading again.</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>Version update successful, restarting the client.</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>Updating, please wait.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software Update</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>Resources Corrupted. Please re-download.</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>Extraction failed. Please try again.</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>Insufficient Storage Space</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>Download Failed: Insufficient storage space</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Insufficient space, please change the installation path in settings.</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>Failed to write game files. Please check your disk and try again.</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>Corrupt resource file detected. Please re-download.</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>Game accessible during pre-download</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>Required Space</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>Available Space</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>Confirm Download: Pre-Download Pack</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>Pre-download progress will be saved.</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>Would you like to minimize to the system tray? You can modify this in [Settings &gt; Preferences].</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>Don't remind me again</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>Minimize to system tray</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>Close launcher</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>Please select the installation path.</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>Clear Game Resources</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>Open Installation Location</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>Click for more &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>Checking Resources</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>Download paused, click to resume.</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Download Speed</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>Already installed?</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>Pre-download Available</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>Download Complete</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>New version pre-download is now available. Click to download. </translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>Extracting resources...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Download Now</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>Game Update</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>Start Game</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>The game is running.</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>You do not currently have test access.</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>Login successful</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>Are you sure you want to log out?</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Log Out</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Log In</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>Enter account name</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>Invalid password format</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Upload failed: [%1]. Please retry.</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>Upload successful! Your log ID: [%1]. Copy it and contact customer service.</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>Daily upload limit reached</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>Upload the launcher and game logs to help customer service look into your problem?</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>Upload Now</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>Uploading, please wait</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>Copy Log ID</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>New Version Available</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Current Version</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Update Now</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>Download Settings</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>Game Installation Path</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Startup Settings</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>Startup Parameters</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>Launch at system startup</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>When closing the window</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>Display Language</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>Recommended</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>The new language takes effect after the launcher restarts. Restart now?</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>Restart Now</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>About Us</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>Current version</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>Upload Logs</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>Please exit the game first and try again.</translation>
    </message>
</context>
</TS>
