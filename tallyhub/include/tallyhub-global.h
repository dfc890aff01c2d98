#pragma once

#include <QtCore/qglobal.h>

// The shared library exports its class; hosts that compile the sources in (the installer
// plug-in) define TALLYHUB_STATIC and keep the symbols to themselves.
#if defined(TALLYHUB_STATIC)
#  define TALLYHUB_EXPORT
#elif defined(TALLYHUB_LIBRARY)
#  define TALLYHUB_EXPORT Q_DECL_EXPORT
#else
#  define TALLYHUB_EXPORT Q_DECL_IMPORT
#endif
