#pragma once
// Lets an outside driver (the end-to-end checks) find widgets by object name. Off unless the
// environment variable LUMIVANE_WIDGET_PROBE names a socket path: then the editor listens there,
// for its own user only, and answers one query per connection:
//   "widgets": one line per visible named widget, and per named action of a visible menu or
//              menu bar: its name after the names of the named widgets above it ("a/b/name"),
//              x, y, width, height (the visible part, in screen pixels), enabled (1/0), class,
//              text and checked (1/0 for a checkable button or action, else empty), separated by
//              tabs; a button without a name is called "button"; the rows in view of a named
//              list, tree or table follow it as its "item"s, checked when selected;
//   "idle":    "1" when no background worker runs and the events posted before the query have
//              been handled, else "0".
// It reads nothing from the connection but the query word and changes nothing in the editor.
#include <QObject>
#include <QString>

class QLocalServer;

class WidgetProbe : public QObject {
public:
    // Starts the probe when the environment asks for it; answers whether it listens.
    static bool startIfAsked();

    // The "widgets" answer, for tests.
    static QString describeWidgets();

private:
    explicit WidgetProbe(QObject* parent);
    bool listen(const QString& path);
    void answer();

    QLocalServer* m_server = nullptr;
};
