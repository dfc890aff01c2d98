#pragma once

#include <QObject>
#include <QString>

// The interface events of the launcher's pages. QML reaches it as CppUtils.uiReport; every
// slot sends exactly one telemetry interface event (or none, for a value it does not know).
class UIReportUtils : public QObject
{
    Q_OBJECT

public:
    explicit UIReportUtils(QObject *parent = nullptr);

public slots:
    void reportOpenUI();
    void reportCloseUI();
    void reportMainBtnClick(int status);
    void reportMenuClick(int id);
    void reportTabClick(int id);
    void reportTabListClick(int id);
    void reportTabListMoreBtnClick(const QString &url);
    void reportAgeBtnClick(const QString &url);
    void reportBannerClick(int id);
    void reportBannerAppear(int id);
    void reportSocialhover(const QString &text);
    void reportSocialClick(const QString &text);
    void reportSocialTipsClick(const QString &url);
};
