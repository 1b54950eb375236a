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
    // False when no usable reply came (none, an error status, or not a JSON
    // object); the other members are then empty.
    bool received = false;
    // Plan page address, with the markers "{ACC}" and "{PASS}".
    QString planUrl;
    // Platforms for the sign-up panel: "name|value,name|value".
    QString platformList;
    QString announcement;
};

// Shown where the start-up status line stands when no reply came.
inline constexpr char kServiceInfoFailed[] = "软件初始化失败，请重新启动软件试试看！";

class DistributorCode;

// The query of the request, with its leading "?": the product, the
// distributor code, the version ("." as "_") and the build date.
QString serviceInfoQuery(const AppConfig &config, const QString &distributorCode);

// The members of a reply; not received unless the reply is a JSON object.
ServiceInfo parseServiceInfo(const QString &reply);

// One asking of the service: a POST, tried a second time when the first
// gives no usable reply. Each asking reads the distributor code afresh.
// Reports once through finished().
class ServiceInfoRequest : public QObject
{
    Q_OBJECT
public:
    // http, config and code must outlive the request.
    ServiceInfoRequest(HttpClient *http, const AppConfig &config, DistributorCode *code,
                       QObject *parent = nullptr,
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
    void sendTry(int number, const QString &code);

    HttpClient *m_http;
    const AppConfig &m_config;
    DistributorCode *m_code;
    std::chrono::milliseconds m_responseLimit;
    bool m_running = false;
};

} // namespace marovi
