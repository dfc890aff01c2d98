/*
 * Declares a read-only list model over pairs of native name and LanguageData::Type, whose two
 * parts views reach by the role names "text" and "value".
 */
#pragma once

#include "language-data.h"

#include <QAbstractListModel>

// The selectable interface languages, for the settings page's language box.
class LanguageModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Starts above Qt::UserRole, so that neither role collides with a built-in one.
    enum Role { TextRole = Qt::UserRole + 1, ValueRole };

    explicit LanguageModel(const QList<QPair<QString, LanguageData::Type>> &languages, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<QPair<QString, LanguageData::Type>> m_languages;
};
