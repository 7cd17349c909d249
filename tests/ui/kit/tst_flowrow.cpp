// The wrapping row: the placement arithmetic as a table, and the QML item applying it to its children.

#include "ui/kit/FlowRow.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// A static QML plugin has to be referenced from the program, or the linker may drop it and the
// import of Talvo.Kit in the test's QML fails at run time.
Q_IMPORT_QML_PLUGIN(Talvo_KitPlugin)

using namespace talvo;

using Sizes = QList<QSizeF>;
using Points = QList<QPointF>;

// QTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test of the same name, which then runs once for each row.
class TestFlowRow : public QObject {
    Q_OBJECT

private slots:
    void placement_data() {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("width"); // negative: none given
        QTest::addColumn<Points>("positions");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("no children") << Sizes{} << 6.0 << 100.0 << Points{} << QSizeF(100, 0);
        // With no width given the row lays out in 280, and that default is also the reported
        // width. With a width given, the size repeats it, even where the children take less or
        // more.
        QTest::newRow("no width: 280") << Sizes{{40, 20}} << 6.0 << -1.0 << Points{{0, 0}} << QSizeF(280, 20);
        // 40 + 6 + 40 = 86 fits in 100, a third child would end at 132 and wraps. The second line
        // starts below the taller child, at 24 + 6 = 30, and ends at 30 + 10 = 40.
        QTest::newRow("spacing 6 in 100: two lines")
            << Sizes{{40, 20}, {40, 24}, {40, 10}} << 6.0 << 100.0 << Points{{0, 0}, {46, 0}, {0, 30}}
            << QSizeF(100, 40);
        QTest::newRow("exact fit stays") << Sizes{{50, 10}, {50, 10}} << 0.0 << 100.0 << Points{{0, 0}, {50, 0}}
                                         << QSizeF(100, 10);
        QTest::newRow("one point over wraps") << Sizes{{50, 10}, {51, 10}} << 0.0 << 100.0
                                              << Points{{0, 0}, {0, 10}} << QSizeF(100, 20);
        // The first child of a line is placed whatever its width, otherwise it would wrap for ever
        // or leave an empty line above it. The next one goes to 10 + 4 = 14, and the width stays
        // 100.
        QTest::newRow("over-wide first child stays and overflows")
            << Sizes{{150, 10}, {20, 12}} << 4.0 << 100.0 << Points{{0, 0}, {0, 14}} << QSizeF(100, 26);
        QTest::newRow("over-wide child after another starts a line")
            << Sizes{{20, 10}, {150, 10}, {20, 10}} << 4.0 << 100.0 << Points{{0, 0}, {0, 14}, {0, 28}}
            << QSizeF(100, 38);
        QTest::newRow("tops aligned, line as tall as its tallest")
            << Sizes{{30, 8}, {30, 30}, {30, 8}, {30, 5}} << 2.0 << 100.0
            << Points{{0, 0}, {32, 0}, {64, 0}, {0, 32}} << QSizeF(100, 37);
    }
    void placement() {
        QFETCH(Sizes, sizes);
        QFETCH(double, spacing);
        QFETCH(double, width);
        QFETCH(Points, positions);
        QFETCH(QSizeF, size);
        // The negative marker becomes an empty optional here, so flowLayout sees a missing width
        // and not a negative one.
        const FlowPlacement placed = flowLayout(sizes, spacing, width < 0 ? std::nullopt : std::optional(width));
        QCOMPARE(placed.positions, positions);
        QCOMPARE(placed.size, size);
    }

    // The item places its visible children and follows a change of their sizes and of its width.
    void itemPlacesItsChildren() {
        QQmlEngine engine;
        // Modules built into the program's resources are looked up under this path.
        engine.addImportPath(u"qrc:/qt/qml"_qs);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Talvo.Kit
            Window {
                width: 300; height: 200
                property alias row: row
                FlowRow {
                    id: row
                    width: 100
                    spacing: 6
                    Repeater {
                        model: 3
                        Rectangle { implicitWidth: 40; implicitHeight: 20 + index }
                    }
                    Rectangle { objectName: "hidden"; visible: false; implicitWidth: 40; implicitHeight: 20 }
                    Rectangle { objectName: "last"; implicitWidth: 10; implicitHeight: 10 }
                }
            })",
                          QUrl());
        // The caller owns the created object. Declared after the engine, the window is destroyed
        // before it.
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto* row = window->property("row").value<QQuickItem*>();
        QVERIFY(row);
        static_cast<QQuickWindow*>(window.get())->show();
        // Repeater is itself a child item of the row, but has no implicit width, so the width test
        // drops it. The visibility test drops the hidden rectangle, which leaves three delegates
        // and "last".
        const auto children = [row] {
            QList<QQuickItem*> out;
            for (QQuickItem* c : row->childItems())
                if (c->isVisible() && c->implicitWidth() > 0)
                    out << c;
            return out;
        };
        // The first line is 21 tall, the second starts at 21 + 6 = 27 and is 22 tall. The hidden
        // rectangle takes no place, so "last" follows the third delegate at x = 46.
        QTRY_COMPARE(row->implicitHeight(), 21.0 + 6 + 22);
        QList<QQuickItem*> items = children();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[1]->position(), QPointF(46, 0));
        QCOMPARE(items[2]->position(), QPointF(0, 27));
        QCOMPARE(items[3]->position(), QPointF(46, 27));
        QCOMPARE(items[2]->size(), QSizeF(40, 22));

        // Now all four fit on one line: 3 × (40 + 6) = 138 is where "last" starts, and it ends at
        // 148.
        row->setWidth(200);
        QTRY_COMPARE(row->implicitHeight(), 22.0);
        QCOMPARE(items[3]->position(), QPointF(138, 0));
        // 160 + 6 + 40 = 206 no longer fits in 200, so the second child moves below the first, at
        // 20 + 6 = 26.
        items[0]->setImplicitWidth(160);
        QTRY_COMPARE(items[1]->position(), QPointF(0, 26));
    }
};

int main(int argc, char** argv) {
    // Both variables must be set before the application object exists, because its constructor
    // loads the platform plugin. The software backend draws Qt Quick without a GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    TestFlowRow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_flowrow.moc"
