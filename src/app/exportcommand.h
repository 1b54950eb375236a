// `marovi --print-export` and `marovi --follow-export`: the export of the
// client running on this desktop, read from the session bus, for shell
// scripts. No window is made.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>

class QDBusError;

namespace marovi {

enum class ExportCommand { Print, Follow };

// Runs the command with an application object of its own, to the end;
// the process's exit status.
int runExportCommand(ExportCommand command, int argc, char **argv);

// Reads the running client's export text: once (print), or once and then
// at every change until the client ends (follow). Each text goes to `out`
// as UTF-8, exactly as the box holds it; when following, each is followed
// by a NUL byte, since the text holds line breaks of its own. finished()
// reports the end once, with the exit status and, for a failure, what to
// tell the user.
class ExportReader : public QObject
{
    Q_OBJECT
public:
    using Output = std::function<void(const QByteArray &bytes)>;

    ExportReader(const QDBusConnection &bus, ExportCommand command, Output out,
                 QObject *parent = nullptr);

    void start();

signals:
    void finished(int status, const QString &message);

private slots:
    void onChanged(const QDBusMessage &message);
    void onOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void findOwner();
    void readText();
    void show(const QString &text);
    void finish(int status, const QString &message = {});
    // Ends on a failed bus call: no client, or the bus's own message.
    void failWith(const QDBusError &error);

    QDBusConnection m_bus;
    ExportCommand m_command;
    Output m_out;
    // The unique name of the client whose export is followed.
    QString m_owner;
    QString m_lastShown;
    bool m_shownAny = false;
    bool m_finished = false;
};

} // namespace marovi
