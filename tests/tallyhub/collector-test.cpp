// Device and network collectors on this machine and on described machines, the registry
// device id across processes, and the wmic stand-in's output. Collectors cache per process,
// so most cases run the probe program as a child with the machine of the case.

#include <collection/device-info.h>
#include <collection/network-info.h>
#include <platform/registry.h>
#include <test-env.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtEndian>
#include <QtTest>

namespace {

// deviceUuidKeptInRegistry() reads, replaces and deletes the UUID value under this key directly,
// between runs of the probe that use the same value.
const char kUninstallKey[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VornaCorvex";

// The probe is looked for beside the test executable. This is a function and not a constant
// because applicationDirPath() needs the application object, which does not exist yet while
// statics are initialised.
QString probePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/tallyhub-probe"); }
QString wmicPath() { return TestEnv::binDir() + QStringLiteral("/wmic"); }

// What one run of the probe left behind: the JSON object from standard output and the text of
// standard error. json stays empty if the run timed out or printed no valid object, which
// thisMachine() and describedMachine() check before they look at single answers.
struct ProbeResult
{
    QJsonObject json;
    QString messages;
};

ProbeResult runProbe(const QProcessEnvironment &env)
{
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(probePath(), QStringList());
    ProbeResult result;
    // A child that hangs for a minute is killed and then waited for, so that no running process is
    // left when the QProcess goes out of scope. A probe that cannot be started takes this path
    // too. Either way the caller gets an empty result and its own checks report the failure.
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return result;
    }
    result.json = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    result.messages = QString::fromUtf8(probe.readAllStandardError());
    return result;
}

// First answer of a collector, after checking that the second one was the same.
QString answer(const QJsonObject &json, const char *name)
{
    const QJsonArray both = json.value(QLatin1String(name)).toArray();
    // The probe reports a collector as an array of two answers. If the name is missing or the two
    // differ, the caller gets a marker text instead, such as <unstable ["a","b"]>, which equals
    // none of the expected values and shows both answers in the failure message.
    if (both.size() != 2 || both.at(0) != both.at(1))
        return QStringLiteral("<unstable %1>").arg(QString::fromUtf8(QJsonDocument(both).toJson(QJsonDocument::Compact)));
    return both.at(0).toString();
}

// QVERIFY returns from the function it stands in, here this helper. A failed write therefore marks
// the test as failed, but the calling test still runs on to its next statement.
void write(const QString &path, const QByteArray &content) { QVERIFY(!TestEnv::writeFile(path, content).isEmpty()); }

// One SMBIOS memory-device record (type 17) as the kernel exposes it: formatted area, strings.
QByteArray memoryDevice(quint16 size, quint32 extendedMiB, quint16 speed, const QByteArray &maker, const QByteArray &part)
{
    // The area starts zeroed, so fields that are not set below read as 0. The second byte is the
    // length of this formatted area, 0x28, and tells a reader where the strings begin.
    uchar area[0x28] = {};
    area[0] = 17;
    area[1] = sizeof area;
    // The size counts MiB; 0 marks an empty slot and 0x7FFF refers the reader to the extended size
    // at 0x1C. So 8192 stands for 8192 * 1048576 = 8589934592 bytes, and 0x7FFF with 32768 for
    // 34359738368 bytes.
    qToLittleEndian<quint16>(size, area + 0x0C);
    area[0x10] = 1;  // device locator
    qToLittleEndian<quint16>(speed, area + 0x15);
    // A string field holds a number into the list that follows the formatted area, counted from 1,
    // with 0 for no string. The numbers have to match the order of the strings below: DIMM is 1,
    // the maker 2, the part 3.
    area[0x17] = maker.isEmpty() ? 0 : 2;
    area[0x1A] = part.isEmpty() ? 0 : 3;
    qToLittleEndian<quint32>(extendedMiB, area + 0x1C);
    // Each string ends in a zero byte, and one more zero byte closes the list.
    return QByteArray(reinterpret_cast<const char *>(area), sizeof area) + QByteArray("DIMM") + '\0' + maker + '\0'
           + part + '\0' + '\0';
}

// A described machine below `root`, in the places the platform layer reads.
void describeMachine(const QString &root)
{
    // The blank inside the serial has to survive in wmic's own output (PF2X 8K1A) and be gone from
    // the collector's answer (PF2X8K1A); wmicOutputForm() and describedMachine() check one each.
    write(root + "/sys/class/dmi/id/board_serial", "PF2X 8K1A\n");
    write(root + "/sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e3732\n");
    write(root + "/sys/block/sda/dev", "8:0\n");
    // sda has its serial in the udev record named after its device number 8:0. The record offers
    // two candidates, and the expected answer WD-WX12 is the short one.
    write(root + "/run/udev/data/b8:0", "S:disk/by-id/ata-WDC\nE:ID_SERIAL=WDC_WD10-WX12\nE:ID_SERIAL_SHORT=WD-WX12\n");
    write(root + "/sys/block/nvme0n1/dev", "259:0\n");
    write(root + "/sys/block/nvme0n1/device/serial", "  S4EWNX0R123     \n");
    write(root + "/sys/block/sdb/dev", "8:16\n");  // no serial known
    // Loop and optical devices must not show up as disks. loop0 even gets a udev serial further
    // down, so it has to be left out for its kind and not for want of a serial.
    write(root + "/sys/block/loop0/dev", "7:0\n");
    write(root + "/sys/block/sr0/dev", "11:0\n");
    write(root + "/run/udev/data/b7:0", "E:ID_SERIAL_SHORT=LOOP\n");
    write(root + "/sys/firmware/dmi/entries/17-0/raw", memoryDevice(8192, 0, 3200, "Samsung", "M471A1K43DB1-CTD"));
    write(root + "/sys/firmware/dmi/entries/17-1/raw", memoryDevice(0, 0, 0, "", ""));  // empty slot
    write(root + "/sys/firmware/dmi/entries/17-2/raw", memoryDevice(0x7FFF, 32768, 2666, "Kingston", "KF3200C16D4/32GX"));
    // Sixteen bytes of 0x10 make both the type and the length read as 16. A record of that type is
    // not a memory device and must not add a module.
    write(root + "/sys/firmware/dmi/entries/16-0/raw", QByteArray(16, '\x10'));
    QByteArray cpuinfo;
    // Four logical processors on two cores of one package: i / 2 gives the cores 0, 0, 1, 1. That
    // is where the ending 2-4 of the expected processor text comes from. cpuinfo and the topology
    // files have to agree on it.
    for (int i = 0; i < 4; ++i) {
        cpuinfo += "processor\t: " + QByteArray::number(i) + "\nmodel name\t: Test CPU @ 3.00GHz\nphysical id\t: 0\n"
                   "core id\t\t: " + QByteArray::number(i / 2) + "\n\n";
        const QString topology = root + QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/").arg(i);
        write(topology + "core_id", QByteArray::number(i / 2) + "\n");
        write(topology + "physical_package_id", "0\n");
    }
    write(root + "/proc/cpuinfo", cpuinfo);
    // 16314516 kB divided by 1024 is 15932.1, which the device record reports as 15932 in
    // allmemory.
    write(root + "/proc/meminfo", "MemTotal:       16314516 kB\nMemFree:         1000000 kB\n");
    // Mixed case and without hyphens here; the expected machineGuid is lower case and split into
    // groups of 8, 4, 4, 4 and 12 digits.
    write(root + "/etc/machine-id", "0123456789ABCDEF0123456789abcdef\n");
    // Writes the sysfs files of one interface. In `type`, 1 is Ethernet and 772 is loopback.
    const auto net = [&](const char *name, int index, int type, const char *address, const char *state) {
        const QString dir = root + "/sys/class/net/" + name;
        write(dir + "/ifindex", QByteArray::number(index) + "\n");
        write(dir + "/type", QByteArray::number(type) + "\n");
        write(dir + "/address", QByteArray(address) + "\n");
        write(dir + "/operstate", QByteArray(state) + "\n");
    };
    net("lo", 1, 772, "00:00:00:00:00:00", "unknown");
    net("eth0", 2, 1, "0a:0b:0c:0d:0e:0f", "up");
    net("wlan0", 3, 1, "aa:bb:cc:00:11:22", "up");
    // Apart from its name, this directory is all that sets wlan0 apart from a wired adapter, since
    // its type is 1 as well.
    QDir().mkpath(root + "/sys/class/net/wlan0/wireless");
    // eth1 repeats the address of eth0 and is down. The address list must keep both copies, and
    // the network type must pass over eth1 although it has the highest index.
    net("eth1", 4, 1, "0a:0b:0c:0d:0e:0f", "down");
    // card0 is the software renderer that the adapter text leaves out. The connector and render
    // node directories below are not cards of their own and must add nothing to that text.
    write(root + "/sys/class/drm/card0/device/vendor", "0x1414\n");
    write(root + "/sys/class/drm/card0/device/device", "0x008c\n");
    write(root + "/sys/class/drm/card1/device/vendor", "0x10de\n");
    write(root + "/sys/class/drm/card1/device/device", "0x2484\n");
    write(root + "/sys/class/drm/card1-HDMI-A-1/status", "connected\n");
    write(root + "/sys/class/drm/renderD128/dev", "226:128\n");
}

QByteArray runWmic(const QProcessEnvironment &env, const QStringList &arguments, int *exitCode = nullptr,
                   QByteArray *errors = nullptr)
{
    QProcess wmic;
    wmic.setProcessEnvironment(env);
    wmic.start(wmicPath(), arguments);
    wmic.waitForFinished(30000);
    if (exitCode)
        *exitCode = wmic.exitCode();
    if (errors)
        *errors = wmic.readAllStandardError();
    return wmic.readAllStandardOutput();
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and each case builds its own TestEnv.
// The cases that use runProbe() get fresh collectors from the new process;
// macAddressesWhileEmpty() calls the collectors here, so a case placed before it must not ask for
// the addresses in this process.
class CollectorTest : public QObject
{
    Q_OBJECT

private slots:
    // If this fails, Qt Test does not run the other cases, and the message shows the path that was
    // looked for.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(probePath()), qPrintable(probePath()));
        QVERIFY2(QFile::exists(wmicPath()), qPrintable(wmicPath()));
    }

    void thisMachine()
    {
        TestEnv env;
        // Puts wmic where the probe looks for it. wmicMissing() leaves this link out and gets
        // empty answers.
        QVERIFY(QFile::link(wmicPath(), env.appDir() + "/wmic"));
        const ProbeResult result = runProbe(QProcessEnvironment::systemEnvironment());
        const QJsonObject &json = result.json;
        QVERIFY2(!json.isEmpty(), qPrintable(result.messages));

        QCOMPARE(answer(json, "computer"), QSysInfo::machineHostName());
        QVERIFY(!answer(json, "computer").isEmpty());
        // The values belong to whatever machine runs the test, so this case checks mainly their
        // form. The suffix expects a 64-bit system, as osVersionText() ends in 32bit for i386.
        QVERIFY(answer(json, "os").endsWith(QLatin1String(".1.256.64bit")));
        QVERIFY(answer(json, "os").startsWith(QSysInfo::kernelVersion()));
        // The machine id comes from this file, which some systems and containers lack, so the form
        // is checked only where it exists.
        if (QFile::exists("/etc/machine-id"))
            QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                        .match(answer(json, "machineGuid")).hasMatch());
        QVERIFY(QRegularExpression("^\\d{5}-\\d{5}-\\d{5}-AA\\d{3}$").match(answer(json, "productId")).hasMatch());
        // One address, or several joined by semicolons, or nothing at all on a machine without a
        // usable adapter.
        QVERIFY(QRegularExpression("^([0-9A-F]{2}-){5}[0-9A-F]{2}(;([0-9A-F]{2}-){5}[0-9A-F]{2})*$|^$")
                    .match(answer(json, "mac")).hasMatch());
        QVERIFY(QRegularExpression("^[0-9A-F]{32}T\\d{10}$").match(answer(json, "deviceUuid")).hasMatch());
#if defined(__x86_64__) || defined(__i386__)
        // Checked on x86 builds only. Blocks of 16 digits may follow each other without a
        // separator, as several processors have their ids run together.
        QVERIFY(QRegularExpression("^([0-9A-F]{16})+$").match(answer(json, "cpu")).hasMatch());
#endif
        QVERIFY(QRegularExpression("-\\d+-\\d+$").match(answer(json, "processor")).hasMatch());
        // What these hold depends on the hardware, and an empty text is accepted. The check is
        // that both answers of the collector agree.
        for (const char *name : {"board", "systemUuid", "disks", "memory", "adapters"})
            QVERIFY2(!answer(json, name).startsWith(QLatin1String("<unstable")), name);

        const QJsonObject device = json.value("device").toObject();
        QCOMPARE(device.size(), 25);
        QCOMPARE(device.value("deviceid").toString(), answer(json, "deviceUuid"));
        QCOMPARE(device.value("systemtype").toString(), QStringLiteral("Windows"));
        // toLongLong() gives 0 for text that is not a number, so the checks for more than 0 also
        // show that the field is numeric.
        QVERIFY(device.value("alldisk").toString().toLongLong() > 0);
        QVERIFY(device.value("residuedisk").toString().toLongLong() >= 0);
        QVERIFY(device.value("allmemory").toString().toLongLong() > 0);
        QVERIFY(device.value("appmemory").toString().toLongLong() > 0);
        QCOMPARE(device.value("screenwidth").toInt(), 0);  // no screen in a console program

        // The getters run in the same process as the collectors and must hand out the same
        // answers. For the device id this means the id just made or read, not another new one.
        const QJsonObject getters = json.value("getters").toObject();
        QCOMPARE(getters.value("vornaDeviceId").toString(), answer(json, "deviceUuid"));
        QCOMPARE(getters.value("machineGuid").toString(), answer(json, "machineGuid"));
        QCOMPARE(getters.value("computerName").toString(), answer(json, "computer"));
        QCOMPARE(getters.value("systemSoftware").toString(), answer(json, "os"));
        QCOMPARE(getters.value("cpuId").toString(), answer(json, "cpu"));
    }

    void deviceUuidKeptInRegistry()
    {
        TestEnv env;
        const QString first = answer(runProbe(QProcessEnvironment::systemEnvironment()).json, "deviceUuid");
        QVERIFY(QRegularExpression("^[0-9A-F]{32}T\\d{10}$").match(first).hasMatch());
        // The probe was a separate process, so finding its id from here shows that the id reached
        // the registry store and was not just kept in the probe's memory.
        const auto stored = platform::registry::value(kUninstallKey, "UUID", platform::registry::View::Bits64);
        QVERIFY(stored && stored->type == platform::registry::Type::String);
        QCOMPARE(QString::fromStdString(stored->text), first);
        // Not in the 32-bit view.
        QVERIFY(!platform::registry::value(kUninstallKey, "UUID", platform::registry::View::Bits32));

        // This process starts without a cached id, so an answer equal to the first has to come
        // from the stored value.
        QCOMPARE(answer(runProbe(QProcessEnvironment::systemEnvironment()).json, "deviceUuid"), first);

        // A value the launcher (or an earlier version) stored is used as it is.
        QVERIFY(platform::registry::setString(kUninstallKey, "UUID", "FROM-ELSEWHERE", platform::registry::View::Bits64));
        QCOMPARE(answer(runProbe(QProcessEnvironment::systemEnvironment()).json, "deviceUuid"), QStringLiteral("FROM-ELSEWHERE"));

        // Without it a new one is made.
        QVERIFY(platform::registry::deleteValue(kUninstallKey, "UUID", platform::registry::View::Bits64));
        const QString next = answer(runProbe(QProcessEnvironment::systemEnvironment()).json, "deviceUuid");
        QVERIFY(QRegularExpression("^[0-9A-F]{32}T\\d{10}$").match(next).hasMatch());
        QVERIFY(next != first);
    }

    void describedMachine()
    {
        TestEnv env;
        const QString root = env.path() + "/hw";
        describeMachine(root);
        QVERIFY(QFile::link(wmicPath(), env.appDir() + "/wmic"));
        QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
        // Points the platform layer at the described tree instead of the real system, for the
        // probe and also for the wmic it starts, which inherits the variable.
        vars.insert("KESTRUN_HWROOT", root);
        const ProbeResult result = runProbe(vars);
        const QJsonObject &json = result.json;
        QVERIFY2(!json.isEmpty(), qPrintable(result.messages));

        QCOMPARE(answer(json, "board"), QStringLiteral("PF2X8K1A"));
        QCOMPARE(answer(json, "systemUuid"), QStringLiteral("4C4C4544-0042-3510-8052-B4C04F4E3732"));
        QCOMPARE(answer(json, "disks"), QStringLiteral("S4EWNX0R123;WD-WX12"));  // nvme0n1, sda; sdb has none
        // Bytes, maker, part and speed are joined by hyphens and the modules by semicolons. The
        // empty slot 17-1 and the record of type 16 leave no trace, not even an empty entry.
        QCOMPARE(answer(json, "memory"),
                 QStringLiteral("8589934592-Samsung-M471A1K43DB1-CTD-3200;34359738368-Kingston-KF3200C16D4/32GX-2666"));
        QCOMPARE(answer(json, "machineGuid"), QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"));
        QCOMPARE(answer(json, "processor"), QStringLiteral("Test CPU @ 3.00GHz-2-4"));
        // Sorted as text and not by interface: wlan0 has index 3 but comes after eth1 with index
        // 4.
        QCOMPARE(answer(json, "mac"), QStringLiteral("0A-0B-0C-0D-0E-0F;0A-0B-0C-0D-0E-0F;AA-BB-CC-00-11-22"));
        QCOMPARE(json.value("network").toString(), QStringLiteral("WIFI"));  // wlan0 is the last one up
        QCOMPARE(answer(json, "adapters"), QStringLiteral("NVIDIA Display Adapter (VEN_10DE DEV_2484)"));
        QCOMPARE(json.value("device").toObject().value("allmemory").toString(), QStringLiteral("15932"));
        QCOMPARE(json.value("device").toObject().value("gpumodel").toString(), answer(json, "adapters"));
    }

    // A row is the inside of a shell `case` on wmic's first argument, with the five answers that
    // must come out of it. `out` is defined in the script that scriptedWmic() writes around the
    // row.
    void scriptedWmic_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");  // board, cpu, systemUuid, disks, memory
        // Padded the way wmic pads its columns. The id of two processors is joined into one text,
        // inner blanks go (S1 A becomes S1A), and the blank row between the disks must not leave
        // an empty entry.
        const QString valid = QStringLiteral(
            "baseboard) out 'SerialNumber  ' 'PF2X 8K1A     ' ;;\n"
            "cpu) out 'ProcessorId       ' 'BFEBFBFF000906EA  ' 'BFEBFBFF000906EA  ' ;;\n"
            "csproduct) out 'UUID                                  ' '4C4C4544-0042-3510-8052-B4C04F4E3732  ' ;;\n"
            "diskdrive) out 'SerialNumber  ' 'S1 A          ' '              ' 'S2            ' ;;\n"
            "memorychip)\n case \"$3\" in\n"
            "  Capacity) out 'Capacity    ' '8589934592  ' '4294967296  ' ;;\n"
            "  Manufacturer) out 'Manufacturer  ' 'Samsung       ' 'Kingston Tech  ' ;;\n"
            "  PartNumber) out 'PartNumber  ' 'M471  ' 'KF26  ' ;;\n"
            "  Speed) out 'Speed  ' '3200  ' '2666  ' ;;\n esac ;;\n");
        QTest::newRow("values") << valid
                                << QStringList{"PF2X8K1A", "BFEBFBFF000906EABFEBFBFF000906EA",
                                               "4C4C4544-0042-3510-8052-B4C04F4E3732", "S1A;S2",
                                               "8589934592-Samsung-M471-3200;4294967296-KingstonTech-KF26-2666"};
        // The ids here are the placeholders that isValidId() refuses, and the disk query answers
        // with a header alone. Memory has two capacities but one value in each other column, so
        // the modules cannot be matched up and the whole text stays empty.
        const QString invalid = QStringLiteral(
            "baseboard) out 'SerialNumber  ' '-1            ' ;;\n"
            "cpu) out 'ProcessorId  ' '-2           ' ;;\n"
            "csproduct) out 'UUID                                  ' 'FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF  ' ;;\n"
            "diskdrive) out 'SerialNumber  ' ;;\n"
            "memorychip)\n case \"$3\" in\n"
            "  Capacity) out 'Capacity    ' '8589934592  ' '4294967296  ' ;;\n"
            "  *) out \"$3  \" 'x  ' ;;\n esac ;;\n");
        QTest::newRow("no valid ids, unequal memory lists") << invalid << QStringList{"", "", "", "", ""};
    }
    void scriptedWmic()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        TestEnv env;
        const QString log = env.path() + "/wmic.log";
        const QString wmic = env.appDir() + "/wmic";
        // The script first adds its arguments to the log, one line per run, and then answers. The
        // log is what the end of this test counts. Lines end in \r\r\n as in wmic's real output,
        // so the parsing meets the same bytes.
        write(wmic, ("#!/bin/sh\n"
                     "echo \"$*\" >> '" + log + "'\n"
                     "out() { for line in \"$@\"; do printf '%s\\r\\r\\n' \"$line\"; done; printf '\\r\\r\\n'; }\n"
                     "case \"$1\" in\n" + script + "esac\n").toUtf8());
        // Without the owner's execute right the probe could not start the script.
        QVERIFY(QFile::setPermissions(wmic, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const QJsonObject json = runProbe(QProcessEnvironment::systemEnvironment()).json;
        QCOMPARE((QStringList{answer(json, "board"), answer(json, "cpu"), answer(json, "systemUuid"),
                              answer(json, "disks"), answer(json, "memory")}),
                 expected);

        // Every query ran once, although each collector was asked twice and the getters again.
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The order of the queries is not part of the check, so the log is sorted. A query that
        // ran twice would still stand there as an extra line. Four values need one query each and
        // the memory text needs four, which makes eight lines.
        QStringList runs = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        runs.sort();
        QCOMPARE(runs, (QStringList{"baseboard get serialnumber", "cpu get processorid", "csproduct get UUID",
                                    "diskdrive get serialnumber", "memorychip get Capacity", "memorychip get Manufacturer",
                                    "memorychip get PartNumber", "memorychip get Speed"}));
    }

    void wmicMissing()
    {
        TestEnv env;  // nothing beside the program
        const ProbeResult result = runProbe(QProcessEnvironment::systemEnvironment());
        // If the probe itself had failed, answer() would return its marker text, which is not
        // empty, so this loop does not pass by accident on missing JSON.
        for (const char *name : {"board", "cpu", "systemUuid", "disks", "memory"})
            QVERIFY2(answer(result.json, name).isEmpty(), name);
        // One message for each of the eight queries listed in scriptedWmic(). A higher count would
        // mean that an empty answer was not kept and the tool was looked for again.
        QCOMPARE(result.messages.count(QStringLiteral("tool not found: wmic")), 8);
    }

    void wmicOutputForm()
    {
        TestEnv env;
        const QString root = env.path() + "/hw";
        describeMachine(root);
        QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
        vars.insert("KESTRUN_HWROOT", root);

        // The column is as wide as its longest entry plus two blanks: 12 + 2 = 14 here, where the
        // header is the longest, and 36 + 2 = 38 for the UUID. An empty line closes the output and
        // has the same \r\r\n ending as the others.
        QCOMPARE(runWmic(vars, {"baseboard", "get", "serialnumber"}),
                 QByteArray("SerialNumber  \r\r\nPF2X 8K1A     \r\r\n\r\r\n"));
        QCOMPARE(runWmic(vars, {"csproduct", "get", "UUID"}),
                 QByteArray("UUID                                  \r\r\n4C4C4544-0042-3510-8052-B4C04F4E3732  \r\r\n\r\r\n"));
        // sdb has no serial and still gets its row, 14 blanks wide. Dropping it is left to the
        // collector, as describedMachine() shows.
        QCOMPARE(runWmic(vars, {"diskdrive", "get", "serialnumber"}),
                 QByteArray("SerialNumber  \r\r\nS4EWNX0R123   \r\r\nWD-WX12       \r\r\n              \r\r\n\r\r\n"));
        QCOMPARE(runWmic(vars, {"memorychip", "get", "Capacity"}),
                 QByteArray("Capacity     \r\r\n8589934592   \r\r\n34359738368  \r\r\n\r\r\n"));
        // The case of the arguments must not matter, while the header keeps its own spelling.
        QCOMPARE(runWmic(vars, {"MemoryChip", "GET", "PartNumber"}),
                 QByteArray("PartNumber        \r\r\nM471A1K43DB1-CTD  \r\r\nKF3200C16D4/32GX  \r\r\n\r\r\n"));
        QCOMPARE(runWmic(vars, {"memorychip", "get", "Speed"}), QByteArray("Speed  \r\r\n3200   \r\r\n2666   \r\r\n\r\r\n"));
#if defined(__x86_64__) || defined(__i386__)
        QVERIFY(QRegularExpression("^ProcessorId       \r\r\n[0-9A-F]{16}  \r\r\n\r\r\n$")
                    .match(QString::fromLatin1(runWmic(vars, {"cpu", "get", "processorid"}))).hasMatch());
#endif

        // Nothing readable: the single-instance queries answer an empty value, the memory
        // query nothing at all.
        QProcessEnvironment empty = vars;
        empty.insert("KESTRUN_HWROOT", env.path() + "/nothing");
        QCOMPARE(runWmic(empty, {"baseboard", "get", "serialnumber"}), QByteArray("SerialNumber  \r\r\n              \r\r\n\r\r\n"));
        QCOMPARE(runWmic(empty, {"memorychip", "get", "Capacity"}), QByteArray());

        int code = 0;
        QByteArray errors;
        // Standard output is as empty as for a memory query without modules, so the exit code and
        // the error text are what tells an invalid query apart.
        QCOMPARE(runWmic(vars, {"bios", "get", "serialnumber"}, &code, &errors), QByteArray());
        QVERIFY(code != 0);
        QVERIFY(errors.contains("Invalid query"));
    }

    // In this process: nothing else here has asked for the addresses yet.
    void macAddressesWhileEmpty()
    {
        TestEnv env;
        const QString root = env.path() + "/hw";
        // Starts with a loopback adapter alone, which counts neither for the addresses nor for the
        // network type.
        write(root + "/sys/class/net/lo/type", "772\n");
        write(root + "/sys/class/net/lo/address", "00:00:00:00:00:00\n");
        // The collectors run in this process here, so the variable has to be set in its own
        // environment and before the first call.
        qputenv("KESTRUN_HWROOT", root.toUtf8());

        QCOMPARE(qReport::PCMacAddresses(), QString());
        QCOMPARE(qReport::PCNetworkType(), QByteArray());

        write(root + "/sys/class/net/eth0/type", "1\n");
        write(root + "/sys/class/net/eth0/address", "02:fc:00:00:00:01\n");
        write(root + "/sys/class/net/eth0/operstate", "up\n");
        // An empty answer must not be cached, or an adapter that appears after the first call
        // would never be reported.
        QCOMPARE(qReport::PCMacAddresses(), QStringLiteral("02-FC-00-00-00-01"));
        QCOMPARE(qReport::PCNetworkType(), QByteArray("Ethernet"));

        // Kept once found; the network type follows the adapters every time.
        write(root + "/sys/class/net/eth0/address", "02:fc:00:00:00:02\n");
        write(root + "/sys/class/net/eth0/operstate", "down\n");
        // The file now says 02 at the end and the adapter is down. The address keeps its 01 from
        // the earlier call, while the type turns empty at once.
        QCOMPARE(qReport::PCMacAddresses(), QStringLiteral("02-FC-00-00-00-01"));
        QCOMPARE(qReport::PCNetworkType(), QByteArray());
        qunsetenv("KESTRUN_HWROOT");
    }
};

QTEST_GUILESS_MAIN(CollectorTest)
#include "collector-test.moc"
