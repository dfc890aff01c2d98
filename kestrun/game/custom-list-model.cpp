/*
 * Keeps a flat list of items in step with the views that watch it. Each change to the list sits
 * between a begin and an end call, and the count property follows after the end call, so its
 * listeners meet a finished list. Replacing the content goes through clear(), which releases the
 * old items first.
 */
#include "game/custom-list-model.h"

#include <QQmlEngine>

namespace {

// The items have no Qt parent; without this, QML would take an item returned by element()
// into its own care and its garbage collector could delete what the model still owns.
void keepCppOwnership(QObject *item)
{
    if (item)
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
}

} // namespace

CustomListModel::CustomListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

CustomListModel::~CustomListModel()
{
    clear();
}

void CustomListModel::setItemCount(int count)
{
    if (m_itemCount == count)
        return;
    m_itemCount = count;
    emit itemCountChanged();
}

int CustomListModel::rowCount(const QModelIndex &) const
{
    return m_items.size();
}

QVariant CustomListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (role != ItemDataRole || row < 0 || row >= m_items.size())
        return QVariant();
    return QVariant::fromValue<QObject *>(m_items.at(row));
}

QHash<int, QByteArray> CustomListModel::roleNames() const
{
    return {{ItemDataRole, QByteArrayLiteral("itemData")}};
}

QObject *CustomListModel::element(int row) const
{
    if (row < 0 || row >= m_items.size())
        return nullptr;
    return m_items.at(row);
}

void CustomListModel::append(QObject *item)
{
    const int row = m_items.size();
    keepCppOwnership(item);
    // The new row is the size before the append: on a list of 3 the views are told of row 3 to 3.
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(item);
    endInsertRows();
    setItemCount(m_itemCount + 1);
}

void CustomListModel::clear()
{
    beginResetModel();
    // A view may still hold an item during the reset, so deletion is put off until control is back
    // in the event loop.
    for (QObject *item : qAsConst(m_items)) {
        if (item)
            item->deleteLater();
    }
    m_items.clear();
    endResetModel();
    setItemCount(0);
}

void CustomListModel::resetItems(const QList<QObject *> &items)
{
    clear();
    for (QObject *item : items)
        keepCppOwnership(item);
    beginResetModel();
    m_items = items;
    endResetModel();
    setItemCount(m_items.size());
}
