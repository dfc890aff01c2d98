<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>网络连接异常，请检查网络后重试。</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>下载失败，请重试。</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>显示主界面</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>稍后修复</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>正在检查游戏版本...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>游戏文件可能已损坏，请重新下载游戏，或手动定位游戏目录。</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>当前已是最新版本。</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>发现新版本，是否立即下载？</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>检查游戏更新</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>立即下载</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>正在校验资源，请稍候。</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>校验完成，所有资源完好。</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>正在修复游戏资源...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>资源修复完成，可以继续游戏。</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>修复失败，检测到未知错误。请稍后重试或联系客服。</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>请先点击【开始游戏】完成更新后再使用该功能。</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>修复</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>是否校验并修复游戏文件？损坏或缺失的资源将重新下载。</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>立即检查</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>选择目录</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>重新选择目录</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>选择指定的文件目录，即可定位已安装的游戏资源。</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>该目录为启动器文件目录，请选择其他目录安装游戏。</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>文件路径包含非英文字符或特殊字符。为保证运行效果，请将路径中的文件夹重命名为英文后重试。</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>未找到游戏文件，未能定位到已有的游戏资源。</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>定位游戏</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>正在定位...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>已定位到游戏文件，可以继续。</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>资源校验失败，请重新下载。</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>版本更新成功，正在重启客户端。</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>正在更新，请稍候。</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>软件更新</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>资源已损坏，请重新下载。</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>解压失败，请重试。</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>存储空间不足</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>下载失败：存储空间不足</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>空间不足，请在设置中更改安装路径。</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>游戏文件写入失败，请检查磁盘后重试。</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>检测到资源文件损坏，请重新下载。</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>预下载期间可正常进行游戏</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>所需空间</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>可用空间</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>确认下载：预下载资源包</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>预下载进度将会保存。</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>是否最小化到系统托盘？可在【设置 &gt; 偏好设置】中修改。</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>不再提醒</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>最小化到系统托盘</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>关闭启动器</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>请选择安装路径。</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>退出游戏</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>清除游戏资源</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>打开安装位置</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>查看更多 &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>正在校验资源</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>下载已暂停，点击继续。</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>正在下载...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>下载速度</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>进度</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>已安装游戏？</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>可预下载</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>下载完成</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>新版本预下载已开放，点击即可下载。</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>正在解压资源...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>立即下载</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>更新游戏</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>开始游戏</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>游戏运行中</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>您当前没有测试资格。</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>登录成功</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>确定要退出登录吗？</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>请输入账号</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>密码格式错误</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>上传失败：[%1]，请重试。</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>上传成功！您的日志ID：[%1]，请复制后联系客服。</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>已达到今日上传次数上限</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>是否上传启动器和游戏日志，以便客服排查问题？</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>立即上传</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>正在上传，请稍候</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>复制日志ID</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>复制成功</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>发现新版本</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>当前版本</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>立即更新</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>偏好设置</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>下载设置</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>游戏安装路径</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>启动设置</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>启动参数</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>开机自动启动</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>关闭窗口时</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>显示语言</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>推荐</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>新语言将在启动器重启后生效，是否立即重启？</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>立即重启</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>关于我们</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>当前版本</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>请先退出游戏后重试。</translation>
    </message>
</context>
</TS>
