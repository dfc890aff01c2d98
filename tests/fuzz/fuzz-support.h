#pragma once

// What the fuzz targets share: a private world (home, XDG directories, state root and an
// application directory in one temp dir, as the tests have it), the Qt application object
// the parsers expect, and silence for Qt's messages: a parser that refuses input says so in
// a log line, and thousands of lines a second would only slow the run down.

#include "test-env.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace fuzz {

inline void silentMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// Call once from LLVMFuzzerInitialize. App is QCoreApplication, or QGuiApplication for a
// parser that makes pictures or models; appDir names the program's directory in the root.
template <typename App = QCoreApplication>
TestEnv &start(int *argc, char ***argv, const QString &appDir = QStringLiteral("1.2.5"))
{
    static TestEnv env(appDir);  // first: it points the environment at its directories
    // Lives as long as the process: nothing of Qt's is torn down under a parser at exit.
    static App *app = new App(*argc, *argv);
    (void)app;
    qInstallMessageHandler(silentMessages);
    return env;
}

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(size));
}

} // namespace fuzz
