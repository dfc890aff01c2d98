/*
 * Serves a list of languages, fixed at construction, as a flat model in which row n is entry n of
 * the list.
 */
#include "language-model.h"

LanguageModel::LanguageModel(const QList<QPair<QString, LanguageData::Type>> &languages, QObject *parent)
    : QAbstractListModel(parent)
{
    beginResetModel();
    m_languages = languages;
    endResetModel();
}

int LanguageModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : m_languages.size();
}

QVariant LanguageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_languages.size())
        return QVariant();
    const auto &language = m_languages.at(index.row());
    switch (role) {
    case TextRole:
        return language.first;
    case ValueRole:
        return static_cast<int>(language.second);
    // Qt::DisplayRole ends here too, so a view must ask for the named roles.
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> LanguageModel::roleNames() const
{
    return {{TextRole, "text"}, {ValueRole, "value"}};
}
