#pragma once
// A new message in the user's mail program, with one attachment, through xdg-email (started with
// an argument list, never through a shell). The attachment is written to a private temporary
// folder of its own and stays there until the mail program has had time to take it: it is removed
// a while after xdg-email has handed the message over, at once when that fails, and at the latest
// when the application ends.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class MailComposer {
public:
    // ok false: no mail program could take the message (`error` says why).
    using Handler = std::function<void(bool ok, const QString& error)>;

    static void compose(const QString& subject, const QString& body, const QByteArray& attachment,
                        const QString& attachmentName, QObject* context, Handler handler);

    // The program run in place of xdg-email (tests); empty restores it.
    static void setProgram(const QString& program);
    // How long an attachment is kept after the hand-over (ten minutes unless changed).
    static void setKeepMilliseconds(int ms);
    // Attachments still kept, for checks.
    static int keptAttachmentCount();
};
