/*
 * Exercises a list model of QObject pointers: lookup by row and role, the signals sent on append
 * and reset, and who deletes the items. Each test builds its own model and fills it through
 * resetItems with parentless, numbered objects, so a row can be recognised by its object name.
 * Items the model lets go are destroyed only when deferred deletions are delivered, so the
 * lifetime tests trigger that delivery themselves before checking guarded pointers. The last test
 * repeats the lifetime check with a QML engine holding references.
 */
#include "game/custom-list-model.h"

#include <test-env.h>

#include <QJSEngine>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The objects get no parent, so nothing but their later holder frees them. Names follow the index:
// a count of 3 gives item0, item1 and item2, and 0 gives an empty list.
QList<QObject *> makeItems(int count)
{
    QList<QObject *> items;
    for (int i = 0; i < count; ++i) {
        auto *item = new QObject;
        item->setObjectName(QStringLiteral("item%1").arg(i));
        items.append(item);
    }
    return items;
}

// A null receiver means pending deletions of all objects in this thread. Naming the event type
// delivers them at once, without returning to an event loop.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestCustomListModel : public QObject
{
    Q_OBJECT

private slots:
    void elementAndData_data();
    void elementAndData();
    void appendAnnouncesOneRow();
    void resetItemsSignals_data();
    void resetItemsSignals();
    void removedItemsLiveUntilDeferredDelete();
    void destroyingModelReleasesItems();
    void itemsSurviveQmlGarbageCollection();

private:
    TestEnv env;
};

void TestCustomListModel::elementAndData_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("expectedElement"); // object name, "" for null
    QTest::addColumn<QString>("expectedData");    // object name, "" for an invalid value

    const int itemRole = CustomListModel::ItemDataRole;
    QTest::newRow("before the first row") << -1 << itemRole << QString() << QString();
    QTest::newRow("first row") << 0 << itemRole << "item0" << "item0";
    QTest::newRow("last row") << 2 << itemRole << "item2" << "item2";
    // With three items the last valid row is 2, so 3 and -1 probe both edges.
    QTest::newRow("one past the end") << 3 << itemRole << QString() << QString();
    QTest::newRow("display role, valid row") << 1 << int(Qt::DisplayRole) << "item1" << QString();
    // Qt::UserRole is 256, one below the model's own role, so an off-by-one in the role check
    // would show here.
    QTest::newRow("user role, valid row") << 1 << int(Qt::UserRole) << "item1" << QString();
}

void TestCustomListModel::elementAndData()
{
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(QString, expectedElement);
    QFETCH(QString, expectedData);

    CustomListModel model;
    model.resetItems(makeItems(3));

    QObject *element = model.element(row);
    QCOMPARE(element ? element->objectName() : QString(), expectedElement);
    const QVariant value = model.data(model.index(row, 0), role);
    QCOMPARE(value.isValid() ? value.value<QObject *>()->objectName() : QString(), expectedData);

    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "itemData"}}));
    // The list is flat: the parent is not looked at.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.rowCount(model.index(0, 0)), 3);
}

void TestCustomListModel::appendAnnouncesOneRow()
{
    CustomListModel model;
    model.resetItems(makeItems(2));
    // The spies start after the two items are in place, so only the append is counted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy count(&model, &CustomListModel::itemCountChanged);

    auto *item = new QObject;
    model.append(item);

    QCOMPARE(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row; both are 2 because rows 0
    // and 1 were taken.
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(count.count(), 1);
    QCOMPARE(model.itemCount(), 3);
    QCOMPARE(model.element(2), item);
}

void TestCustomListModel::resetItemsSignals_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("countSignals");

    QTest::newRow("empty to empty") << 0 << 0 << 0;
    // Clearing an already empty model changes no count, so only the step from 0 to 2 signals.
    QTest::newRow("empty to two") << 0 << 2 << 1;
    QTest::newRow("two to empty") << 2 << 0 << 1;
    QTest::newRow("two to three") << 2 << 3 << 2; // to 0 by clear, then to 3
}

void TestCustomListModel::resetItemsSignals()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, countSignals);

    CustomListModel model;
    model.resetItems(makeItems(before));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy count(&model, &CustomListModel::itemCountChanged);
    // Records the row count seen by a listener during each reset, which the final state alone
    // could not show.
    QList<int> rowsAtReset;
    const QMetaObject::Connection watch =
        connect(&model, &QAbstractItemModel::modelReset, this, [&]() { rowsAtReset << model.rowCount(); });

    model.resetItems(makeItems(after));
    // The lambda refers to locals that are destroyed before the model, so it must not outlive this
    // point.
    disconnect(watch);

    QCOMPARE(resets.count(), 2);
    // Two resets come even for empty to empty; going from two to three items, listeners see 0 rows
    // and then 3.
    QCOMPARE(rowsAtReset, (QList<int>{0, after}));
    QCOMPARE(count.count(), countSignals);
    QCOMPARE(model.itemCount(), after);
    runDeferredDeletes();
}

void TestCustomListModel::removedItemsLiveUntilDeferredDelete()
{
    CustomListModel model;
    const QList<QObject *> items = makeItems(2);
    model.resetItems(items);
    QPointer<QObject> first(items.at(0));
    QPointer<QObject> second(items.at(1));

    model.clear();
    QCOMPARE(model.itemCount(), 0);
    // Pointers obtained before the clear stay usable until control returns to the event loop.
    QVERIFY(first);
    QVERIFY(second);

    runDeferredDeletes();
    QVERIFY(!first);
    QVERIFY(!second);
}

void TestCustomListModel::destroyingModelReleasesItems()
{
    QList<QObject *> items = makeItems(2);
    QPointer<QObject> item(items.at(0));
    {
        CustomListModel model;
        model.resetItems(items);
    }
    // The deletion has to be delivered after the model itself is gone.
    runDeferredDeletes();
    QVERIFY(!item);
}

void TestCustomListModel::itemsSurviveQmlGarbageCollection()
{
    // An item handed to QML through element() stays the model's: the collector must not
    // delete it.
    QQmlEngine engine;
    CustomListModel model;
    model.resetItems(makeItems(1));
    QPointer<QObject> item(model.element(0));
    engine.rootContext()->setContextProperty(QStringLiteral("listModel"), &model);

    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\n"
                      "QtObject { property string name: listModel.element(0).objectName;"
                      "           Component.onCompleted: { for (var i = 0; i < 3; ++i) listModel.element(0) } }",
                      QUrl());
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("name").toString(), QStringLiteral("item0"));
    // Drops the QML object first, so that its references do not keep the item from being
    // collected.
    object.reset();
    engine.collectGarbage();
    // The collector disposes of objects it owns through deleteLater, so a wrongly collected item
    // would vanish only here.
    runDeferredDeletes();
    QVERIFY(item);
    QCOMPARE(model.element(0), item.data());
}

QTEST_MAIN(TestCustomListModel)
#include "test-custom-list-model.moc"
