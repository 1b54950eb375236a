#include "net/httpexchange.h"

#include "net/floodedsockets.h"
#include "net/wireurl.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace marovi {

namespace {

// Errors that QNetworkReply reports for a complete reply whose HTTP status
// is 400 or more; every other error is a failed transfer.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// The HTTP status of the reply, or 0 when it carries none (yet).
int httpStatus(const QNetworkReply &reply)
{
    const QVariant code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return code.isValid() ? code.toInt() : 0;
}

// Every response header as "Name: value\r\n", in the order received.
QString headerText(const QNetworkReply &reply)
{
    QString text;
    for (const auto &[name, value] : reply.rawHeaderPairs())
        text += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value) +
                QStringLiteral("\r\n");
    return text;
}

// The length of headerText().
qint64 headerBytes(const QNetworkReply &reply)
{
    qint64 bytes = 0;
    for (const auto &[name, value] : reply.rawHeaderPairs())
        bytes += name.size() + value.size() + 4;
    return bytes;
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

QString slowNetworkNotice()
{
    return QStringLiteral("检测到你的网速有点慢，请尝试解决方法：\r\n"
                          "1、换一个更优质的网络环境使用本软件\r\n"
                          "2、尝试重启家里的路由器或重新拨号上网");
}

HttpRequest HttpRequest::get(const QString &url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

HttpRequest HttpRequest::post(const QString &url, const QString &body)
{
    HttpRequest request;
    request.method = Method::Post;
    request.url = url;
    request.body = body;
    return request;
}

// ---------------------------------------------------------------------------

HttpExchange::HttpExchange(const HttpRequest &request, HttpClient *client)
    : QObject(client), m_client(client), m_method(request.method),
      m_headersOnly(request.headersOnly)
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &HttpExchange::onDeadline);
    // The limit counts from here, the start of the exchange. QTimer takes
    // an int count of milliseconds, not below zero.
    using std::chrono::milliseconds;
    m_deadline.start(
        std::clamp(request.limit, milliseconds(0), milliseconds(std::numeric_limits<int>::max())));
}

HttpExchange::~HttpExchange()
{
    releaseReply();
}

void HttpExchange::begin(QNetworkAccessManager *manager, const HttpRequest &request)
{
    // A request that cannot be made ends at once, incomplete, without a
    // notice; the report still waits for the event loop.
    const QUrl wire = wireUrl(request.url);
    if (!manager || !wire.isValid()) {
        finish({});
        return;
    }

    QNetworkRequest networkRequest(wire);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::NoLessSafeRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    // The reply stays the manager's child: the manager may end first, and
    // the reply with it, which m_reply notices.
    if (request.method == HttpRequest::Method::Post) {
        networkRequest.setRawHeader("Content-Type", kFormContentType);
        m_reply = manager->post(networkRequest, request.body.toUtf8());
    } else {
        m_reply = manager->get(networkRequest);
    }
    if (!m_reply) {
        finish({});
        return;
    }

    m_peerHost = wire.host();
    m_peerPort = portOf(wire);

    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &url) {
        m_headersIn = false;
        m_peerHost = url.host();
        m_peerPort = portOf(url);
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpExchange::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpExchange::onReadyRead);
    connect(m_reply, &QNetworkReply::errorOccurred, this,
            [this](QNetworkReply::NetworkError error) {
                if (!isHttpStatusError(error))
                    m_failed = true;
            });
    connect(m_reply, &QNetworkReply::finished, this, &HttpExchange::onReplyFinished);
    if (m_reply->isFinished())
        onReplyFinished();
}

bool HttpExchange::isFinished() const
{
    return m_state == State::Finished || m_state == State::Aborted;
}

const HttpResult &HttpExchange::result() const
{
    return m_result;
}

void HttpExchange::abort()
{
    if (isFinished())
        return;
    m_state = State::Aborted;
    m_deadline.stop();
    cutOffHeaderFlood();
    releaseReply();
    m_result = {};
    deleteLater();
}

void HttpExchange::onMetaDataChanged()
{
    if (m_state != State::Running || !m_reply)
        return;
    if (httpStatus(*m_reply) > 0)
        m_headersIn = true;
    if (headerBytes(*m_reply) > kMaxReplyHeaderBytes) {
        if (m_headersOnly)
            finish({});
        else
            failTransfer();
        return;
    }
    if (m_headersOnly) {
        if (httpStatus(*m_reply) > 0)
            takeHeaders();
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxReplyBodyBytes)
        failTransfer();
}

void HttpExchange::onReadyRead()
{
    // A headersOnly request never reads the body: it ends on the headers.
    if (m_state != State::Running || !m_reply || m_failed || m_headersOnly)
        return;
    if (m_body.size() + m_reply->bytesAvailable() > kMaxReplyBodyBytes) {
        failTransfer();
        return;
    }
    m_body += m_reply->readAll();
}

void HttpExchange::onReplyFinished()
{
    if (m_state != State::Running || !m_reply || m_replyEnded)
        return;
    m_replyEnded = true;
    if (m_headersOnly) {
        if (httpStatus(*m_reply) > 0)
            takeHeaders();
        else
            finish({});
        return;
    }

    const QNetworkReply::NetworkError error = m_reply->error();
    if (error != QNetworkReply::NoError && !isHttpStatusError(error))
        m_failed = true;
    onReadyRead();
    if (!m_failed && isShortOfAnnouncedLength())
        m_failed = true;
    const int status = m_failed ? 0 : httpStatus(*m_reply);

    HttpResult outcome;
    if (status > 0) {
        outcome.complete = true;
        outcome.status = status;
        outcome.body = detail::decodeBody(m_body, m_reply->rawHeader("Content-Type"));
        outcome.headerText = headerText(*m_reply);
    }
    m_body = QByteArray();
    releaseReply();
    // A reply that has ended is reported now, whatever it holds: only a
    // server that stays silent makes the exchange wait for its limit. A
    // failed transfer (refused, unknown host, reset, broken off) and a
    // status other than 200 end as the limit would end them.
    if (status == 200)
        outcome.noticeDue = m_method == HttpRequest::Method::Post && outcome.body.isEmpty();
    else
        outcome.noticeDue = m_method == HttpRequest::Method::Get || outcome.body.isEmpty();
    finish(std::move(outcome));
}

void HttpExchange::onDeadline()
{
    if (m_state != State::Running)
        return;
    cutOffHeaderFlood();
    if (m_headersOnly) {
        finish({});
        return;
    }
    HttpResult outcome;
    outcome.noticeDue = true;
    finish(std::move(outcome));
}

void HttpExchange::takeHeaders()
{
    HttpResult outcome;
    outcome.complete = true;
    outcome.status = httpStatus(*m_reply);
    outcome.headerText = headerText(*m_reply);
    finish(std::move(outcome)); // aborts the rest of the reply
}

void HttpExchange::failTransfer()
{
    if (m_failed)
        return;
    m_failed = true;
    m_body = QByteArray();
    // Ends the reply: finished() comes at once, and with it the outcome.
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

// A reply whose headers have not come by the end of the exchange may be a
// flood of header lines that holds Qt's HTTP thread, which then never gets
// to the abort: the server's connections are watched, and a flooded one is
// shut down. The abort goes first, so that the thread, once free, drops the
// request rather than sending it again on a new connection. (Called from a
// timer or by the owner, never inside a signal of the reply.)
void HttpExchange::cutOffHeaderFlood()
{
    if (!m_reply || m_headersIn)
        return;
    disconnect(m_reply, nullptr, this, nullptr);
    if (m_reply->isRunning())
        m_reply->abort();
    if (m_client && !m_peerHost.isEmpty())
        m_client->watchForHeaderFlood(m_peerHost, m_peerPort);
}

// A body that ended before the length its headers announced broke off.
// Qt reports that as an error only while it has no other error to report:
// after a status of 400 or more it passes the short body as complete. (A
// compressed body's length is that of the compressed bytes, which Qt does
// not show: no check then.)
bool HttpExchange::isShortOfAnnouncedLength() const
{
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    bool ok = false;
    const qint64 announced = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && m_body.size() < announced;
}

void HttpExchange::finish(HttpResult result)
{
    if (m_state != State::Running)
        return;
    m_state = State::Reporting;
    m_deadline.stop();
    releaseReply();
    m_result = std::move(result);
    // The report goes out from the event loop: never from inside start(),
    // and never from inside a signal of the reply.
    QMetaObject::invokeMethod(this, &HttpExchange::report, Qt::QueuedConnection);
}

void HttpExchange::report()
{
    if (m_state != State::Reporting)
        return;
    m_state = State::Finished;
    // A copy: a receiver may delete the exchange while others still follow.
    const HttpResult result = m_result;
    QPointer<HttpExchange> self(this);
    emit finished(result);
    if (self)
        deleteLater();
}

void HttpExchange::releaseReply()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    // Aborted and deleted from the event loop: this may run inside one of
    // the reply's own signals, where Qt neither expects an abort (it would
    // go on to record a second error) nor survives a delete. Should the
    // manager end first, it takes the reply and this call with it.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (reply->isRunning())
                reply->abort();
            reply->deleteLater();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------

HttpClient::HttpClient(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setAutoDeleteReplies(false);
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient()
{
    // The exchanges end before the manager, so that none of them hears
    // from a reply that the manager takes down with it.
    const QList<HttpExchange *> exchanges =
        findChildren<HttpExchange *>(Qt::FindDirectChildrenOnly);
    for (HttpExchange *exchange : exchanges)
        exchange->abort();
    // No time to watch: a flooded connection would hold the manager's
    // thread, and the manager's end waits for that thread.
    for (const auto &[id, sockets] : m_watches)
        shutDownFlooded(sockets, 0);
    delete m_manager;
    m_manager = nullptr;
}

HttpExchange *HttpClient::start(const HttpRequest &request)
{
    auto *exchange = new HttpExchange(request, this);
    exchange->begin(m_manager, request);
    return exchange;
}

QNetworkAccessManager *HttpClient::networkManager() const
{
    return m_manager;
}

void HttpClient::watchForHeaderFlood(const QString &host, int port)
{
    QList<SocketSample> sockets = socketsTo(host, port);
    if (sockets.isEmpty())
        return;
    const quint64 id = m_nextWatch++;
    m_watches.emplace(id, std::move(sockets));
    lookForHeaderFlood(id, kHeaderFloodLooks);
}

// A loaded machine gives the flood less time to show: a socket that keeps
// its unread bytes is looked at again, its growth counted from the start of
// the watch, until it reaches the limit or the looks run out.
void HttpClient::lookForHeaderFlood(quint64 id, int looksLeft)
{
    QTimer::singleShot(kHeaderFloodWatch, this, [this, id, looksLeft] {
        const auto watch = m_watches.find(id);
        if (watch == m_watches.end())
            return;
        watch->second = shutDownFlooded(watch->second, quint64(kMaxReplyHeaderBytes));
        if (watch->second.isEmpty() || looksLeft <= 1)
            m_watches.erase(watch);
        else
            lookForHeaderFlood(id, looksLeft - 1);
    });
}

// ---------------------------------------------------------------------------

namespace detail {

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray item = param.trimmed();
        if (item.size() > 8 && item.left(8).toLower() == "charset=") {
            charset = item.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2).trimmed();
            break;
        }
    }
    charset = charset.toLower();
    // The WHATWG encoding standard reads every label of the GB2312 family as
    // GBK, whose decoder is GB18030's; servers label GBK text "gb2312" often.
    static const QByteArrayList chineseLabels = {
        "gbk",      "gb2312",          "gb18030",  "x-gbk",     "gb_2312",  "gb_2312-80",
        "csgb2312", "csiso58gb231280", "chinese",  "iso-ir-58", "cp936",    "windows-936",
        "ms936",    "euc-cn",          "x-euc-cn", "csgb18030", "ibm-1386", "windows-936-2000"};
    if (chineseLabels.contains(charset))
        charset = "GB18030";
    if (charset.isEmpty())
        charset = "UTF-8";
    // The body is whole: a character cut off at its end is shown as a
    // replacement character, not held back for more bytes.
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    return decoder.decode(body);
}

} // namespace detail

} // namespace marovi
