#pragma once
// The windows' translation catalogue (context "ui"). Every catalogue is compiled into the
// plug-in, so a missing or unreadable one is a damaged build: the windows then speak
// English rather than show the texts' source ids.

#include <QString>

#include <memory>

class QTranslator;

namespace setupface {

// The catalogue used when the chosen one cannot be loaded.
QString fallbackCatalogue();

// A translator holding the catalogue at the path (":/tr/qm/de-de.qm"). A catalogue that is
// missing, unreadable or empty is logged and replaced by the English one; null only when
// that cannot be loaded either. `loaded` gets the path that was loaded ("" for none).
std::unique_ptr<QTranslator> loadCatalogue(const QString &catalogue, QString *loaded = nullptr);

} // namespace setupface
