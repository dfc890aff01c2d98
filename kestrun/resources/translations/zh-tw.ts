<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>網路連線異常，請檢查網路後重試。</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>下載失敗，請重試。</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>顯示主介面</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重試</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>稍後修復</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>儲存</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>正在檢查遊戲版本...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>遊戲檔案可能已損毀，請重新下載遊戲，或手動定位遊戲目錄。</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>目前已是最新版本。</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>發現新版本，是否立即下載？</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>檢查遊戲更新</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>立即下載</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>正在校驗資源，請稍候。</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>校驗完成，所有資源完好。</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>正在修復遊戲資源...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>資源修復完成，可以繼續遊戲。</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>修復失敗，偵測到未知錯誤。請稍後重試或聯絡客服。</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>請先點擊【開始遊戲】完成更新後再使用此功能。</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>修復</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>是否校驗並修復遊戲檔案？損毀或缺少的資源將重新下載。</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>立即檢查</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>選擇目錄</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>重新選擇目錄</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>選擇指定的檔案目錄，即可定位已安裝的遊戲資源。</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>該目錄為啟動器檔案目錄，請選擇其他目錄安裝遊戲。</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>檔案路徑包含非英文字元或特殊字元。為確保執行效果，請將路徑中的資料夾重新命名為英文後重試。</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>未找到遊戲檔案，未能定位到現有的遊戲資源。</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>定位遊戲</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>正在定位...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>已定位到遊戲檔案，可以繼續。</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>資源校驗失敗，請重新下載。</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>版本更新成功，正在重新啟動用戶端。</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>正在更新，請稍候。</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>軟體更新</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>資源已損毀，請重新下載。</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>解壓縮失敗，請重試。</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>儲存空間不足</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>下載失敗：儲存空間不足</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>空間不足，請在設定中變更安裝路徑。</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>遊戲檔案寫入失敗，請檢查磁碟後重試。</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>偵測到資源檔案損毀，請重新下載。</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>預下載期間可正常進行遊戲</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>所需空間</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>可用空間</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>確認下載：預下載資源包</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>預下載進度將會保存。</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>是否最小化至系統匣？可在【設定 &gt; 偏好設定】中修改。</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>不再提醒</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>最小化至系統匣</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>關閉啟動器</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>請選擇安裝路徑。</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>退出遊戲</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>清除遊戲資源</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>開啟安裝位置</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>查看更多 &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>正在校驗資源</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>下載已暫停，點擊繼續。</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>正在下載...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>下載速度</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>進度</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>已安裝遊戲？</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>可預下載</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>下載完成</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>新版本預下載已開放，點擊即可下載。</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>正在解壓縮資源...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>立即下載</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>繼續</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暫停</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>更新遊戲</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>開始遊戲</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>遊戲執行中</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>您目前沒有測試資格。</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>登入成功</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>確定要登出嗎？</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>登出</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>登入</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>請輸入帳號</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>請輸入密碼</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>密碼格式錯誤</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>上傳失敗：[%1]，請重試。</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>上傳成功！您的日誌ID：[%1]，請複製後聯絡客服。</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>已達到今日上傳次數上限</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>是否上傳啟動器和遊戲日誌，以便客服排查問題？</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>立即上傳</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>正在上傳，請稍候</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>複製日誌ID</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>複製成功</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>發現新版本</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>目前版本</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>立即更新</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>偏好設定</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>下載設定</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>遊戲安裝路徑</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>啟動設定</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>啟動參數</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>開機自動啟動</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>關閉視窗時</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>顯示語言</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>推薦</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>新語言將在啟動器重新啟動後生效，是否立即重新啟動？</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>立即重新啟動</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>關於我們</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>檢查更新</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>目前版本</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>上傳日誌</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>請先退出遊戲後重試。</translation>
    </message>
</context>
</TS>
