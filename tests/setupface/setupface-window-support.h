#pragma once
// Shared by the window tests: a recorder of telemetry bodies and a robot that answers the
// modal prompts of the plug-in from the GUI thread's nested event loops.

#include "app/ui-catalogue.h"
#include "tallyhub.h"

#include <QApplication>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QTranslator>

#include <memory>

// Every telemetry request body since the last clear (form-encoded, decoded for reading).
class TelemetryRecorder
{
public:
    static void install()
    {
        tallyhub::HttpInfo http = tallyhub::ins().curInfo();
        http.host = QStringLiteral("https://telemetry.invalid");
        tallyhub::ins().resetInfo(http);
        tallyhub::_curlfunc = [](const QString &, const QString &body, const QString &) {
            QMutexLocker lock(&mutex());
            bodies().append(QUrl::fromPercentEncoding(QString(body).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8()));
        };
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        bodies().clear();
    }
    // How many bodies contain every one of the pieces.
    static int count(const QStringList &pieces)
    {
        QMutexLocker lock(&mutex());
        int n = 0;
        for (const QString &body : bodies()) {
            bool all = true;
            for (const QString &piece : pieces)
                all = all && body.contains(piece);
            n += all ? 1 : 0;
        }
        return n;
    }
    static QStringList all()
    {
        QMutexLocker lock(&mutex());
        return bodies();
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &bodies()
    {
        static QStringList b;
        return b;
    }
};

// Answers prompts in order: each answer is the object name of the button to click in the
// next modal prompt (okBtn, cancelBtn, promptCloseBtn; "deleteBtn+okBtn" ticks the box first).
class PromptRobot : public QObject
{
public:
    explicit PromptRobot(QStringList answers)
        : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }
    QStringList texts() const { return m_texts; }
    bool done() const { return m_answers.isEmpty(); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || m_answers.isEmpty() || !modal->isVisible())
            return;
        m_last = modal;
        if (auto *text = modal->findChild<QTextBrowser *>(QStringLiteral("text")))
            m_texts.append(text->toPlainText());
        const QStringList buttons = m_answers.takeFirst().split(QLatin1Char('+'));
        QTimer::singleShot(50, modal, [modal, buttons] {
            for (const QString &name : buttons) {
                if (auto *button = modal->findChild<QPushButton *>(name))
                    QTest::mouseClick(button, Qt::LeftButton);
                QTest::qWait(250);  // the buttons ignore a second click within 200 ms
            }
        });
    }
    QStringList m_answers;
    QStringList m_texts;
    QTimer m_timer;
    QPointer<QWidget> m_last;  // a later prompt may reuse a closed one's address
};

// One of the plug-in's catalogues installed, as set-up installs it, for the object's life
// (the English one by default).
class ScopedCatalogue
{
public:
    explicit ScopedCatalogue(const QString &catalogue = setupface::fallbackCatalogue())
        : m_translator(setupface::loadCatalogue(catalogue, &m_loaded))
    {
        if (m_translator)
            QCoreApplication::installTranslator(m_translator.get());
    }
    ~ScopedCatalogue()
    {
        if (m_translator)
            QCoreApplication::removeTranslator(m_translator.get());
    }
    ScopedCatalogue(const ScopedCatalogue &) = delete;
    ScopedCatalogue &operator=(const ScopedCatalogue &) = delete;
    QString loaded() const { return m_loaded; }

private:
    QString m_loaded;
    std::unique_ptr<QTranslator> m_translator;
};
