/*
 * Exercises the registry store through its public functions: views, the merged classes root, value
 * types, limits, damaged hive files and parallel writers. Each test function, and each data row,
 * gets its own TestEnv from init(), so no test sees another's keys. The damage tests let the store
 * write a hive, replace or cut HKLM.reg on disk, read back through the same functions, then write
 * once more to see what survives and what is put aside as ".damaged". The binary is also its own
 * helper: main() runs writeValues() instead of the tests when started with "--write-values", which
 * is how the concurrency test gets separate processes.
 */
#include "test-env.h"

#include "platform/registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace reg = platform::registry;
using reg::Type;
using reg::Value;
using reg::View;

// Lets Value be a column type for QTest::addColumn and QFETCH. The macro has to stand at global
// scope, so it cannot move into the namespace below.
Q_DECLARE_METATYPE(Value)

namespace {

const std::string kRun = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The payload fields keep their defaults, so the result also serves directly as the empty text,
// empty list and empty binary of its type.
Value makeValue(Type type)
{
    Value v;
    v.type = type;
    return v;
}

// Compares the types first and then just the one field that the type uses; differences in the
// other payload fields do not count. A DWord 1 and a QWord 1 are therefore different values.
bool sameValue(const Value &a, const Value &b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case Type::String:
    case Type::ExpandString: return a.text == b.text;
    case Type::MultiString: return a.list == b.list;
    case Type::DWord:
    case Type::QWord: return a.number == b.number;
    case Type::Binary: return a.bytes == b.bytes;
    }
    // Reached when the type holds a number that none of the cases names; such values count as
    // unequal, even to themselves.
    return false;
}

QStringList toQt(const std::vector<std::string> &names)
{
    QStringList list;
    for (const std::string &name : names)
        list << QString::fromStdString(name);
    return list;
}

// Child mode: writes `count` values named "p<id>-<n>" into a user key, a 32-bit machine key
// and the classes root, each write its own locked operation.
int writeValues(const QString &id, int count)
{
    for (int n = 0; n < count; ++n) {
        // The id keeps the processes' names apart: process 2 writes "p2-0", "p2-1" and so on, so a
        // missing name afterwards means a lost write and not one child replacing another's value.
        const std::string name = QStringLiteral("p%1-%2").arg(id).arg(n).toStdString();
        // The first write that fails ends the run with 1, which becomes the child's exit code and
        // is checked by the parent. The text carries a line break, quotes and a final backslash,
        // so parallel writing is tested together with escaping.
        if (!reg::setString("HKCU\\Software\\Shared", name, name + "\nline \"two\"\\")
            || !reg::setDWord("HKLM\\Software\\Shared", name, static_cast<std::uint32_t>(n), View::Bits32)
            || !reg::setString("HKCR\\shared.proto", name, name))
            return 1;
    }
    return 0;
}

} // namespace

class RegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<TestEnv>(); }
    // Destroys the environment before the next init() runs. Without this the assignment there
    // would build the new TestEnv while the old one still existed.
    void cleanup() { m_env.reset(); }

    void viewsAreKeptApart()
    {
        QVERIFY(reg::setString(kRun, "app", "thirty-two", View::Bits32));
        QVERIFY(!reg::string(kRun, "app", View::Bits64));
        // The default view acts as the 64-bit one: it does not see the value written for 32 bits,
        // later reads "sixty-four", and its delete removes that copy while "thirty-two" stays.
        QVERIFY(!reg::string(kRun, "app", View::Default));
        QVERIFY(reg::setString(kRun, "app", "sixty-four", View::Bits64));
        QCOMPARE(reg::string(kRun, "app", View::Bits32).value_or(""), std::string("thirty-two"));
        QCOMPARE(reg::string(kRun, "app", View::Default).value_or(""), std::string("sixty-four"));
        QVERIFY(reg::deleteValue(kRun, "app", View::Default));
        QCOMPARE(reg::string(kRun, "app", View::Bits32).value_or(""), std::string("thirty-two"));

        // Outside HKLM\Software, in Software\Classes and in HKCU both views see one key.
        for (const std::string key : {"HKLM\\System\\Setup", "HKLM\\Software\\Classes\\x", "HKCU\\Software\\App"}) {
            // The value is the key's own path, so a read that ended up in one of the other two
            // keys would return a different text.
            QVERIFY(reg::setString(key, "v", key, View::Bits32));
            QCOMPARE(reg::string(key, "v", View::Bits64).value_or(""), key);
        }
    }

    void classesRootMergesUserOverMachine()
    {
        const std::string machine = "HKLM\\Software\\Classes\\proto";
        const std::string user = "HKCU\\Software\\Classes\\proto";
        QVERIFY(reg::setString(machine, "", "machine default"));
        QVERIFY(reg::setString(machine, "URL Protocol", ""));
        QVERIFY(reg::setString(machine + "\\DefaultIcon", "", "icon,1"));
        // With no user copy yet, the merged view falls through to the machine key. Once the user
        // key has a default value of its own, the same read returns "user default".
        QCOMPARE(reg::string("HKEY_CLASSES_ROOT\\proto", "").value_or(""), std::string("machine default"));
        QVERIFY(reg::keyExists("HKCR\\proto\\DefaultIcon"));

        QVERIFY(reg::setString(user, "", "user default"));
        QVERIFY(reg::setString(user + "\\shell\\open\\command", "", "\"launcher.exe\" \"%1\""));
        QCOMPARE(reg::string("HKCR\\proto", "").value_or(""), std::string("user default"));
        // Subkeys and value names are the union of both sides: DefaultIcon exists in the machine
        // copy and shell in the user's. The default value exists in both, but its empty name is
        // listed once.
        QCOMPARE(toQt(reg::subKeys("HKCR\\proto")), QStringList({"DefaultIcon", "shell"}));
        QCOMPARE(toQt(reg::valueNames("HKCR\\proto")), QStringList({"", "URL Protocol"}));

        // Writes through the merged view land in the user's copy only.
        QVERIFY(reg::setString("HKCR\\proto", "written", "through merged view"));
        QVERIFY(reg::string(user, "written"));
        QVERIFY(!reg::string(machine, "written"));

        // Deleting through the merged view removes both copies. If it took just the user's, the
        // machine key would show through again and the key would still seem to exist. The second
        // delete finds nothing and returns false.
        QVERIFY(reg::deleteTree("HKCR\\proto"));
        QVERIFY(!reg::keyExists(user));
        QVERIFY(!reg::keyExists(machine));
        QVERIFY(!reg::keyExists("HKCR\\proto"));
        QVERIFY(!reg::deleteTree("HKCR\\proto"));
        QVERIFY(!reg::deleteTree("HKCR"));  // the root itself stays

        // Registering twice the way the launcher does leaves one key with three values.
        for (int round = 0; round < 2; ++round) {
            // The result is not checked, because in the first round there is nothing to delete and
            // the call returns false.
            reg::deleteTree("HKEY_CLASSES_ROOT\\proto");
            QVERIFY(reg::setString("HKEY_CURRENT_USER\\SOFTWARE\\Classes\\proto", "", ""));
            QVERIFY(reg::setString("HKEY_CURRENT_USER\\SOFTWARE\\Classes\\proto", "URL Protocol", ""));
            QVERIFY(reg::setString("HKEY_CURRENT_USER\\SOFTWARE\\Classes\\proto\\DefaultIcon", "", "/x,1"));
        }
        QCOMPARE(toQt(reg::subKeys("HKCU\\Software\\Classes")), QStringList({"proto"}));
        // Two names here, the default and "URL Protocol"; the third value belongs to the
        // DefaultIcon subkey and is not counted with its parent's.
        QCOMPARE(reg::valueNames("HKCR\\proto").size(), std::size_t(2));
    }

    // Writing again in another case replaces the value but not the spelling: "second" is read
    // back, while the listings still show SOFTWARE, App and PackageName from the first write. A
    // trailing backslash in a path is accepted, and an unknown root fails for writes and reads
    // alike.
    void namesIgnoreCaseAndKeepFirstSpelling()
    {
        QVERIFY(reg::setString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App", "PackageName", "first"));
        QVERIFY(reg::setString("hklm\\software\\vendor\\APP", "packagename", "second"));
        QCOMPARE(reg::string("HkLm\\Software\\VENDOR\\app\\", "PACKAGENAME").value_or(""), std::string("second"));
        QCOMPARE(toQt(reg::subKeys("HKLM")), QStringList({"SOFTWARE"}));
        QCOMPARE(toQt(reg::subKeys("HKLM\\Software\\vendor")), QStringList({"App"}));
        QCOMPARE(toQt(reg::valueNames("HKLM\\Software\\Vendor\\App")), QStringList({"PackageName"}));
        QVERIFY(!reg::setString("HKEY_NOWHERE\\x", "v", "t"));
        QVERIFY(!reg::string("HKEY_NOWHERE\\x", "v"));
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<Value>("value");

        Value text = makeValue(Type::String);
        // Holds a real tab beside a backslash followed by the letter t, and a real line end beside
        // doubled backslashes, so an escaping that confuses the two forms does not give the same
        // text back.
        text.text = "line one\r\nline \"two\"\\ with \\t and \\\\ and\ttab \xe4\xb8\xad\xe6\x96\x87 [K]\n";
        QTest::newRow("awkward text") << QByteArray("name with\\backslash \"quotes\"\n") << text;
        Value withNul = makeValue(Type::String);
        // The explicit length of 4 keeps the NUL byte inside the text: a, NUL, b, 0x7f. Built from
        // the bare literal, the string would end after "a".
        withNul.text = std::string("a\0b\x7f", 4);
        QTest::newRow("control bytes") << QByteArray("") << withNul;
        QTest::newRow("empty text") << QByteArray("e") << makeValue(Type::String);
        Value expand = makeValue(Type::ExpandString);
        expand.text = "%HOME%\\bin";
        QTest::newRow("expand string") << QByteArray("x") << expand;
        Value list = makeValue(Type::MultiString);
        // The last item imitates a value line and the start of a key line of the hive format. If
        // its tabs or line break were written unescaped, the reader would take it for structure.
        list.list = {"a", "", "tab\there", "V\tfake\tsz\tline\nK"};
        QTest::newRow("multi string") << QByteArray("m") << list;
        QTest::newRow("empty list") << QByteArray("m0") << makeValue(Type::MultiString);
        Value oneEmpty = makeValue(Type::MultiString);
        // A list with one empty item must stay distinct from the empty list in the row before,
        // although both have no visible text.
        oneEmpty.list = {""};
        QTest::newRow("list of one empty text") << QByteArray("m1") << oneEmpty;
        Value dword = makeValue(Type::DWord);
        dword.number = 0xffffffffu;
        QTest::newRow("dword max") << QByteArray("d") << dword;
        Value qword = makeValue(Type::QWord);
        qword.number = 0xffffffffffffffffull;
        QTest::newRow("qword max") << QByteArray("q") << qword;
        Value binary = makeValue(Type::Binary);
        // Covers each byte value from 0 to 255 once, line breaks, tabs and NUL among them.
        for (int i = 0; i < 256; ++i)
            binary.bytes.push_back(static_cast<std::uint8_t>(i));
        QTest::newRow("binary") << QByteArray("b") << binary;
        QTest::newRow("empty binary") << QByteArray("b0") << makeValue(Type::Binary);
    }

    void valuesRoundTrip()
    {
        QFETCH(QByteArray, name);
        QFETCH(Value, value);
        const std::string key = "HKCU\\Software\\Types";
        const std::string valueName = name.toStdString();
        // Written before the value under test, so that a name or payload which upsets the stored
        // lines would also show up as damage to its neighbour.
        QVERIFY(reg::setString(key, "neighbour", "stays"));
        QVERIFY(reg::setValue(key, valueName, value));
        const std::optional<Value> read = reg::value(key, valueName);
        // QVERIFY leaves the function on failure, so the optional is not dereferenced below when
        // the value was not found.
        QVERIFY(read);
        QVERIFY(sameValue(*read, value));
        QCOMPARE(reg::string(key, "neighbour").value_or(""), std::string("stays"));
        // Exactly one entry may carry the name: an awkward one, such as that with a line break and
        // quotes, must be neither split nor stored twice.
        QCOMPARE(toQt(reg::valueNames(key)).count(QString::fromStdString(valueName)), 1);
    }

    void typedShortcuts()
    {
        const std::string key = "HKLM\\Software\\Uninstall\\{aad8a4b2}";
        QVERIFY(reg::setDWord(key, "count", 42));
        QCOMPARE(reg::dword(key, "count").value_or(0), 42u);
        // The shortcuts convert one way: a DWord reads as its decimal text "42", while the text
        // "42" is not parsed into a number. A list has no text form, so string() returns nothing
        // for it.
        QCOMPARE(reg::string(key, "count").value_or(""), std::string("42"));
        QVERIFY(reg::setString(key, "text", "42"));
        QVERIFY(!reg::dword(key, "text"));
        Value tooBig = makeValue(Type::DWord);
        // This is 4294967296, one more than 32 bits can hold. The write has to refuse it, since
        // cutting it to 32 bits would store 0.
        tooBig.number = 0x100000000ull;
        QVERIFY(!reg::setValue(key, "big", tooBig));
        Value list = makeValue(Type::MultiString);
        list.list = {"a"};
        QVERIFY(reg::setValue(key, "list", list));
        QVERIFY(!reg::string(key, "list"));
        QVERIFY(!reg::string(key, "missing"));
        QVERIFY(!reg::dword("HKLM\\Software\\NoSuchKey", "count"));
    }

    void keysAndTrees()
    {
        QVERIFY(!reg::keyExists("HKCU\\Software\\Tree"));
        // Creates the parent key Tree on the way, which the line before showed to be absent.
        QVERIFY(reg::createKey("HKCU\\Software\\Tree\\Empty"));
        QVERIFY(reg::keyExists("HKCU\\Software\\Tree\\Empty"));
        QVERIFY(reg::setString("HKCU\\Software\\Tree\\b\\deep", "v", "1"));
        QVERIFY(reg::setString("HKCU\\Software\\Tree", "z", "1"));
        QVERIFY(reg::setString("HKCU\\Software\\Tree", "a", "1"));
        // The order ignores case: "b" comes before "Empty", although a plain byte comparison would
        // put the capital E first.
        QCOMPARE(toQt(reg::subKeys("HKCU\\Software\\Tree")), QStringList({"b", "Empty"}));
        QCOMPARE(toQt(reg::valueNames("HKCU\\Software\\Tree")), QStringList({"a", "z"}));
        QVERIFY(reg::subKeys("HKCU\\Software\\Missing").empty());

        // The name matches without regard to case, so "Z" removes "z". Deleting it again returns
        // false, as does deleting from a key that does not exist.
        QVERIFY(reg::deleteValue("HKCU\\Software\\Tree", "Z"));
        QVERIFY(!reg::deleteValue("HKCU\\Software\\Tree", "z"));
        QVERIFY(!reg::deleteValue("HKCU\\Software\\Missing", "z"));
        // Takes the subkey deep along with b. The later calls show the edges: an absent key gives
        // false, a root cannot be deleted, and deleting Tree leaves its parent Software in place.
        QVERIFY(reg::deleteTree("HKCU\\Software\\TREE\\B"));
        QVERIFY(!reg::keyExists("HKCU\\Software\\Tree\\b\\deep"));
        QVERIFY(!reg::deleteTree("HKCU\\Software\\Tree\\b"));
        QVERIFY(!reg::deleteTree("HKCU"));
        QVERIFY(reg::deleteTree("HKCU\\Software\\Tree"));
        QVERIFY(!reg::keyExists("HKCU\\Software\\Tree"));
        QVERIFY(reg::keyExists("HKCU\\Software"));
    }

    // Damage before any value: nothing of the hive is left but the keys read before it.
    void damagedStoreKeepsWhatReadsBeforeTheDamage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("softwareKept");  // the key line before the damage
        // The length is given because the content begins with a NUL byte: three single bytes and
        // the seven letters of "garbage" make 10.
        QTest::newRow("garbage") << QByteArray("\x00\xff\x13garbage", 10) << false;
        QTest::newRow("empty file") << QByteArray() << false;
        // The value's text is readable but its line has no line break, so it does not count as a
        // whole line and is dropped.
        QTest::newRow("cut off") << QByteArray("kestrun-registry 1\nK\tSoftware\nV\tx\tsz\tno line end") << true;
        QTest::newRow("bad escape") << QByteArray("kestrun-registry 1\nK\tSoftware\nV\tx\tsz\t\\q\n") << true;
        QTest::newRow("value before key") << QByteArray("kestrun-registry 1\nV\tx\tsz\tt\n") << false;
        // 4294967296 is one above the largest 32-bit number; the line is damage and must not come
        // back as a wrapped 0.
        QTest::newRow("dword overflow") << QByteArray("kestrun-registry 1\nK\tSoftware\nV\tx\tdword\t4294967296\n") << true;
        QTest::newRow("odd binary") << QByteArray("kestrun-registry 1\nK\tSoftware\nV\tx\tbinary\tabc\n") << true;
        QTest::newRow("unknown type") << QByteArray("kestrun-registry 1\nK\tSoftware\nV\tx\tfloat\t1.5\n") << true;
    }

    void damagedStoreKeepsWhatReadsBeforeTheDamage()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, softwareKept);
        QVERIFY(reg::setString("HKLM\\Software\\Machine", "v", "machine"));
        QVERIFY(reg::setString("HKCU\\Software\\User", "v", "user"));
        const QString file = m_env->sysroot() + "/registry/HKLM.reg";
        // Confirms that the store really uses this path; otherwise the next line would damage a
        // file nobody reads and the test would say nothing about damage.
        QVERIFY(QFile::exists(file));
        QVERIFY(!TestEnv::writeFile(file, content).isEmpty());

        QVERIFY(!reg::string("HKLM\\Software\\Machine", "v"));
        // The rows that get past the header put their damage in the value x, so it must be absent
        // as a whole rather than appear with part of its text or a default number.
        QVERIFY(!reg::value("HKLM\\Software", "x"));
        QCOMPARE(reg::keyExists("HKLM\\Software"), softwareKept);
        QCOMPARE(reg::subKeys("HKLM").size(), std::size_t(softwareKept ? 1 : 0));
        // The roots lie in separate files, so damage to HKLM.reg must not touch what HKCU holds,
        // neither now nor after the write below.
        QCOMPARE(reg::string("HKCU\\Software\\User", "v").value_or(""), std::string("user"));

        // The next write keeps what was read and keeps the damaged file aside.
        QVERIFY(reg::setString("HKLM\\Software\\Machine", "v", "again"));
        QCOMPARE(reg::string("HKLM\\Software\\Machine", "v").value_or(""), std::string("again"));
        QFile kept(file + ".damaged");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The copy kept aside has to match byte for byte, not as the reader understood it, so that
        // whatever was in the file can still be recovered by hand.
        QCOMPARE(kept.readAll(), content);
        QCOMPARE(reg::string("HKCU\\Software\\User", "v").value_or(""), std::string("user"));
    }

    // A key line deeper than a key can be, or with a name longer than one can be, is damage:
    // what reads before it stays, and the next write neither dies nor writes the deep key
    // back (every key's full path has its own line: 20,000 levels would make 400 MB).
    void deepKeyLineIsDamage_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Each built row has the same frame: a value that reads well, then the damaged key line,
        // then a sound key line. The test can thus check both sides of the damage, and the fixture
        // must have "keep" in the same place.
        const QByteArray head = "kestrun-registry 1\nK\tSoftware\nV\tkeep\tsz\tyes\n";
        const QByteArray after = "\nK\tSoftware\tAfter\n";
        QFile fixture(TestEnv::sourceDir() + "/tests/platform/fixtures/deep-key-line.reg");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTest::newRow("20,000 levels (fixture)") << fixture.readAll();
        QTest::newRow("400,000 levels") << head + "K\tSoftware" + QByteArray("\ta").repeated(400000) + after;
        // One level more than the 512 that keyLimits() can still write; the next row does the same
        // for the name, with 256 characters against 255.
        QTest::newRow("513 levels") << head + "K" + QByteArray("\ta").repeated(513) + after;
        QTest::newRow("a 256-character name") << head + "K\tSoftware\t" + QByteArray(256, 'n') + after;
    }

    void deepKeyLineIsDamage()
    {
        QFETCH(QByteArray, content);
        const QString file = m_env->sysroot() + "/registry/HKLM.reg";
        QVERIFY(reg::createKey("HKLM\\Software"));
        QVERIFY(!TestEnv::writeFile(file, content).isEmpty());

        QCOMPARE(reg::string("HKLM\\Software", "keep").value_or(""), std::string("yes"));
        // No part of the deep line may remain. If levels were created while the line was being
        // read, Software would show a first subkey here.
        QCOMPARE(toQt(reg::subKeys("HKLM\\Software")), QStringList());
        // The key After has a sound line, but reading stops at the damage and does not pick up
        // again behind it.
        QVERIFY(!reg::keyExists("HKLM\\Software\\After"));

        QVERIFY(reg::setString("HKLM\\Software\\Machine", "v", "written"));
        QCOMPARE(reg::string("HKLM\\Software\\Machine", "v").value_or(""), std::string("written"));
        QCOMPARE(reg::string("HKLM\\Software", "keep").value_or(""), std::string("yes"));
        // Proves that the deep key was not written back: the new hive holds a few short lines,
        // while even the 513-level row needs over 1,000 bytes for its damaged line alone.
        QVERIFY2(QFileInfo(file).size() < 1024, qPrintable(QString::number(QFileInfo(file).size())));
        QFile kept(file + ".damaged");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.size(), qint64(content.size()));
    }

    // A hive file that is too large, a FIFO or a link in the hive's place is damage: it is
    // left unread (the FIFO without waiting for a writer, the link not followed), the other
    // hive stays, and the next write puts the thing aside as ".damaged" and writes a new hive.
    void oversizedOrSpecialHiveIsDamage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sparse 64 MiB hive") << "sparse";
        QTest::newRow("well-formed hive over the limit") << "over";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a hive elsewhere") << "link";
    }

    void oversizedOrSpecialHiveIsDamage()
    {
        QFETCH(QString, kind);
        QVERIFY(reg::setString("HKLM\\Software\\Machine", "v", "machine"));
        QVERIFY(reg::setString("HKCU\\Software\\User", "v", "user"));
        const QString file = m_env->sysroot() + "/registry/HKLM.reg";
        // The content is well-formed and gives the value as "elsewhere". Any row that wrongly
        // reads its hive would therefore find a value, so the empty reads below prove refusal and
        // not mere failure to parse.
        const QByteArray valid = "kestrun-registry 1\nK\tSoftware\tMachine\nV\tv\tsz\telsewhere\n";
        const QString target = m_env->path() + "/elsewhere.reg";
        // mkfifo and link both fail when the name is taken, so the hive written above has to go
        // first.
        QVERIFY(QFile::remove(file));
        // 8388608 bytes of text on top of the valid lines: sound in form and too large in size
        // alone.
        const QByteArray over = valid + "V\tbig\tsz\t" + QByteArray(8 << 20, 'x') + "\n";
        if (kind == "sparse") {
            QVERIFY(!TestEnv::writeFile(file, valid).isEmpty());
            QFile hive(file);
            // Growing the file leaves the valid lines at the front and a hole of zeros behind
            // them, 67108864 bytes in all, without writing that much.
            QVERIFY(hive.resize(qint64(64) << 20));
        } else if (kind == "over") {
            QVERIFY(!TestEnv::writeFile(file, over).isEmpty());
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
        } else {
            QVERIFY(!TestEnv::writeFile(target, valid).isEmpty());
            QVERIFY(QFile::link(target, file));
        }

        QVERIFY(!reg::string("HKLM\\Software\\Machine", "v"));
        QVERIFY(reg::subKeys("HKLM").empty());
        QCOMPARE(reg::string("HKCU\\Software\\User", "v").value_or(""), std::string("user"));

        QVERIFY(reg::setString("HKLM\\Software\\Machine", "v", "again"));
        QCOMPARE(reg::string("HKLM\\Software\\Machine", "v").value_or(""), std::string("again"));
        const QFileInfo written(file);
        // isFile() follows links, so a link to a regular file would pass it; the second condition
        // rules that out.
        QVERIFY(written.isFile() && !written.isSymLink());
        QVERIFY2(written.size() < 1024, qPrintable(QString::number(written.size())));
        const QFileInfo kept(file + ".damaged");
        if (kind == "link") {
            // The link itself was moved aside, and the file it points to must still hold its old
            // bytes: the write may not go through the link.
            QVERIFY(kept.isSymLink());
            QFile untouched(target);
            QVERIFY(untouched.open(QIODevice::ReadOnly));
            QCOMPARE(untouched.readAll(), valid);
        } else if (kind == "fifo") {
            // A FIFO exists but is not a regular file, so this shows the FIFO itself under the new
            // name and not a copy made from it.
            QVERIFY(kept.exists() && !kept.isFile());
        } else {
            QCOMPARE(kept.size(), kind == "sparse" ? qint64(64) << 20 : qint64(over.size()));
        }
    }

    // The store writes no hive it would not read back: a change that would make one larger
    // than the limit is refused, and what was there stays.
    void hiveOverTheLimitIsNotWritten()
    {
        QVERIFY(reg::setString("HKCU\\Software\\User", "v", "user"));
        // 8 MiB of text alone reaches the size the store refuses. The 1 MiB value further down is
        // accepted under the same name, so it is the size that was refused, not the name or a long
        // value as such.
        QVERIFY(!reg::setString("HKCU\\Software\\User", "big", std::string(8 << 20, 'x')));
        QVERIFY(!reg::value("HKCU\\Software\\User", "big"));
        QCOMPARE(reg::string("HKCU\\Software\\User", "v").value_or(""), std::string("user"));
        QVERIFY(reg::setString("HKCU\\Software\\User", "big", std::string(1 << 20, 'x')));
        QCOMPARE(reg::string("HKCU\\Software\\User", "big").value_or("").size(), std::size_t(1 << 20));
        // A refused write must not count as damage: the hive on disk was sound throughout, so
        // nothing may be put aside.
        QVERIFY(!QFile::exists(m_env->sysroot() + "/registry/HKCU.reg.damaged"));
    }

    // Keys down to the deepest level and the longest name are written, read, rewritten and
    // removed; one level or one character more is refused and changes nothing.
    void keyLimits()
    {
        // Builds HKCU\k0\k1 and so on to k511. The root is not counted, so this makes 512 levels,
        // and "below" would be the 513th.
        std::string deepest = "HKCU";
        for (int level = 0; level < 512; ++level)
            deepest += "\\k" + std::to_string(level);
        QVERIFY(reg::setString(deepest, "v", "bottom"));
        QVERIFY(reg::setString("HKCU\\k0", "w", "top"));  // rewrites the whole deep tree
        QCOMPARE(reg::string(deepest, "v").value_or(""), std::string("bottom"));
        QVERIFY(!reg::setString(deepest + "\\below", "v", "x"));
        QVERIFY(!reg::createKey(deepest + "\\below"));
        QVERIFY(!reg::keyExists(deepest + "\\below"));
        // The refused calls must not have added the extra level before failing.
        QCOMPARE(reg::subKeys(deepest).size(), std::size_t(0));

        const std::string longest(255, 'n');
        QVERIFY(reg::setString("HKCU\\Software\\" + longest, "v", "x"));
        QVERIFY(reg::keyExists("HKCU\\Software\\" + longest));
        // One character more makes 256. The key with 255 characters stands beside it and must
        // survive both this refusal and the removal of the deep tree below.
        QVERIFY(!reg::setString("HKCU\\Software\\" + longest + "n", "v", "x"));
        QVERIFY(!reg::keyExists("HKCU\\Software\\" + longest + "n"));

        // Removes the chain from its top, so the delete has to cope with all 512 levels; the
        // lookup of the deepest key then finds nothing.
        QVERIFY(reg::deleteTree("HKCU\\k0"));
        QVERIFY(!reg::keyExists(deepest));
        QVERIFY(reg::keyExists("HKCU\\Software\\" + longest));
    }

    // A real hive cut short (a crash or a full disk while it was written) keeps every value
    // whose line lies whole before the cut, with its exact content; the next write keeps
    // them, adds the new value and puts the cut file aside.
    void cutHiveKeepsTheValuesBeforeTheCut_data()
    {
        QTest::addColumn<QString>("where");   // "header", "line end", or a value's name
        QTest::addColumn<int>("offset");      // bytes from there: into the header, or into the value's line
        QTest::addColumn<bool>("detected");   // the damage can be seen (a cut at a line end cannot)
        // The header line in the hives above is 19 bytes with its line break. An offset of 7 keeps
        // "kestrun", and 20 in the next row keeps the header and a single byte of the following
        // line.
        QTest::newRow("inside the header") << "header" << 7 << true;
        QTest::newRow("just after the header") << "header" << 20 << true;
        // A negative offset counts back from just past the line break: -4 drops the break and
        // "her", leaving a key line that ends in "Launc". That would be a valid name, so the lost
        // line break is what marks it as damage.
        QTest::newRow("inside a key line") << "Launcher" << -4 << true;
        QTest::newRow("inside a string") << "DOID" << 12 << true;
        // "V", "Path" and "sz" with their tabs take 10 characters; 13 adds "C:" and the backslash
        // that begins an escape, so the escape is cut in half.
        QTest::newRow("inside an escape") << "Path" << 13 << true;
        QTest::newRow("a list cut before its items") << "Channels" << 20 << true;
        QTest::newRow("inside binary data") << "Blob" << 16 << true;
        // Drops nothing but the final line break. The text "last value" is complete, yet the value
        // counts as lost, because a reader cannot tell a complete text from one cut short.
        QTest::newRow("before the last line end") << "Last" << -1 << true;
        // Leaves whole lines and nothing else, so the file looks like a smaller sound hive: later
        // values are gone, but no ".damaged" file is expected.
        QTest::newRow("at a line end") << "line end" << 0 << false;
    }

    void cutHiveKeepsTheValuesBeforeTheCut()
    {
        QFETCH(QString, where);
        QFETCH(int, offset);
        QFETCH(bool, detected);

        struct Written
        {
            std::string key;
            std::string name;
            Value value;
        };
        const auto text = [](Type type, const std::string &t) { Value v = makeValue(type); v.text = t; return v; };
        Value number = makeValue(Type::DWord);
        // Above 2147483647, so a number that passes through a signed 32-bit type on the way would
        // come back wrong.
        number.number = 4000000000u;
        Value list = makeValue(Type::MultiString);
        // The tab inside an item and the empty last item are what a careless split of the line
        // would get wrong.
        list.list = {"cn", "global\tbeta", ""};
        Value blob = makeValue(Type::Binary);
        blob.bytes = {0x00, 0xff, 0x10, 0x20, 0x7f, 0x0a};
        const std::vector<Written> written{
            {"HKLM\\Software\\Kestrun\\Launcher", "DOID", text(Type::String, "doid-0123456789abcdef")},
            {"HKLM\\Software\\Kestrun\\Launcher", "Path", text(Type::String, "C:\\Games\\Lumivale\n\"quoted\"")},
            {"HKLM\\Software\\Kestrun\\Launcher", "Runs", number},
            {"HKLM\\Software\\Kestrun\\Settings", "Channels", list},
            {"HKLM\\Software\\Kestrun\\Settings", "Blob", blob},
            {"HKLM\\Software\\Kestrun\\Settings", "Expand", text(Type::ExpandString, "%APPDATA%\\kestrun")},
            {"HKLM\\Software\\Zeta", "Last", text(Type::String, "last value")},
        };
        for (const Written &w : written)
            QVERIFY(reg::setValue(w.key, w.name, w.value));

        const QString file = m_env->sysroot() + "/registry/HKLM.reg";
        QFile whole(file);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray content = whole.readAll();
        whole.close();

        // Where each value's line ends (just past its line break).
        const auto lineEnd = [&content](const QByteArray &start) {
            // Searching for the line break together with the start ties the match to the beginning
            // of a line. The second search skips that break and the final +1 steps past the line's
            // own, so content.left() of the result includes the whole line.
            const int at = content.indexOf("\n" + start);
            return at < 0 ? -1 : content.indexOf('\n', at + 1) + 1;
        };
        int cut = 0;
        if (where == "header") {
            cut = offset;
        } else if (where == "line end") {
            cut = lineEnd("V\tRuns\t");
        } else if (where == "Launcher") {
            cut = lineEnd("K\tSoftware\tKestrun\tLauncher") + offset;
        } else {
            const int start = content.indexOf("\nV\t" + where.toUtf8() + "\t") + 1;
            // Offsets from zero up count from the "V" that starts the value's line, negative ones
            // from its end. For "DOID" and 12, ten characters are the fields before the text, so
            // the cut leaves "do".
            cut = offset >= 0 ? start + offset : lineEnd("V\t" + where.toUtf8() + "\t") + offset;
        }
        // A cut at 0 or at the full size would leave an empty or an unchanged file, and the row
        // would then test something else.
        QVERIFY(cut > 0 && cut < content.size());
        const QByteArray damaged = content.left(cut);
        QVERIFY(!TestEnv::writeFile(file, damaged).isEmpty());

        for (const Written &w : written) {
            // What should survive is worked out from byte positions in the file, not from the
            // order of the list above, since the store chooses its own order. The comparison is
            // inclusive: when the cut falls exactly at the end of the Runs line, Runs is expected
            // to be there.
            const bool before = lineEnd("V\t" + QByteArray::fromStdString(w.name) + "\t") <= cut;
            const std::optional<Value> read = reg::value(w.key, w.name);
            QVERIFY2(read.has_value() == before, w.name.c_str());
            if (before)
                QVERIFY2(sameValue(*read, w.value), w.name.c_str());
        }

        // Goes to a key that may itself be lost, as in the header rows, so the write has to create
        // it again where needed. The loop after it checks that the write neither drops a surviving
        // value nor brings back a lost one.
        QVERIFY(reg::setString("HKLM\\Software\\Kestrun\\Launcher", "New", "after the cut"));
        for (const Written &w : written) {
            const bool before = lineEnd("V\t" + QByteArray::fromStdString(w.name) + "\t") <= cut;
            QCOMPARE(reg::value(w.key, w.name).has_value(), before);
        }
        QCOMPARE(reg::string("HKLM\\Software\\Kestrun\\Launcher", "New").value_or(""), std::string("after the cut"));
        QFile kept(file + ".damaged");
        // The file must be there exactly when the damage can be seen; a copy put aside for the
        // clean cut would be as wrong as none for the others.
        QCOMPARE(kept.exists(), detected);
        if (detected) {
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), damaged);
        }
    }

    void concurrentProcessesLoseNothing()
    {
        const int processes = 4;
        const int count = 25;
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < processes; ++i) {
            children.push_back(std::make_unique<QProcess>());
            children.back()->setProcessChannelMode(QProcess::ForwardedChannels);
            // Runs this same binary in child mode. The children are started in one loop and waited
            // for in another, so that their writes overlap; waiting inside this loop would run
            // them one after another.
            children.back()->start(QCoreApplication::applicationFilePath(),
                                   {"--write-values", QString::number(i), QString::number(count)});
        }
        for (auto &child : children) {
            // Each child is checked for a normal exit and code 0 first, so a failed write is
            // reported as such and not as a wrong count further down.
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            QCOMPARE(child->exitCode(), 0);
        }
        // 4 processes with 25 values make 100 names per key. A child that loaded a hive, was
        // overtaken and wrote back its old copy would leave fewer.
        QCOMPARE(reg::valueNames("HKCU\\Software\\Shared").size(), std::size_t(processes * count));
        QCOMPARE(reg::valueNames("HKLM\\Software\\Shared", View::Bits32).size(), std::size_t(processes * count));
        QVERIFY(reg::valueNames("HKLM\\Software\\Shared", View::Bits64).empty());
        // The children wrote these through HKCR; reading them from the user's Classes key confirms
        // where such writes land.
        QCOMPARE(reg::valueNames("HKCU\\Software\\Classes\\shared.proto").size(), std::size_t(processes * count));
        for (int i = 0; i < processes; ++i) {
            for (int n = 0; n < count; ++n) {
                const std::string name = QStringLiteral("p%1-%2").arg(i).arg(n).toStdString();
                QCOMPARE(reg::string("HKCU\\Software\\Shared", name).value_or(""), name + "\nline \"two\"\\");
                // 999 lies outside the written range of 0 to 24, so a value that cannot be read is
                // not mistaken for a real one.
                QCOMPARE(reg::dword("HKLM\\Software\\Shared", name, View::Bits32).value_or(999), std::uint32_t(n));
            }
        }
    }

private:
    // Alive from init() to cleanup(); the tests take the paths of the hive files from it.
    std::unique_ptr<TestEnv> m_env;
};

// Written out instead of using a QtTest main macro, because child mode has to be decided before
// the tests start. The application object comes first in both modes, and the concurrency test
// needs it for applicationFilePath().
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Four arguments are the program, the flag, the id and the count. Any other command line goes
    // to QtTest unchanged, so its usual options and test names still work.
    if (argc == 4 && qstrcmp(argv[1], "--write-values") == 0)
        return writeValues(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    RegistryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "registry-test.moc"
