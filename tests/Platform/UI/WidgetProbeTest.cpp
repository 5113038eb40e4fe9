/*
 * Checks the text that describes the widgets on screen, first by direct call and then through a
 * local socket. Each widget is a line of tab-separated fields: path (0), global x and y (1, 2),
 * width and height (3, 4), enabled (5), class (6), text (7) and checked state (8). The first test
 * builds a window with fixed geometry and compares single fields. The second sets an environment
 * variable to a socket path, starts the listener and sends it queries.
 */
#include "UI/WidgetProbe.h"
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Compares the whole first field, so "win/panel/list" does not also bring the lines of
// "win/panel/list/item". Several widgets may share a path, hence a list; it is empty when none has
// it.
QStringList linesNamed(const QString& all, const QString& name)
{
    QStringList out;
    for (const QString& line : all.split('\n'))
        if (line.section('\t', 0, 0) == name) out << line;
    return out;
}
}

TEST(WidgetProbe, DescribesVisibleNamedWidgetsWithTheirPathPlaceAndText)
{
    QMainWindow window;
    window.setObjectName("win");
    auto* panel = new QWidget;
    panel->setObjectName("panel");
    window.setCentralWidget(panel);
    auto* field = new QLineEdit("typed", panel);
    field->setObjectName("field");
    field->setGeometry(10, 20, 100, 30);
    auto* unnamed = new QPushButton("OK", panel);
    unnamed->setGeometry(10, 60, 50, 20);
    unnamed->setEnabled(false);
    auto* toggle = new QPushButton("Lit", panel);
    toggle->setObjectName("toggle");
    toggle->setGeometry(70, 60, 50, 20);
    toggle->setCheckable(true);
    toggle->setChecked(true);
    auto* list = new QListWidget(panel);
    list->setObjectName("list");
    list->setGeometry(130, 20, 120, 60);
    // Forty rows cannot fit in a height of 60, so some must be out of view.
    for (int i = 0; i < 40; ++i) list->addItem(QStringLiteral("row %1").arg(i));
    list->setCurrentRow(1);
    auto* hidden = new QPushButton("Gone", panel);
    hidden->setObjectName("hidden");
    // Hidden explicitly, since showing the window would otherwise show this child too.
    hidden->hide();
    QMenu* menu = window.menuBar()->addMenu("&File");
    menu->setObjectName("FileMenu");
    window.resize(300, 200);
    window.show();
    // Global positions are compared below, so the window must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QString all = WidgetProbe::describeWidgets();
    const QStringList f = linesNamed(all, "win/panel/field");
    ASSERT_EQ(f.size(), 1) << all.toStdString();
    const QStringList parts = f.first().split('\t');
    const QPoint at = field->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(parts.mid(1, 5), (QStringList{QString::number(at.x()), QString::number(at.y()), "100", "30", "1"}));
    EXPECT_EQ(parts.at(6), "QLineEdit");
    EXPECT_EQ(parts.at(7), "typed");
    // The default tells an empty ninth field from a line that ends before it.
    EXPECT_EQ(parts.value(8, "missing"), "") << "a field is neither checked nor not";
    // A button without a name is found by its text, and says that it is off.
    const QStringList b = linesNamed(all, "win/panel/button");
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b.first().section('\t', 5, 5), "0");
    EXPECT_EQ(b.first().section('\t', 7, 7), "OK");
    EXPECT_EQ(b.first().section('\t', 8, 8), "") << "a plain button is neither checked nor not";
    // A checkable button says whether it is on, before and after a click turns it off.
    const QStringList t = linesNamed(all, "win/panel/toggle");
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t.first().section('\t', 8, 8), "1");
    QTest::mouseClick(toggle, Qt::LeftButton);
    // `all` is a snapshot from before the click, so the new state needs a fresh description.
    EXPECT_EQ(linesNamed(WidgetProbe::describeWidgets(), "win/panel/toggle").value(0).section('\t', 8, 8), "0");
    EXPECT_TRUE(linesNamed(all, "win/panel/hidden").isEmpty());
    // A list's rows in view, in order, the selected one checked; the rows scrolled out are left out.
    const QStringList rows = linesNamed(all, "win/panel/list/item");
    ASSERT_GE(rows.size(), 2);
    EXPECT_LT(rows.size(), 40);
    EXPECT_EQ(rows[0].section('\t', 7, 7), "row 0");
    EXPECT_EQ(rows[1].section('\t', 7, 7), "row 1");
    EXPECT_EQ(rows[0].section('\t', 8, 8), "0");
    EXPECT_EQ(rows[1].section('\t', 8, 8), "1");
    // Item rectangles are relative to the viewport, not to the list with its frame.
    const QPoint second = list->viewport()->mapToGlobal(list->visualItemRect(list->item(1)).topLeft());
    EXPECT_EQ(rows[1].section('\t', 1, 2), QString("%1\t%2").arg(second.x()).arg(second.y()));
    // The menu bar's entries are named after their menus.
    EXPECT_EQ(linesNamed(all, "win/FileMenu").size(), 1) << all.toStdString();
}

TEST(WidgetProbe, ListensOnlyWhenAskedAndAnswersOneQueryPerConnection)
{
    // A value inherited from the caller's environment would start the probe here.
    qunsetenv("LUMIVANE_WIDGET_PROBE");
    EXPECT_FALSE(WidgetProbe::startIfAsked());

    QTemporaryDir dir;
    const QString path = dir.filePath("probe");
    qputenv("LUMIVANE_WIDGET_PROBE", path.toLocal8Bit());
    ASSERT_TRUE(WidgetProbe::startIfAsked());
    // The listener keeps its socket without the variable, as the queries below show.
    qunsetenv("LUMIVANE_WIDGET_PROBE");
    QWidget w;
    w.setObjectName("probed");
    w.show();

    auto ask = [&](const QByteArray& query) {
        QLocalSocket s;
        s.connectToServer(path);
        EXPECT_TRUE(s.waitForConnected(5000));
        s.write(query + "\n");
        QByteArray reply;
        // The answer comes from this thread's event loop: spin it until the probe hangs up.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            reply += s.readAll();
            return s.state() == QLocalSocket::UnconnectedState;
        }, 5000));
        // Takes whatever arrived after the last read inside the wait.
        return reply + s.readAll();
    };
    EXPECT_TRUE(ask("widgets").contains("probed\t"));
    const QByteArray idle = ask("idle");
    // Only the form of the answer is fixed: one digit and a line end.
    EXPECT_TRUE(idle == "1\n" || idle == "0\n") << idle.toStdString();
    EXPECT_EQ(ask("anything else"), "unknown query\n");
}
