// The export on the desktop's session bus, beside the box: other programs
// read the export text, the issue and the bet numbers as properties and
// hear of every change, without walking the accessibility tree.
//
// Bus name org.marovi.Client, object /org/marovi/Client, interface
// org.marovi.Export:
//   property Text (s)     the export text exactly as the box holds it
//   property Issue (s)    its issue, empty for the no-numbers text
//   property Numbers (s)  its bet numbers, empty for the no-numbers text
//   signal Changed(s text, s issue, s numbers)
// and org.freedesktop.DBus.Properties.PropertiesChanged with the changed
// properties. A second copy of the program waits in the bus's queue for
// the name and takes it over when the first ends; while another holds the
// name, what other programs read there is not this client's export, and
// nameHeldElsewhere() says so.
#pragma once

#include "export/exporttext.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace marovi {

inline constexpr char kExportService[] = "org.marovi.Client";
inline constexpr char kExportPath[] = "/org/marovi/Client";
inline constexpr char kExportInterface[] = "org.marovi.Export";

class ExportBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.marovi.Export")
    // The names other programs see on the bus.
    Q_PROPERTY(QString Text READ text)
    Q_PROPERTY(QString Issue READ issue)
    Q_PROPERTY(QString Numbers READ numbers)

public:
    // Publishes the object on bus and asks for the name without waiting for
    // the answer; on a bus that is not connected it does nothing.
    explicit ExportBus(const QDBusConnection &bus, QObject *parent = nullptr);
    ~ExportBus() override;

    QString text() const { return m_export.text; }
    QString issue() const { return m_export.issue; }
    QString numbers() const { return m_export.numbers; }

    // The new export; a change of its text is announced on the bus.
    void setExport(const marovi::ExportValue &value);

signals:
    // The bus answered that another connection holds the name: this export
    // waits in its queue.
    void nameHeldElsewhere();
    // On the bus as org.marovi.Export.Changed.
    void Changed(const QString &text, const QString &issue, const QString &numbers);

private:
    QDBusConnection m_bus;
    bool m_published = false;
    // Empty until the first export.
    ExportValue m_export;
};

} // namespace marovi
