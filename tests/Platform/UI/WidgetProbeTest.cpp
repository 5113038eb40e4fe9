#include "UI/WidgetProbe.h"
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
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
    auto* hidden = new QPushButton("Gone", panel);
    hidden->setObjectName("hidden");
    hidden->hide();
    QMenu* menu = window.menuBar()->addMenu("&File");
    menu->setObjectName("FileMenu");
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QString all = WidgetProbe::describeWidgets();
    const QStringList f = linesNamed(all, "win/panel/field");
    ASSERT_EQ(f.size(), 1) << all.toStdString();
    const QStringList parts = f.first().split('\t');
    const QPoint at = field->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(parts.mid(1, 5), (QStringList{QString::number(at.x()), QString::number(at.y()), "100", "30", "1"}));
    EXPECT_EQ(parts.at(6), "QLineEdit");
    EXPECT_EQ(parts.at(7), "typed");
    // A button without a name is found by its text, and says that it is off.
    const QStringList b = linesNamed(all, "win/panel/button");
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b.first().section('\t', 5, 5), "0");
    EXPECT_EQ(b.first().section('\t', 7, 7), "OK");
    EXPECT_TRUE(linesNamed(all, "win/panel/hidden").isEmpty());
    // The menu bar's entries are named after their menus.
    EXPECT_EQ(linesNamed(all, "win/FileMenu").size(), 1) << all.toStdString();
}

TEST(WidgetProbe, ListensOnlyWhenAskedAndAnswersOneQueryPerConnection)
{
    qunsetenv("LUMIVANE_WIDGET_PROBE");
    EXPECT_FALSE(WidgetProbe::startIfAsked());

    QTemporaryDir dir;
    const QString path = dir.filePath("probe");
    qputenv("LUMIVANE_WIDGET_PROBE", path.toLocal8Bit());
    ASSERT_TRUE(WidgetProbe::startIfAsked());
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
        return reply + s.readAll();
    };
    EXPECT_TRUE(ask("widgets").contains("probed\t"));
    const QByteArray idle = ask("idle");
    EXPECT_TRUE(idle == "1\n" || idle == "0\n") << idle.toStdString();
    EXPECT_EQ(ask("anything else"), "unknown query\n");
}
