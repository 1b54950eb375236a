#include "tray/slownetworknotice.h"

#include "tray/notifier.h"

namespace marovi {

SlowNetworkNotice::SlowNetworkNotice(Notifier *notifier, QObject *parent)
    : QObject(parent), m_notifier(notifier)
{}

QString SlowNetworkNotice::text()
{
    return QStringLiteral("检测到你的网速有点慢，请尝试解决方法：\r\n"
                          "1、换一个更优质的网络环境使用本软件\r\n"
                          "2、尝试重启家里的路由器或重新拨号上网");
}

bool SlowNetworkNotice::isCalledFor(HttpRequest::Method method, const HttpResult &result)
{
    if (result.outcome == HttpOutcome::NotSent)
        return false;
    if (method == HttpRequest::Method::Post)
        return result.body.isEmpty();
    return !(result.complete() && result.status == 200);
}

void SlowNetworkNotice::requestEnded(HttpRequest::Method method, const HttpResult &result,
                                     Origin origin)
{
    if (result.outcome == HttpOutcome::NotSent)
        return;
    if (!isCalledFor(method, result)) {
        m_told = false; // the outage, if any, is over
        return;
    }
    if (origin == Origin::Program && m_told)
        return;
    // A notice while the icon is not up goes nowhere: the next failure of
    // the same outage tells the user instead.
    m_told = m_told || m_notifier->isIconShown();
    m_notifier->notify(text());
}

} // namespace marovi
