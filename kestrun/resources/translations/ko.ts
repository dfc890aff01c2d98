<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>네트워크 연결 오류입니다. 네트워크 연결을 확인한 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>다운로드에 실패했습니다. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>메인 화면 표시하기</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>나가기</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>나중에 복구</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>게임 버전을 확인하는 중...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>게임 파일이 손상된 것 같습니다. 게임을 다시 다운로드하거나 게임 경로를 직접 지정해 주세요.</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>최신 버전을 사용하고 있습니다.</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>새 버전이 있습니다. 지금 다운로드하시겠습니까?</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>게임 업데이트 확인</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>지금 다운로드</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>리소스를 확인하는 중입니다. 잠시 기다려 주세요.</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>확인이 완료되었습니다. 모든 리소스가 정상입니다.</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>게임 리소스를 복구하는 중...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>리소스 복구가 완료되었습니다. 게임을 계속할 수 있습니다.</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>복구에 실패했습니다. 알 수 없는 오류가 감지되었습니다. 잠시 후 다시 시도하거나 고객센터에 문의해 주세요.</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>이 기능을 사용하기 전에 [게임 시작]을 눌러 업데이트를 먼저 완료해 주세요.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>복구</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>게임 파일을 확인하고 복구하시겠습니까? 손상되었거나 누락된 리소스는 다시 다운로드됩니다.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>지금 확인</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>경로 선택</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>경로 다시 선택</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>지정한 폴더를 선택하면 설치된 게임 리소스를 찾을 수 있습니다.</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>런처 파일이 있는 경로입니다. 게임 설치 경로로 다른 경로를 선택해 주세요.</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>파일 경로에 영문이 아닌 문자나 특수 문자가 포함되어 있습니다. 원활한 실행을 위해 경로의 폴더 이름을 영문으로 바꾼 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>게임 파일을 찾을 수 없습니다. 기존 게임 리소스를 찾지 못했습니다.</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>게임 찾기</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>찾는 중...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>게임 파일을 찾았습니다. 계속 진행할 수 있습니다.</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>리소스 확인에 실패했습니다. 다시 다운로드해 주세요.</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>버전 업데이트가 완료되었습니다. 클라이언트를 다시 시작합니다.</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>업데이트 중입니다. 잠시 기다려 주세요.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>소프트웨어 업데이트</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>리소스가 손상되었습니다. 다시 다운로드해 주세요.</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>압축 해제에 실패했습니다. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>저장 공간 부족</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>다운로드 실패: 저장 공간 부족</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>공간이 부족합니다. 설정에서 설치 경로를 변경해 주세요.</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>게임 파일 쓰기에 실패했습니다. 디스크를 확인한 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>손상된 리소스 파일이 감지되었습니다. 다시 다운로드해 주세요.</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>사전 다운로드 중에도 게임을 플레이할 수 있습니다</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>필요한 공간</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>사용 가능한 공간</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>다운로드 확인: 사전 다운로드 팩</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>사전 다운로드 진행 상황이 저장됩니다.</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>시스템 트레이로 최소화하시겠습니까? [설정 &gt; 환경 설정]에서 변경할 수 있습니다.</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>다시 알리지 않기</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>시스템 트레이로 최소화</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>런처 종료</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>설치 경로를 선택해 주세요.</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>게임 종료</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>게임 리소스 삭제</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>설치 위치 열기</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>더 보기 &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>리소스 확인 중</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>다운로드가 일시 중지되었습니다. 클릭하여 재개하세요.</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>다운로드 중...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>다운로드 속도</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>진행률</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>이미 설치하셨나요?</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>사전 다운로드 가능</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>다운로드 완료</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>새 버전 사전 다운로드가 가능합니다. 클릭하여 다운로드하세요.</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>리소스 압축 해제 중...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>지금 다운로드</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>재개</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>일시 중지</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>게임 업데이트</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>게임 시작</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>게임 실행 중</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>현재 테스트 참여 자격이 없습니다.</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>로그인 성공</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>로그아웃하시겠습니까?</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>로그아웃</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>계정 이름 입력</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>비밀번호 입력</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>비밀번호 형식이 올바르지 않습니다</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>업로드 실패: [%1]. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>업로드 완료! 로그 ID: [%1]. 복사한 후 고객센터에 문의해 주세요.</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>오늘의 업로드 한도에 도달했습니다</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>고객센터에서 문제를 확인할 수 있도록 런처와 게임 로그를 업로드하시겠습니까?</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>지금 업로드</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>업로드 중입니다. 잠시 기다려 주세요</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>로그 ID 복사</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>복사되었습니다</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>새 버전 출시</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>현재 버전</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>지금 업데이트</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>환경 설정</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>다운로드 설정</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>게임 설치 경로</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>시작 설정</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>시작 매개변수</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>시스템 시작 시 실행</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>창을 닫을 때</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>표시 언어</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>권장</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>새 언어는 런처를 다시 시작한 후 적용됩니다. 지금 다시 시작하시겠습니까?</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>지금 다시 시작</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>회사 소개</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>업데이트 확인</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>현재 버전</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>로그 업로드</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>게임을 먼저 종료한 후 다시 시도해 주세요.</translation>
    </message>
</context>
</TS>
