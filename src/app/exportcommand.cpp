/*
 * Carries out the command-line export readers over the D-Bus session bus. runExportCommand builds
 * a windowless QCoreApplication and an ExportReader that writes to standard output, and quits with
 * the status from finished(). The reader first checks the bus and, when following, subscribes to
 * Changed and NameOwnerChanged. findOwner then asks the bus driver for the unique name owning the
 * export service, and readText fetches the Text property from that owner. Later signals feed show,
 * which writes each text. m_finished gates every callback, so that finished() is emitted only
 * once.
 */
#include "app/exportcommand.h"

#include "constants.h"

#include "export/exportbus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

#include <cstdio>

namespace marovi {

namespace {

// How long a client may take to answer.
constexpr int kCallTimeoutMs = kBusCallLimitMs;

const QString kBusDriver = QStringLiteral("org.freedesktop.DBus");

QString noClientMessage()
{
    return QStringLiteral("marovi: no client is running on this desktop (nothing owns %1 on "
                          "the session bus)")
        .arg(QString::fromLatin1(kExportService));
}

// The export text of a value from the bus; false when the value is of
// another type, which no client of ours sends.
bool exportTextOf(const QVariant &value, QString *text)
{
    // Only an exact QString is accepted. Any other type, a QDBusArgument container included,
    // returns false and leaves text untouched.
    if (value.metaType() != QMetaType::fromType<QString>())
        return false;
    *text = value.toString();
    return true;
}

QString notATextMessage(const QString &sender, const QVariant &value)
{
    // A D-Bus container arrives as a QDBusArgument, whose signature (for example "as" for a string
    // array) says more than its type name.
    const QString type = value.metaType() == QMetaType::fromType<QDBusArgument>()
                             ? qvariant_cast<QDBusArgument>(value).currentSignature()
                             : QString::fromLatin1(value.metaType().name());
    return QStringLiteral("marovi: %1 (the owner of %2) gave an export text that is not a "
                          "string (%3): it is not a client of this program")
        .arg(sender, QString::fromLatin1(kExportService), type);
}

bool isNoOwnerError(const QDBusError &error)
{
    // Either the error type or the bus driver's error name means nothing owns the service; both
    // lead to the no-client message.
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

int runExportCommand(ExportCommand command, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each write is flushed at once, so a script reading a pipe sees every text as it arrives.
    ExportReader reader(QDBusConnection::sessionBus(), command, [](const QByteArray &bytes) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    });
    QObject::connect(&reader, &ExportReader::finished, &app,
                     [](int status, const QString &message) {
                         if (!message.isEmpty())
                             std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
                         QCoreApplication::exit(status);
                     });
    // Started from the event loop, so that an end at once still ends it.
    QTimer::singleShot(0, &reader, &ExportReader::start);
    return app.exec();
}

ExportReader::ExportReader(const QDBusConnection &bus, ExportCommand command, Output out,
                           QObject *parent)
    : QObject(parent), m_bus(bus), m_command(command), m_out(std::move(out))
{}

void ExportReader::start()
{
    if (!m_bus.isConnected()) {
        finish(1,
               QStringLiteral("marovi: no D-Bus session bus: %1").arg(m_bus.lastError().message()));
        return;
    }
    if (m_command == ExportCommand::Follow) {
        // Heard from any sender and checked against the client's unique
        // name: naming the service here would make Qt look up its owner
        // with a blocking call. Subscribed before the first read, so that
        // no change falls between the two.
        m_bus.connect(QString(), QString::fromLatin1(kExportPath),
                      QString::fromLatin1(kExportInterface), QStringLiteral("Changed"), this,
                      SLOT(onChanged(QDBusMessage)));
        m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus"), kBusDriver,
                      QStringLiteral("NameOwnerChanged"), this,
                      SLOT(onOwnerChanged(QString, QString, QString)));
    }
    findOwner();
}

void ExportReader::findOwner()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kBusDriver, QStringLiteral("/org/freedesktop/DBus"),
                                       kBusDriver, QStringLiteral("GetNameOwner"));
    call << QString::fromLatin1(kExportService);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                // The pending call is removed later in any case. An answer arriving after the
                // reader has finished is dropped without effect.
                const QDBusPendingReply<QString> reply = *call;
                if (m_finished)
                    return;
                if (reply.isError()) {
                    failWith(reply.error());
                    return;
                }
                // The unique name is kept so that later replies and signals can be matched against
                // this one client.
                m_owner = reply.value();
                readText();
            });
}

void ExportReader::readText()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_owner, QString::fromLatin1(kExportPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QString::fromLatin1(kExportInterface) << QStringLiteral("Text");
    // The owner is captured by value. If it changes while the call is pending, the reply is
    // recognised below as coming from a replaced client.
    const QString owner = m_owner;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, owner](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // An answer from a client that has since been replaced is
                // stale.
                if (m_finished || owner != m_owner)
                    return;
                if (reply.isError()) {
                    failWith(reply.error());
                    return;
                }
                const QVariant value = reply.value().variant();
                QString text;
                if (!exportTextOf(value, &text)) {
                    finish(1, notATextMessage(owner, value));
                    return;
                }
                show(text);
                // Print ends after the first text, with status 0; Follow stays open for Changed
                // signals.
                if (m_command == ExportCommand::Print)
                    finish(0);
            });
}

void ExportReader::onChanged(const QDBusMessage &message)
{
    // Since Changed is heard from every sender, it is ignored until the owner is known, from any
    // other sender, and when it carries no arguments.
    if (m_finished || m_owner.isEmpty() || message.service() != m_owner ||
        message.arguments().isEmpty())
        return;
    QString text;
    if (!exportTextOf(message.arguments().first(), &text)) {
        finish(1, notATextMessage(m_owner, message.arguments().first()));
        return;
    }
    show(text);
}

void ExportReader::onOwnerChanged(const QString &name, const QString &, const QString &newOwner)
{
    // Before the owner is known, the answer to the owner question tells.
    if (m_finished || name != QLatin1String(kExportService) || m_owner.isEmpty())
        return;
    // An empty new owner means the name was released, so the followed client is gone and the
    // reader ends with status 1.
    if (newOwner.isEmpty()) {
        finish(1, QStringLiteral("marovi: the client has ended"));
        return;
    }
    // Another copy took the name over: follow that one.
    m_owner = newOwner;
    // The new owner's current text is read at once; show skips it if it matches the last text
    // written.
    readText();
}

void ExportReader::show(const QString &text)
{
    // Following, a text is written once per change.
    if (m_command == ExportCommand::Follow && m_shownAny && text == m_lastShown)
        return;
    // The first text is always written and recorded, so later texts compare against it. Two
    // Changed signals with "A" produce "A" and one NUL only once.
    m_shownAny = true;
    m_lastShown = text;
    QByteArray bytes = text.toUtf8();
    // Texts may hold line breaks, so only the NUL after each one separates texts when following; a
    // printed text stands alone.
    if (m_command == ExportCommand::Follow)
        bytes.append('\0');
    m_out(bytes);
}

void ExportReader::failWith(const QDBusError &error)
{
    finish(1, isNoOwnerError(error) ? noClientMessage()
                                    : QStringLiteral("marovi: %1").arg(error.message()));
}

void ExportReader::finish(int status, const QString &message)
{
    // A second finish, from a late reply or signal, does nothing, so the caller hears the end only
    // once.
    if (m_finished)
        return;
    m_finished = true;
    emit finished(status, message);
}

} // namespace marovi
