/*
 * Reports the state of the running interface over a local socket. startIfAsked creates the probe
 * under qApp, listen opens the socket, and answer takes one line from each connection, builds the
 * reply and closes the connection. For the widget report describeWidgets starts at the top-level
 * windows and addWidget descends through their children, extending the path on the way; addActions
 * and addItems report what is not a widget itself, and addLine writes the rows.
 */
#include "UI/WidgetProbe.h"
#include "Foundation/RunningWorkers.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

// Tabs and line breaks separate the columns and rows of the report, so one inside a caption would
// shift what follows it.
QString oneLine(QString s)
{
    s.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    return s;
}

QString textOf(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().isEmpty() ? w->accessibleName() : b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* s = qobject_cast<const QAbstractSlider*>(w)) return QString::number(s->value());
    if (w->isWindow()) return w->windowTitle();
    return w->accessibleName();
}

// `checked`: "1" or "0" for a checkable button or action, empty for anything else.
void addLine(QTextStream& out, const QString& name, const QRect& r, bool enabled, const char* cls, const QString& text,
             const QString& checked)
{
    out << oneLine(name) << '\t' << r.x() << '\t' << r.y() << '\t' << r.width() << '\t' << r.height() << '\t'
        << (enabled ? 1 : 0) << '\t' << cls << '\t' << oneLine(text) << '\t' << checked << '\n';
}

QString checkedOf(bool checkable, bool checked)
{
    return checkable ? QString::number(checked ? 1 : 0) : QString();
}

// Actions of a menu or menu bar that carry a name: a bar's entries are named after their menus.
template <typename Menu>
void addActions(QTextStream& out, const Menu* m, const QString& path)
{
    for (QAction* a : m->actions()) {
        // An action that opens a menu is named after that menu, not by its own object name.
        QString name = a->menu() ? a->menu()->objectName() : a->objectName();
        if (name.isEmpty() || !a->isVisible()) continue;
        const QRect r = m->actionGeometry(a);
        if (r.isEmpty()) continue;
        addLine(out, path + name, QRect(m->mapToGlobal(r.topLeft()), r.size()), a->isEnabled(), "QAction", a->text(),
                checkedOf(a->isCheckable(), a->isChecked()));
    }
}

// The rows of a list or the top rows of a tree or table, as "item" under the view: the part of
// each in view, its text, and whether it is selected (in the checked column).
void addItems(QTextStream& out, const QAbstractItemView* view, const QString& path)
{
    const QAbstractItemModel* model = view->model();
    if (!model) return;
    const QWidget* port = view->viewport();
    // Rows are clipped to this rectangle, so one scrolled out of view becomes empty and is
    // skipped.
    const QRect shown = port->visibleRegion().boundingRect();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        const QRect r = view->visualRect(index).intersected(shown);
        if (r.isEmpty()) continue;
        addLine(out, path + QStringLiteral("item"), QRect(port->mapToGlobal(r.topLeft()), r.size()),
                view->isEnabled() && (model->flags(index) & Qt::ItemIsEnabled), "item",
                index.data(Qt::DisplayRole).toString(),
                checkedOf(true, view->selectionModel() && view->selectionModel()->isSelected(index)));
    }
}

// `path` holds the names of the named widgets above w, each followed by '/'.
void addWidget(QTextStream& out, const QWidget* w, QString path)
{
    if (!w->isVisible()) return;
    // Buttons of standard dialogs carry no name: they are found by their text.
    const QString name = !w->objectName().isEmpty() ? w->objectName()
                         : qobject_cast<const QAbstractButton*>(w) ? QStringLiteral("button") : QString();
    if (!name.isEmpty()) {
        path += name;
        const QRect visible = w->visibleRegion().boundingRect();
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        // A named widget that is fully covered or scrolled away gets no line itself, but its name
        // still joins the path of its children.
        if (!visible.isEmpty())
            addLine(out, path, QRect(w->mapToGlobal(visible.topLeft()), visible.size()), w->isEnabled(),
                    w->metaObject()->className(), textOf(w),
                    button ? checkedOf(button->isCheckable(), button->isChecked()) : QString());
        path += '/';
    }
    if (auto* bar = qobject_cast<const QMenuBar*>(w)) addActions(out, bar, path);
    if (auto* menu = qobject_cast<const QMenu*>(w)) addActions(out, menu, path);
    if (auto* view = qobject_cast<const QAbstractItemView*>(w); view && !name.isEmpty()) addItems(out, view, path);
    // Child windows such as dialogs are left out because topLevelWidgets already lists them;
    // descending into them here would report them twice.
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) addWidget(out, cw, path);
}

}

bool WidgetProbe::startIfAsked()
{
    const QString path = qEnvironmentVariable("LUMIVANE_WIDGET_PROBE");
    if (path.isEmpty() || !qApp) return false;
    // qApp owns the probe, so it lives as long as the application unless listening fails and it is
    // deleted below.
    auto* probe = new WidgetProbe(qApp);
    if (probe->listen(path)) return true;
    delete probe;
    return false;
}

QString WidgetProbe::describeWidgets()
{
    QString s;
    QTextStream out(&s);
    for (QWidget* w : QApplication::topLevelWidgets()) addWidget(out, w, QString());
    return s;
}

WidgetProbe::WidgetProbe(QObject* parent) : QObject(parent) {}

bool WidgetProbe::listen(const QString& path)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind by a crashed run would make listen fail, so it is removed first.
    // The access option above also has to be set before listening starts.
    QLocalServer::removeServer(path);
    connect(m_server, &QLocalServer::newConnection, this, &WidgetProbe::answer);
    return m_server->listen(path);
}

void WidgetProbe::answer()
{
    // One signal can stand for several waiting connections, so the loop runs until none is left.
    while (QLocalSocket* raw = m_server->nextPendingConnection()) {
        // The socket deletes itself once disconnected, which can happen before the queued reply
        // runs; the guarded pointer then reads null.
        QPointer<QLocalSocket> socket(raw);
        connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
        connect(raw, &QLocalSocket::readyRead, this, [socket] {
            // The query may arrive in pieces, so nothing is read until a whole line is there. The
            // limit of 64 bytes bounds what is taken from it.
            if (!socket || !socket->canReadLine()) return;
            const QByteArray query = socket->readLine(64).trimmed();
            // Queued, so that what the main queue was handed before the query is handled first.
            QTimer::singleShot(0, socket, [socket, query] {
                if (!socket) return;
                QByteArray reply;
                if (query == "widgets") reply = describeWidgets().toUtf8();
                else if (query == "idle") reply = runningWorkerCount() == 0 ? "1\n" : "0\n";
                else reply = "unknown query\n";
                socket->write(reply);
                socket->disconnectFromServer();
            });
        });
    }
}
