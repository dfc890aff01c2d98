#pragma once

#include <QAbstractListModel>
#include <QList>

// The list model that view-models hand to QML: a flat list of QObject items, each exposed
// to a delegate as one object under the role "itemData" (role 257). The model owns its
// items: they are created without a Qt parent and handed over, and released with
// deleteLater when the list is cleared or replaced and when the model goes.
class CustomListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int itemCount READ itemCount WRITE setItemCount NOTIFY itemCountChanged)

public:
    static constexpr int ItemDataRole = Qt::UserRole + 1;

    explicit CustomListModel(QObject *parent = nullptr);
    ~CustomListModel() override;

    int itemCount() const { return m_itemCount; }
    void setItemCount(int count);

    // The parent index is not looked at: the list is flat.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The item at row, or null outside the list.
    Q_INVOKABLE QObject *element(int row) const;

    void append(QObject *item);
    void clear();
    // Replaces every item. Views see two resets, the first to an empty list. Never pass
    // items that are in the list now: clear() has scheduled their deletion.
    void resetItems(const QList<QObject *> &items);

signals:
    void itemCountChanged();

private:
    QList<QObject *> m_items;
    int m_itemCount = 0;
};
