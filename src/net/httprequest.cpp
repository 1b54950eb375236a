#include "net/httprequest.h"

#include "net/wireurl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <utility>

namespace marovi::kestro_tools {

namespace {

std::function<void(const QString &)> &noticeSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

std::chrono::milliseconds &waitLimit()
{
    static std::chrono::milliseconds limit = kResponseWaitLimit;
    return limit;
}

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

// The state of one call's request.
struct Transfer {
    QNetworkReply *reply = nullptr;
    QEventLoop *loop = nullptr;
    QByteArray body;
    bool finished = false; // the reply has ended, well or not
    bool failed = false;   // transport failure, refused redirect, oversized body
    bool done = false;     // complete reply with status 200: the wait ends
    bool woken = false;    // our own reason ended the event loop
    int status = 0;        // HTTP status of a complete reply

    bool complete() const { return finished && !failed && status > 0; }

    void wake()
    {
        woken = true;
        loop->quit();
    }

    void fail()
    {
        if (failed)
            return;
        failed = true;
        body.clear();
        body.squeeze();
        if (reply->isRunning())
            reply->abort(); // emits finished() at once
    }

    void readAvailable()
    {
        if (failed)
            return;
        const qint64 available = reply->bytesAvailable();
        if (body.size() + available > kMaxReplyBodyBytes) {
            fail();
            return;
        }
        body += reply->readAll();
    }

    void checkAnnouncedLength()
    {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxReplyBodyBytes)
            fail();
    }

    // A body that ended before the length its headers announced broke off.
    // Qt reports that as an error only while it has no other error to
    // report: after a status of 400 or more it passes the short body as
    // complete. (A compressed body's length is that of the compressed bytes,
    // which Qt does not show: no check then.)
    bool isShortOfAnnouncedLength() const
    {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!encoding.isEmpty() && encoding != "identity")
            return false;
        bool ok = false;
        const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        return ok && body.size() < announced;
    }

    void onError(QNetworkReply::NetworkError error)
    {
        if (!isHttpStatusError(error))
            failed = true;
    }

    void onFinished()
    {
        if (finished)
            return;
        if (!isHttpStatusError(reply->error()) && reply->error() != QNetworkReply::NoError)
            failed = true;
        readAvailable();
        finished = true;
        if (!failed && isShortOfAnnouncedLength())
            failed = true;
        if (!failed) {
            const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            status = code.isValid() ? code.toInt() : 0;
        }
        if (complete() && status == 200) {
            done = true;
            wake();
        }
    }
};

} // namespace

QNetworkAccessManager *networkManager()
{
    static QPointer<QNetworkAccessManager> manager;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!manager) {
        manager = new QNetworkAccessManager(app);
        manager->setAutoDeleteReplies(false);
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return manager;
}

QString slowNetworkNotice()
{
    return QStringLiteral("检测到你的网速有点慢，请尝试解决方法：\r\n"
                          "1、换一个更优质的网络环境使用本软件\r\n"
                          "2、尝试重启家里的路由器或重新拨号上网");
}

QString getWebContent(const QString &url)
{
    return detail::webContent(detail::Method::Get, url, QString(), responseWaitLimit());
}

QString postWebContent(const QString &url, const QString &body)
{
    return detail::webContent(detail::Method::Post, url, body, responseWaitLimit());
}

void relayMsgTips(const QString &text)
{
    try {
        // A copy, so that a sink that replaces the sink stays alive while it runs.
        const std::function<void(const QString &)> sink = noticeSink();
        if (sink)
            sink(text);
    } catch (...) {
    }
}

void setNoticeSink(std::function<void(const QString &)> sink)
{
    noticeSink() = std::move(sink);
}

std::chrono::milliseconds responseWaitLimit()
{
    return waitLimit();
}

void setResponseWaitLimit(std::chrono::milliseconds limit)
{
    waitLimit() = limit;
}

void resetResponseWaitLimit()
{
    waitLimit() = kResponseWaitLimit;
}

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

QString webContent(Method method, const QString &url, const QString &body,
                   std::chrono::milliseconds limit)
{
    // A request that cannot be made gives empty text at once, without a
    // notice.
    QNetworkAccessManager *manager = networkManager();
    if (!manager)
        return {};
    const QUrl wire = wireUrl(url);
    if (!wire.isValid())
        return {};

    QNetworkRequest request(wire);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply is the manager's child: a handler that runs during the wait
    // could end the manager, and the reply with it.
    QPointer<QNetworkReply> reply;
    if (method == Method::Post) {
        request.setRawHeader("Content-Type", kFormContentType);
        reply = manager->post(request, body.toUtf8());
    } else {
        reply = manager->get(request);
    }
    if (!reply)
        return {};

    QEventLoop loop;
    Transfer transfer;
    transfer.reply = reply;
    transfer.loop = &loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    {
        // Every connection has `context` as its context object, so they all
        // end with this block, before the reply is released.
        QObject context;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &context,
                         [&transfer] { transfer.checkAnnouncedLength(); });
        QObject::connect(reply, &QNetworkReply::readyRead, &context,
                         [&transfer] { transfer.readAvailable(); });
        QObject::connect(
            reply, &QNetworkReply::errorOccurred, &context,
            [&transfer](QNetworkReply::NetworkError error) { transfer.onError(error); });
        QObject::connect(reply, &QNetworkReply::finished, &context,
                         [&transfer] { transfer.onFinished(); });
        QObject::connect(&deadline, &QTimer::timeout, &context, [&transfer] { transfer.wake(); });
        if (reply->isFinished())
            transfer.onFinished();

        // Pending events are served once before the start mark is taken.
        QCoreApplication::processEvents();

        // Wait from the start mark until the reply is complete with status
        // 200 or the limit has passed. The event loop sleeps until the reply,
        // the deadline or another event wakes it; handlers of those events
        // run here, and may start requests of their own.
        QElapsedTimer startMark;
        startMark.start();
        const qint64 limitNs = std::chrono::nanoseconds(limit).count();
        while (!transfer.done) {
            const qint64 remainingNs = limitNs - startMark.nsecsElapsed();
            if (remainingNs <= 0)
                break;
            deadline.start(int((remainingNs + 999999) / 1000000));
            transfer.woken = false;
            loop.exec();
            // Another party told every event loop to quit (the application
            // is exiting): stop waiting rather than spin.
            if (!transfer.woken)
                break;
        }
        deadline.stop();
    }

    // A request still in flight is abandoned: aborted, its reply dropped.
    QByteArray contentType;
    if (reply) {
        if (reply->isRunning())
            reply->abort();
        contentType = reply->rawHeader("Content-Type");
        delete reply;
    }

    QString result;
    if (transfer.complete())
        result = decodeBody(transfer.body, contentType);
    const bool notice =
        method == Method::Get ? !(transfer.complete() && transfer.status == 200) : result.isEmpty();
    if (notice)
        relayMsgTips(slowNetworkNotice());
    return result;
}

} // namespace detail

} // namespace marovi::kestro_tools
