/*
 * Loads a translation file into a QTranslator, trying the chosen path and then the fallback path.
 * The caller owns the translator and must keep it alive while it is installed.
 */
#include "app/ui-catalogue.h"

#include <QDebug>
#include <QTranslator>

namespace setupface {

namespace {

std::unique_ptr<QTranslator> tryLoad(const QString &catalogue)
{
    auto translator = std::make_unique<QTranslator>();
    // A file that loads but holds no messages counts as a failure, so that the fallback gets its
    // turn.
    if (!translator->load(catalogue) || translator->isEmpty())
        return nullptr;
    return translator;
}

} // namespace

QString fallbackCatalogue() { return QStringLiteral(":/tr/qm/en.qm"); }

std::unique_ptr<QTranslator> loadCatalogue(const QString &catalogue, QString *loaded)
{
    QString path = catalogue;
    std::unique_ptr<QTranslator> translator = tryLoad(path);
    // When the fallback itself was asked for, a second identical attempt is skipped.
    if (!translator && path != fallbackCatalogue()) {
        qWarning() << "cannot load the catalogue" << catalogue << "; the windows speak English";
        path = fallbackCatalogue();
        translator = tryLoad(path);
    }
    if (!translator) {
        qCritical() << "cannot load the catalogue" << path << "; the windows show untranslated texts";
        path.clear();
    }
    if (loaded)
        *loaded = path;
    return translator;
}

} // namespace setupface
