<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="th_TH" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>การเชื่อมต่อเครือข่ายผิดพลาด โปรดตรวจสอบการเชื่อมต่อเครือข่ายแล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>ดาวน์โหลดล้มเหลว โปรดลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>แสดงหน้าจอหลัก</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>ออก</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ตกลง</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>ลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>แจ้งเตือน</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>ซ่อมแซมภายหลัง</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>บันทึก</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>กำลังตรวจสอบเวอร์ชันเกม...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>ไฟล์เกมอาจเสียหาย โปรดดาวน์โหลดเกมอีกครั้ง หรือระบุตำแหน่งโฟลเดอร์เกมด้วยตนเอง</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>คุณกำลังใช้เวอร์ชันล่าสุด</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>มีเวอร์ชันใหม่ ต้องการดาวน์โหลดตอนนี้หรือไม่</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>ตรวจสอบการอัปเดตเกม</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>ดาวน์โหลดเลย</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>กำลังตรวจสอบทรัพยากร โปรดรอสักครู่</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>ตรวจสอบเสร็จสิ้น ทรัพยากรทั้งหมดสมบูรณ์</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>กำลังซ่อมแซมทรัพยากรเกม...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>ซ่อมแซมทรัพยากรเสร็จสิ้น คุณสามารถเล่นเกมต่อได้</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>ซ่อมแซมล้มเหลว พบข้อผิดพลาดที่ไม่ทราบสาเหตุ โปรดลองอีกครั้งภายหลังหรือติดต่อฝ่ายบริการลูกค้า</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>โปรดคลิก [เริ่มเกม] เพื่อทำการอัปเดตให้เสร็จก่อนใช้ฟังก์ชันนี้</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>ซ่อมแซม</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>ตรวจสอบและซ่อมแซมไฟล์เกมหรือไม่ ทรัพยากรที่เสียหายหรือขาดหายจะถูกดาวน์โหลดใหม่</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>ตรวจสอบเลย</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>เลือกโฟลเดอร์</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>เลือกโฟลเดอร์ใหม่</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>คุณสามารถระบุตำแหน่งทรัพยากรเกมที่ติดตั้งแล้วได้ โดยเลือกโฟลเดอร์ที่กำหนด</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>นี่คือโฟลเดอร์ของตัวเปิดเกม โปรดเลือกโฟลเดอร์อื่นสำหรับติดตั้งเกม</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>เส้นทางไฟล์มีอักขระที่ไม่ใช่ภาษาอังกฤษหรืออักขระพิเศษ เพื่อประสิทธิภาพที่ดีที่สุด โปรดเปลี่ยนชื่อโฟลเดอร์ในเส้นทางเป็นภาษาอังกฤษแล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>ไม่พบไฟล์เกม ไม่พบทรัพยากรเกมที่มีอยู่</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>ระบุตำแหน่งเกม</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>กำลังค้นหา...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>พบไฟล์เกมแล้ว คุณสามารถดำเนินการต่อได้</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>ตรวจสอบทรัพยากรล้มเหลว โปรดลองดาวน์โหลดอีกครั้ง</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>อัปเดตเวอร์ชันสำเร็จ กำลังรีสตาร์ทไคลเอนต์</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>กำลังอัปเดต โปรดรอสักครู่</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>อัปเดตซอฟต์แวร์</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>ทรัพยากรเสียหาย โปรดดาวน์โหลดใหม่</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>แตกไฟล์ล้มเหลว โปรดลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>พื้นที่จัดเก็บไม่เพียงพอ</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>ดาวน์โหลดล้มเหลว: พื้นที่จัดเก็บไม่เพียงพอ</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>พื้นที่ไม่เพียงพอ โปรดเปลี่ยนเส้นทางการติดตั้งในการตั้งค่า</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>เขียนไฟล์เกมไม่สำเร็จ โปรดตรวจสอบดิสก์แล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>ตรวจพบไฟล์ทรัพยากรเสียหาย โปรดดาวน์โหลดใหม่</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>สามารถเล่นเกมได้ระหว่างการดาวน์โหลดล่วงหน้า</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>พื้นที่ที่ต้องใช้</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>พื้นที่ว่าง</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>ยืนยันการดาวน์โหลด: แพ็กดาวน์โหลดล่วงหน้า</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>ความคืบหน้าการดาวน์โหลดล่วงหน้าจะถูกบันทึกไว้</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>ต้องการย่อไปที่ถาดระบบหรือไม่ คุณสามารถเปลี่ยนได้ที่ [การตั้งค่า &gt; การกำหนดลักษณะ]</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>ไม่ต้องเตือนอีก</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>ย่อไปที่ถาดระบบ</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>ปิดตัวเปิดเกม</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>โปรดเลือกเส้นทางการติดตั้ง</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>ออกจากเกม</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>ล้างทรัพยากรเกม</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>เปิดตำแหน่งที่ติดตั้ง</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>ดูเพิ่มเติม &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>กำลังตรวจสอบทรัพยากร</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>หยุดดาวน์โหลดชั่วคราว คลิกเพื่อดำเนินการต่อ</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>กำลังดาวน์โหลด...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>ความเร็วในการดาวน์โหลด</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>ความคืบหน้า</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>ติดตั้งไว้แล้วหรือไม่</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>ดาวน์โหลดล่วงหน้าได้แล้ว</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>ดาวน์โหลดเสร็จสิ้น</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>เปิดให้ดาวน์โหลดเวอร์ชันใหม่ล่วงหน้าแล้ว คลิกเพื่อดาวน์โหลด</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>กำลังแตกไฟล์ทรัพยากร...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>ดาวน์โหลดเลย</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>ดำเนินการต่อ</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>หยุดชั่วคราว</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>อัปเดตเกม</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>เริ่มเกม</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>เกมกำลังทำงาน</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>ขณะนี้คุณยังไม่มีสิทธิ์เข้าร่วมการทดสอบ</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>เข้าสู่ระบบสำเร็จ</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>ต้องการออกจากระบบหรือไม่</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>ออกจากระบบ</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>เข้าสู่ระบบ</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>กรอกชื่อบัญชี</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>กรอกรหัสผ่าน</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>รูปแบบรหัสผ่านไม่ถูกต้อง</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>อัปโหลดล้มเหลว: [%1] โปรดลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>อัปโหลดสำเร็จ! รหัสบันทึกของคุณ: [%1] คัดลอกแล้วติดต่อฝ่ายบริการลูกค้า</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>อัปโหลดครบจำนวนสูงสุดของวันนี้แล้ว</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>อัปโหลดบันทึกของตัวเปิดเกมและเกม เพื่อช่วยฝ่ายบริการลูกค้าตรวจสอบปัญหาหรือไม่</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>อัปโหลดเลย</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>กำลังอัปโหลด โปรดรอสักครู่</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>คัดลอกรหัสบันทึก</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>คัดลอกแล้ว</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>มีเวอร์ชันใหม่</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>เวอร์ชันปัจจุบัน</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>อัปเดตเลย</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>การตั้งค่า</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>การกำหนดลักษณะ</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>การตั้งค่าการดาวน์โหลด</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>เส้นทางการติดตั้งเกม</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>การตั้งค่าการเริ่มต้น</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>พารามิเตอร์การเริ่มต้น</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>เปิดเมื่อเริ่มระบบ</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>เมื่อปิดหน้าต่าง</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>ภาษาที่แสดง</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>แนะนำ</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>ภาษาใหม่จะมีผลหลังจากรีสตาร์ทตัวเปิดเกม ต้องการรีสตาร์ทตอนนี้หรือไม่</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>รีสตาร์ทเลย</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>เกี่ยวกับเรา</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>ตรวจสอบการอัปเดต</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>เวอร์ชันปัจจุบัน</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>อัปโหลดบันทึก</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>โปรดออกจากเกมก่อนแล้วลองอีกครั้ง</translation>
    </message>
</context>
</TS>
