#include "serviceinfo/serviceinfo.h"

#include "serviceinfo/jsonvalue.h"
#include "settings/distributorcode.h"
#include "text/texthelpers.h"

namespace marovi {

QString serviceInfoQuery(const AppConfig &config, const QString &distributorCode)
{
    return QStringLiteral("?act=kestro_zt_info&pt=default&code=") + distributorCode +
           QStringLiteral("&c=") + urlEncode(config.productTitle) + QStringLiteral("&v=") +
           QString(config.versionText).replace(QLatin1Char('.'), QLatin1Char('_')) +
           QStringLiteral("&b=") + config.buildDate;
}

namespace {

// A member as the window shows it: text, or a number in its script form;
// anything else (true, an object, a list) is no text to show.
QString memberText(const JsonReply &json, const QString &key)
{
    const JsonValue value = json.value(key);
    switch (value.kind()) {
    case JsonValue::Kind::Text:
    case JsonValue::Kind::Number:
        return value.toText();
    default:
        return {};
    }
}

} // namespace

ServiceInfo parseServiceInfo(const QString &reply)
{
    ServiceInfo info;
    // Escaped slashes, as some servers write them in addresses.
    const JsonReply json(QString(reply).replace(QStringLiteral("\\/"), QStringLiteral("/")));
    // An error page (a proxy's, a server's) is no answer of the service.
    if (!json.isObject())
        return info;
    info.received = true;
    info.planUrl = memberText(json, QStringLiteral("shop_url"));
    info.platformList = memberText(json, QStringLiteral("new_ver_desc"));
    info.announcement = memberText(json, QStringLiteral("annouce"));
    return info;
}

ServiceInfoRequest::ServiceInfoRequest(HttpClient *http, const AppConfig &config,
                                       DistributorCode *code, QObject *parent,
                                       std::chrono::milliseconds responseLimit)
    : QObject(parent), m_http(http), m_config(config), m_code(code), m_responseLimit(responseLimit)
{}

void ServiceInfoRequest::start()
{
    if (m_running)
        return;
    m_running = true;
    sendTry(1, m_code->read());
}

void ServiceInfoRequest::sendTry(int number, const QString &code)
{
    const QString query = serviceInfoQuery(m_config, code);
    HttpRequest request = HttpRequest::post(m_config.serviceScriptUrl() + query, query);
    request.limit = m_responseLimit;
    m_http->send(request, this, [this, number, code](const HttpResult &result) {
        emit tryEnded(result);
        const ServiceInfo info = result.complete() && result.status == 200
                                     ? parseServiceInfo(result.body)
                                     : ServiceInfo();
        if (!info.received && number == 1) {
            sendTry(2, code);
            return;
        }
        m_running = false;
        emit finished(info);
    });
}

} // namespace marovi
