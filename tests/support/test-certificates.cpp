/*
 * Builds a throwaway certificate authority and a server certificate signed by it, by running the
 * openssl command three times in the target directory, the last run reading what the first two
 * left there.
 */
#include "test-certificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace {

// False as well when the program cannot start, crashes or runs past 60 seconds.
bool run(const QString &program, const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool makeCertificates(const QString &dir, const QString &caName)
{
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // Signing takes these names from the file through -extfile; the request made below carries
    // only a subject.
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    ext.close();
    const QString openssl = QStringLiteral("openssl");
    // -nodes leaves the keys unencrypted, so openssl does not stop to ask for a passphrase.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return run(openssl, QStringList{"req", "-x509"} + ec + QStringList{"-keyout", caName + ".key", "-out", caName + ".crt",
                                                                       "-days", "2", "-subj", "/CN=" + caName},
               dir)
           && run(openssl, QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}, dir)
           && run(openssl, {"x509", "-req", "-in", "server.csr", "-CA", caName + ".crt", "-CAkey", caName + ".key",
                            "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
                  dir);
}
