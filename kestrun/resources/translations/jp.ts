<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>ネットワーク接続エラーです。ネットワーク接続を確認してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>ダウンロードに失敗しました。もう一度お試しください。</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>ランチャーを表示</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>再試行</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>お知らせ</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>後で修復</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>ゲームのバージョンを確認しています...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>ゲームファイルが破損している可能性があります。ゲームを再ダウンロードするか、ゲームフォルダを手動で指定してください。</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>最新バージョンです。</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>新しいバージョンがあります。今すぐダウンロードしますか？</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>ゲームのアップデートを確認</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>今すぐダウンロード</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>リソースを確認しています。しばらくお待ちください。</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>確認が完了しました。すべてのリソースは正常です。</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>ゲームリソースを修復しています...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>リソースの修復が完了しました。ゲームを続行できます。</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>修復に失敗しました。不明なエラーが検出されました。しばらくしてから再試行するか、カスタマーサービスにお問い合わせください。</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>この機能を使う前に、［ゲーム開始］をクリックしてアップデートを完了してください。</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>修復</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>ゲームファイルを確認して修復しますか？破損または欠落したリソースは再ダウンロードされます。</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>今すぐ確認</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>フォルダを選択</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>フォルダを選び直す</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>フォルダを選択すると、インストール済みのゲームリソースを指定できます。</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>このフォルダはランチャーのフォルダです。ゲームのインストール先には別のフォルダを選択してください。</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>ファイルパスに英語以外の文字または特殊文字が含まれています。正常に動作させるため、パス内のフォルダ名を英字に変更してから再試行してください。</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>ゲームファイルが見つかりません。既存のゲームリソースは検出されませんでした。</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>ゲームを指定</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>検索中...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>ゲームファイルが見つかりました。続行できます。</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>リソースの検証に失敗しました。もう一度ダウンロードしてください。</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>アップデートが完了しました。クライアントを再起動します。</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>アップデート中です。しばらくお待ちください。</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>ソフトウェアアップデート</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>リソースが破損しています。再ダウンロードしてください。</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>展開に失敗しました。もう一度お試しください。</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>ストレージの空き容量が不足しています</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>ダウンロード失敗：空き容量が不足しています</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>空き容量が不足しています。設定でインストール先を変更してください。</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>ゲームファイルの書き込みに失敗しました。ディスクを確認して再度お試しください。</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>破損したリソースファイルが検出されました。再ダウンロードしてください。</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>事前ダウンロード中もゲームをプレイできます</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>必要な容量</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>空き容量</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>ダウンロードの確認：事前ダウンロードパック</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>事前ダウンロードの進行状況は保存されます。</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>システムトレイに最小化しますか？［設定 &gt; 環境設定］で変更できます。</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>今後表示しない</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>システムトレイに最小化</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>ランチャーを終了</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>インストール先を選択してください。</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>ゲームを終了</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>ゲームリソースを削除</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>インストール先を開く</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>もっと見る &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>リソースを確認中</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>ダウンロードを一時停止しました。クリックで再開します。</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>ダウンロード中...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>ダウンロード速度</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>インストール済みですか？</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>事前ダウンロード可能</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>ダウンロード完了</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>新バージョンの事前ダウンロードが可能になりました。クリックしてダウンロードしてください。</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>リソースを展開しています...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>今すぐダウンロード</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>アップデート</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>ゲーム開始</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>ゲーム起動中</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>現在テストへの参加資格がありません。</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>ログインしました</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>ログアウトしますか？</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>ログアウト</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>ログイン</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>アカウント名を入力</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>パスワードを入力</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>パスワードの形式が正しくありません</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>アップロードに失敗しました：[%1]。もう一度お試しください。</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>アップロードしました！ログID：[%1]。コピーしてカスタマーサービスにお問い合わせください。</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>本日のアップロード上限に達しました</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>ランチャーとゲームのログをアップロードして、カスタマーサービスの調査に役立てますか？</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>今すぐアップロード</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>アップロード中です。しばらくお待ちください</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>ログIDをコピー</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>コピーしました</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>新しいバージョンがあります</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>現在のバージョン</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>今すぐアップデート</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>環境設定</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>ダウンロード設定</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>ゲームのインストール先</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>起動設定</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>起動パラメータ</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>システム起動時に起動</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>ウィンドウを閉じるとき</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>表示言語</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>推奨</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>新しい言語はランチャーの再起動後に適用されます。今すぐ再起動しますか？</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>今すぐ再起動</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>私たちについて</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>アップデートを確認</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>現在のバージョン</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>ログをアップロード</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>ゲームを終了してから、もう一度お試しください。</translation>
    </message>
</context>
</TS>
