/*
 * Publishes the export as an object on the given bus connection and asks the bus driver for the
 * well-known name without blocking. The constructor registers the object first and asks for the
 * name only when that worked; a later in-queue answer becomes nameHeldElsewhere(). setExport()
 * stores each export whose text differs from the last and announces it, both as a
 * PropertiesChanged signal on the bus and as Changed. The destructor undoes registration and name
 * only when the constructor published.
 */
#include "export/exportbus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace marovi {

namespace {

// RequestName's answer when another connection holds the name.
constexpr uint kNameInQueue = 2;

// A call to the bus driver itself; the caller appends the method's arguments.
QDBusMessage busDriverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

ExportBus::ExportBus(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_published = m_bus.registerObject(QString::fromLatin1(kExportPath), this,
                                       QDBusConnection::ExportAllProperties |
                                           QDBusConnection::ExportAllSignals);
    if (!m_published)
        return;
    // Queued when another copy holds the name (flags 0): this one takes it
    // over when that copy ends. The answer comes later, without a wait.
    QDBusMessage request = busDriverCall(QStringLiteral("RequestName"));
    request << QString::fromLatin1(kExportService) << 0u;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                // deleteLater rather than delete, since the watcher is still emitting finished.
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                // An error reply or any other answer emits nothing.
                if (reply.isValid() && reply.value() == kNameInQueue)
                    emit nameHeldElsewhere();
            });
}

ExportBus::~ExportBus()
{
    if (!m_published)
        return;
    m_bus.unregisterObject(QString::fromLatin1(kExportPath));
    QDBusMessage release = busDriverCall(QStringLiteral("ReleaseName"));
    release << QString::fromLatin1(kExportService);
    m_bus.send(release);
}

void ExportBus::setExport(const ExportValue &value)
{
    // Only the text decides: a value with the same text is dropped even when its issue or numbers
    // differ.
    if (value.text == m_export.text)
        return;
    // Text always goes in; Issue and Numbers only when they differ from the previous export.
    QVariantMap changed{{QStringLiteral("Text"), value.text}};
    if (value.issue != m_export.issue)
        changed.insert(QStringLiteral("Issue"), value.issue);
    if (value.numbers != m_export.numbers)
        changed.insert(QStringLiteral("Numbers"), value.numbers);
    m_export = value;
    if (m_published) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(kExportPath), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // The empty list is the invalidated-properties argument: every changed value travels in
        // the map.
        signal << QString::fromLatin1(kExportInterface) << changed << QStringList();
        m_bus.send(signal);
    }
    // Emitted whether or not the object was published, so listeners in this process hear it too.
    emit Changed(m_export.text, m_export.issue, m_export.numbers);
}

} // namespace marovi
