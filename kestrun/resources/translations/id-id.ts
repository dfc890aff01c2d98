<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id_ID" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>Kesalahan koneksi jaringan. Periksa koneksi jaringan Anda dan coba lagi.</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>Unduhan gagal. Silakan coba lagi.</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>Layar Utama</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Keluar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Coba Lagi</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Pemberitahuan</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Perbaiki Nanti</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Simpan</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>Memeriksa versi game...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>File game tampaknya rusak. Unduh ulang game, atau tentukan lokasi direktori game secara manual.</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>Anda sudah menggunakan versi terbaru.</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>Versi baru tersedia. Unduh sekarang?</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>Periksa Pembaruan Game</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>Unduh Sekarang</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>Memeriksa sumber daya, harap tunggu.</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>Verifikasi selesai. Semua sumber daya utuh.</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>Memperbaiki sumber daya game...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>Perbaikan sumber daya selesai. Anda dapat melanjutkan game.</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>Perbaikan gagal. Terdeteksi kesalahan yang tidak diketahui. Coba lagi nanti atau hubungi layanan pelanggan.</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>Klik [Mulai Game] untuk menyelesaikan pembaruan terlebih dahulu sebelum menggunakan fitur ini.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Perbaiki</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>Verifikasi dan perbaiki file game? Sumber daya yang rusak atau hilang akan diunduh ulang.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Periksa Sekarang</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Pilih Direktori</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>Pilih Direktori Lain</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>Anda dapat menemukan sumber daya game yang terpasang dengan memilih direktori yang ditentukan.</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>Ini adalah direktori file peluncur. Pilih direktori lain untuk memasang game.</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>Jalur file berisi karakter non-Inggris atau karakter khusus. Agar berjalan optimal, ubah nama folder pada jalur menjadi karakter Inggris lalu coba lagi.</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>File game tidak ditemukan. Tidak ada sumber daya game yang ditemukan.</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>Temukan Game</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>Mencari...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>File game ditemukan. Anda dapat melanjutkan.</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>Verifikasi sumber daya gagal. Silakan unduh ulang.</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>Pembaruan versi berhasil, memulai ulang klien.</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>Memperbarui, harap tunggu.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Pembaruan Perangkat Lunak</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>Sumber daya rusak. Silakan unduh ulang.</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>Ekstraksi gagal. Silakan coba lagi.</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>Ruang Penyimpanan Tidak Cukup</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>Unduhan Gagal: Ruang penyimpanan tidak cukup</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Ruang tidak cukup, ubah jalur pemasangan di pengaturan.</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>Gagal menulis file game. Periksa disk Anda lalu coba lagi.</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>Terdeteksi file sumber daya rusak. Silakan unduh ulang.</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>Game tetap dapat dimainkan selama pra-unduh</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>Ruang yang Dibutuhkan</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>Ruang Tersedia</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>Konfirmasi Unduhan: Paket Pra-unduh</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>Progres pra-unduh akan disimpan.</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>Perkecil ke baki sistem? Anda dapat mengubahnya di [Pengaturan &gt; Preferensi].</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>Jangan ingatkan lagi</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>Perkecil ke baki sistem</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>Tutup peluncur</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>Pilih jalur pemasangan.</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>Keluar Game</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>Hapus Sumber Daya Game</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>Buka Lokasi Pemasangan</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>Selengkapnya &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>Memeriksa Sumber Daya</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>Unduhan dijeda, klik untuk melanjutkan.</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Mengunduh...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Kecepatan Unduh</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>Progres</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>Sudah terpasang?</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>Pra-unduh Tersedia</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>Unduhan Selesai</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>Pra-unduh versi baru telah tersedia. Klik untuk mengunduh.</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>Mengekstrak sumber daya...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Unduh Sekarang</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Lanjutkan</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Jeda</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>Perbarui Game</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>Mulai Game</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>Game sedang berjalan.</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>Anda saat ini tidak memiliki akses uji.</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>Berhasil masuk</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>Yakin ingin keluar?</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Keluar</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Masuk</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>Masukkan nama akun</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Masukkan kata sandi</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>Format kata sandi tidak valid</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Unggahan gagal: [%1]. Silakan coba lagi.</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>Unggahan berhasil! ID log Anda: [%1]. Salin dan hubungi layanan pelanggan.</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>Batas unggahan harian tercapai</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>Unggah log peluncur dan game untuk membantu layanan pelanggan memeriksa masalah Anda?</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>Unggah Sekarang</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>Mengunggah, harap tunggu</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>Salin ID Log</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>Tersalin</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>Versi Baru Tersedia</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Versi Saat Ini</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Perbarui Sekarang</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Pengaturan</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferensi</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>Pengaturan Unduhan</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>Jalur Pemasangan Game</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Pengaturan Mulai</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>Parameter Mulai</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>Jalankan saat sistem dimulai</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>Saat menutup jendela</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>Bahasa Tampilan</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>Disarankan</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>Bahasa baru berlaku setelah peluncur dimulai ulang. Mulai ulang sekarang?</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>Mulai Ulang Sekarang</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>Tentang Kami</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Periksa Pembaruan</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>Versi saat ini</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>Unggah Log</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>Keluar dari game terlebih dahulu, lalu coba lagi.</translation>
    </message>
</context>
</TS>
