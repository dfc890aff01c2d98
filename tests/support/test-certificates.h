#pragma once

#include <QString>

// A certificate authority (DIR/CA_NAME.crt and .key) and a server certificate for
// 127.0.0.1 and localhost signed by it (DIR/server.crt, DIR/server.key), made by the
// openssl command at test time. False when a step failed.
bool makeCertificates(const QString &dir, const QString &caName);
