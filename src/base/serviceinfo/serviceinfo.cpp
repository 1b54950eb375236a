#include "serviceinfo/serviceinfo.h"

#include "serviceinfo/jsonvalue.h"
#include "text/texthelpers.h"

namespace marovi {

QString serviceInfoQuery(const AppConfig &config)
{
    return QStringLiteral("?act=kestro_zt_info&pt=default&code=") + config.distributorCode +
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
    if (reply.isEmpty())
        return info;
    info.received = true;
    // Escaped slashes, as some servers write them in addresses.
    const JsonReply json(QString(reply).replace(QStringLiteral("\\/"), QStringLiteral("/")));
    info.shopUrl = memberText(json, QStringLiteral("shop_url"));
    info.platformList = memberText(json, QStringLiteral("new_ver_desc"));
    info.announcement = memberText(json, QStringLiteral("annouce"));
    return info;
}

ServiceInfoRequest::ServiceInfoRequest(HttpClient *http, const AppConfig &config, QObject *parent,
                                       std::chrono::milliseconds responseLimit)
    : QObject(parent), m_http(http), m_config(config), m_responseLimit(responseLimit)
{}

void ServiceInfoRequest::start()
{
    if (m_running)
        return;
    m_running = true;
    sendTry(1);
}

void ServiceInfoRequest::sendTry(int number)
{
    const QString query = serviceInfoQuery(m_config);
    HttpRequest request = HttpRequest::post(m_config.serviceScriptUrl() + query, query);
    request.limit = m_responseLimit;
    m_http->send(request, this, [this, number](const HttpResult &result) {
        emit tryEnded(result);
        if (result.body.isEmpty() && number == 1) {
            sendTry(2);
            return;
        }
        m_running = false;
        emit finished(parseServiceInfo(result.body));
    });
}

} // namespace marovi
