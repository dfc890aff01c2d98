// The real setupface.so, loaded the way the installer loads it: its export surface and the
// exports' behaviour before any window, through the emulated installer.

#include "nsis-host.h"
#include "test-env.h"

#include <QProcess>
#include <QtTest>

#include <set>

// Loads the built plug-in into an emulated installer and checks it from outside, by its symbol
// table and by what its exports do to the installer's string stack. The host is a single instance
// shared by all tests: initTestCase loads the module once, and later calls go through that same
// load. Its stack and callback count therefore carry over from row to row, so each row must leave
// the stack as it found it and compare counts relatively.
class TestSetupfaceModule : public QObject
{
    Q_OBJECT

private:
    static QString testPlugin() { return TestEnv::binDir() + QStringLiteral("/test-plugin/setupface.so"); }

    // Returns the sorted dynamic symbols the module defines. An nm that can't start, takes over 30
    // seconds or exits with an error gives an empty list, which then fails the comparison with the
    // expected names.
    static QStringList exportedNames(const QString &module)
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), module});
        if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
            return {};
        QStringList names;
        for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A defined symbol prints as address, type and name, so the name is field 2. The empty
            // piece after the last newline has one field and is dropped here.
            if (fields.size() == 3)
                names.append(QString::fromLatin1(fields.at(2)));
        }
        names.sort();
        return names;
    }

private slots:
    // A failure here makes Qt Test skip the remaining tests, so none of them calls into a module
    // that didn't load.
    void initTestCase()
    {
        std::string error;
        QVERIFY2(NsisHost::instance().load(testPlugin().toStdString(), &error), error.c_str());
    }

    void exportsExactlyTheTwentyNames_data()
    {
        QTest::addColumn<QString>("module");
        QTest::newRow("product") << TestEnv::binDir() + QStringLiteral("/setupface.so");
        QTest::newRow("tests' configuration") << testPlugin();
    }

    // Compares whole sorted lists, so a missing export and an extra leaked symbol both fail, while
    // the order of kExportNames doesn't matter.
    void exportsExactlyTheTwentyNames()
    {
        QFETCH(QString, module);
        QStringList expected;
        for (const char *name : nsis::kExportNames)
            expected.append(QString::fromLatin1(name));
        expected.sort();
        const QStringList names = exportedNames(module);
        QCOMPARE(names, expected);
        // Pins this spelling independently of kExportNames: renaming the export in both the list
        // and the module would still pass the comparison above, but not this.
        QVERIFY(names.contains(QStringLiteral("GetQ7GameLancherShortcutName")));
    }

    void pageExportsBeforeAnyWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("pushed");
        // An empty list means the export pushes nothing, unlike QStringList{""} further down,
        // which expects one push of an empty string.
        const QStringList none;
        QTest::newRow("SetInstallStepDescription") << "SetInstallStepDescription" << QStringList{"step", "12"} << none;
        QTest::newRow("SetUnInstallStepDescription") << "SetUnInstallStepDescription" << QStringList{"50"} << none;
        QTest::newRow("SetInstallDirectory") << "SetInstallDirectory" << QStringList{"/opt/x"} << none;
        QTest::newRow("RemoveFile") << "RemoveFile" << QStringList{"a.txt"} << none;
        QTest::newRow("NsisExtractFilesFinished") << "NsisExtractFilesFinished" << none << none;
        QTest::newRow("NsisInstallErrorBox") << "NsisInstallErrorBox" << none << none;
        QTest::newRow("NsisUnInstallFinished") << "NsisUnInstallFinished" << none << none;
        QTest::newRow("RemoveFolders") << "RemoveFolders" << none << none;
        QTest::newRow("GetInstallDirectory") << "GetInstallDirectory" << none << QStringList{""};
        QTest::newRow("IsCreateDesktopShortcutEnabled") << "IsCreateDesktopShortcutEnabled" << none << QStringList{"0"};
        QTest::newRow("IsAutoStartupOnBootEnabled") << "IsAutoStartupOnBootEnabled" << none << QStringList{"0"};
        QTest::newRow("IsAutoStartupOnFinished") << "IsAutoStartupOnFinished" << none << QStringList{"0"};
        // One argument is consumed and one answer pushed, so the stack's net depth stays the same
        // although its content changes.
        QTest::newRow("DeleteGameResource (option off)") << "DeleteGameResource" << QStringList{"/opt/game"} << QStringList{"0"};
        QTest::newRow("OutputDebugInfo") << "OutputDebugInfo" << QStringList{"hi"} << none;
        QTest::newRow("BindInstallEventToNsisFunc") << "BindInstallEventToNsisFunc" << QStringList{"UI_PREPARED", "3"} << none;
        QTest::newRow("BindButtonClickedEventToNsisFunc") << "BindButtonClickedEventToNsisFunc" << QStringList{"b", "4"} << none;
        // A single call answers with two strings, and their order is part of the check.
        QTest::newRow("GetQ7GameLancherShortcutName") << "GetQ7GameLancherShortcutName" << none
            << QStringList{"Lumivale.exe - Shortcut.lnk", "Lumivale.exe - 快捷方式.lnk"};
    }

    void pageExportsBeforeAnyWindow()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, pushed);
        NsisHost &host = NsisHost::instance();
        // A marker under the arguments. An export that pops too many strings would take it, and
        // one that pops too few would leave its own arguments on top of it.
        host.pushString("below");
        std::vector<std::string> args;
        for (const QString &argument : arguments)
            args.push_back(argument.toStdString());
        // Read before the call because earlier rows have already raised the count on the shared
        // host.
        const int calls = host.registerCallbackCount();
        const std::vector<std::string> answer = host.call(name.toStdString(), args);
        QStringList got;
        for (const std::string &text : answer)
            got.append(QString::fromStdString(text));
        QCOMPARE(got, pushed);
        // For SetInstallStepDescription, "step" and "12" go on top of the marker and both must be
        // gone, leaving a depth of 1.
        QCOMPARE(host.depth(), 1);  // the arguments were consumed
        // Besides checking the marker, this pop empties the stack for the next row.
        QCOMPARE(*host.popString(), std::string("below"));
        // Each export must register its callback exactly once per call, even when it has nothing
        // to answer.
        QCOMPARE(host.registerCallbackCount(), calls + 1);
    }

    // Slots run in declaration order, so in a full run this comes after the exports above have
    // registered their callbacks.
    void unloadMessagesAreAnsweredWithZero() { QCOMPARE(NsisHost::instance().sendUnloadMessages(), 0); }
};

// Creates only a QCoreApplication, so the exports have to work here without a GUI application or a
// display.
QTEST_GUILESS_MAIN(TestSetupfaceModule)
#include "tst_setupface_module.moc"
