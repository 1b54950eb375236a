// The service information: the program's constants, and the record the
// vendor service gives about itself (plan page address, platform list,
// announcement), fetched at start-up and at every periodic refresh.
#include "app/appstate.h"
#include "app/tavik.h"
#include "constants.h"
#include "net/httprequest.h"
#include "net/jsonvalue.h"
#include "net/texthelpers.h"
#include "settings/ini.h"

namespace marovi {

using namespace kestro_tools;

void Tavik::init_var()
{
    AppState &state = appState();
    state.productTitle = QString::fromUtf8(kProductTitle);
    state.versionText = QString::fromUtf8(kVersionText);
    state.buildDate = QString::fromUtf8(kBuildDate);
    state.serviceBaseUrl = m_serviceBaseUrl;
    state.distributorCode = QString::fromUtf8(kDefaultDistributorCode);
    const QString code =
        ini::ini_read(QStringLiteral("daili"), QStringLiteral("code"), state.settingsPath);
    if (!code.isEmpty())
        state.distributorCode = code;
    // The base URL ends in "/", so the path begins with two slashes.
    state.serviceScriptUrl = state.serviceBaseUrl + QStringLiteral("/spcenter/caieventhandle.php");

    const QString query = QStringLiteral("?act=kestro_zt_info&pt=default&code=") +
                          state.distributorCode + QStringLiteral("&c=") +
                          urlEncode(state.productTitle) + QStringLiteral("&v=") +
                          QString(state.versionText).replace(QLatin1Char('.'), QLatin1Char('_')) +
                          QStringLiteral("&b=") + state.buildDate;
    const QString url = state.serviceScriptUrl + query;
    QString reply = postWebContent(url, query);
    if (reply.isEmpty())
        reply = postWebContent(url, query);
    if (reply.isEmpty()) {
        tips_label[0]->setText(QStringLiteral("软件初始化失败，请重新启动软件试试看！"));
        return;
    }

    reply.replace(QStringLiteral("\\/"), QStringLiteral("/"));
    const JsonReply json(reply);
    state.shopUrl = json.value(QStringLiteral("shop_url")).toText();
    state.platformListText = json.value(QStringLiteral("new_ver_desc")).toText();
    const QString announcement = json.value(QStringLiteral("annouce")).toText();
    if (!announcement.isEmpty())
        tips_label[4]->setText(announcement);
    loadPlatformList();
}

} // namespace marovi
