#include "export/exportbus.h"

#include "export/exporttext.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace marovi {

namespace {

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
    // over when that copy ends. Sent without waiting for the answer.
    QDBusMessage request = busDriverCall(QStringLiteral("RequestName"));
    request << QString::fromLatin1(kExportService) << 0u;
    m_bus.send(request);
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

void ExportBus::setText(const QString &text)
{
    if (text == m_text)
        return;
    const ExportParts parts = exportParts(text);
    QVariantMap changed{{QStringLiteral("Text"), text}};
    if (parts.issue != m_issue)
        changed.insert(QStringLiteral("Issue"), parts.issue);
    if (parts.numbers != m_numbers)
        changed.insert(QStringLiteral("Numbers"), parts.numbers);
    m_text = text;
    m_issue = parts.issue;
    m_numbers = parts.numbers;
    if (m_published) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(kExportPath), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << QString::fromLatin1(kExportInterface) << changed << QStringList();
        m_bus.send(signal);
    }
    emit Changed(m_text, m_issue, m_numbers);
}

} // namespace marovi
