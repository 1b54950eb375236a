// The service information: the record the vendor service gives about itself
// (plan page address, platform list, announcement), asked for at start-up
// and at every periodic refresh.
#pragma once

#include "net/httpexchange.h"
#include "settings/appconfig.h"

#include <QObject>
#include <QString>

namespace marovi {

struct ServiceInfo {
    // False when no usable reply came; the other members are then empty.
    bool received = false;
    // Plan page address, with the markers "{ACC}" and "{PASS}".
    QString shopUrl;
    // Platforms for the sign-up panel: "name|value,name|value".
    QString platformList;
    QString announcement;
};

// Shown where the start-up status line stands when no reply came.
inline constexpr char kServiceInfoFailed[] = "软件初始化失败，请重新启动软件试试看！";

// The query of the request, with its leading "?": the product, the
// distributor code, the version ("." as "_") and the build date.
QString serviceInfoQuery(const AppConfig &config);

// The members of a reply; not received when the reply is empty.
ServiceInfo parseServiceInfo(const QString &reply);

// One asking of the service: a POST, tried a second time when the first
// gives nothing. Reports once through finished().
class ServiceInfoRequest : public QObject
{
    Q_OBJECT
public:
    // http and config must outlive the request.
    ServiceInfoRequest(HttpClient *http, const AppConfig &config, QObject *parent = nullptr,
                       std::chrono::milliseconds responseLimit = kResponseWaitLimit);

    // Starts asking; does nothing while an asking is under way.
    void start();
    bool isRunning() const { return m_running; }

signals:
    // A try (a POST) ended with this result, before finished() when it is
    // the last.
    void tryEnded(const marovi::HttpResult &result);
    void finished(const marovi::ServiceInfo &info);

private:
    void sendTry(int number);

    HttpClient *m_http;
    const AppConfig &m_config;
    std::chrono::milliseconds m_responseLimit;
    bool m_running = false;
};

} // namespace marovi
