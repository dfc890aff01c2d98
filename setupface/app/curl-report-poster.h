#pragma once
// The telemetry transport inside the installer: one form POST per event over HTTPS with
// libcurl, the server checked against the certificate bundle in the plug-in directory.

#include <QString>

#include <cstddef>

namespace setupface {

// Path of the certificate bundle: the plug-in directory and "curl-ca-bundle.crt".
QString certificateBundlePath();

} // namespace setupface

// Installed as tallyhub::_curlfunc; runs on the telemetry worker thread.
void CurlReportPoster(const QString &url, const QString &body, const QString &taskId);
std::size_t curlWriteCallback(char *data, std::size_t size, std::size_t count, void *buffer);
