#include "net/httpexchange.h"

#include "constants.h"
#include "net/wireurl.h"

#include <QStringDecoder>

#include <algorithm>
#include <climits>

namespace marovi {

namespace {

// A request header line for libcurl's list: "Name: value", or "Name:" to keep
// libcurl from sending a header of its own by that name.
QByteArray headerLine(const QByteArray &name, const QByteArray &value)
{
    return value.isEmpty() ? name + ':' : name + ": " + value;
}

bool hasHeader(const HttpHeaderList &headers, const char *name)
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool isRedirect(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// The body bytes as text by the charset of the Content-Type header value
// (UTF-8 when none or unknown; the GB2312/GBK family read as GB18030).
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

} // namespace

QByteArray userAgent()
{
    QByteArray version(kVersionText);
    if (version.startsWith('v'))
        version.remove(0, 1);
    return QByteArray(kProductTitle) + '/' + version;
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
    : QObject(client), m_client(client), m_headersOnly(request.headersOnly)
{}

HttpExchange::~HttpExchange()
{
    releaseTransfer();
}

void HttpExchange::begin(const HttpRequest &request)
{
    // A request that cannot be made ends at once, with nothing sent; the
    // report still waits for the event loop.
    if (!setUp(request)) {
        releaseTransfer();
        finish({});
        return;
    }
    if (request.limit <= std::chrono::milliseconds(0)) {
        releaseTransfer();
        HttpResult outcome;
        outcome.outcome = HttpOutcome::TimedOut;
        finish(std::move(outcome));
        return;
    }
    if (!m_client || !m_client->m_multi->add(m_easy, this)) {
        releaseTransfer();
        HttpResult outcome;
        outcome.outcome = HttpOutcome::Failed;
        finish(std::move(outcome));
    }
}

bool HttpExchange::setUp(const HttpRequest &request)
{
    const QUrl wire = wireUrl(request.url);
    if (!wire.isValid())
        return false;
    m_easy = curl_easy_init();
    if (!m_easy)
        return false;
    CURL *easy = m_easy;
    const bool secure = wire.scheme() == QLatin1String("https");
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, wire.toEncoded().constData()) == CURLE_OK;
    // The path goes out as written: no folding of "//" or "." segments.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects only to the same or a safer scheme.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // One request on a connection of its own, sent once: libcurl retries a
    // request only on a connection it reuses, and it reuses none.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const long limit =
        long(std::min<std::chrono::milliseconds::rep>(request.limit.count(), LONG_MAX));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limit);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent().constData());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // No Accept-Encoding goes out, but a body that comes compressed anyway
    // is decoded, as before.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (m_client && !m_client->m_extraAuthorities.isEmpty()) {
        curl_blob authorities{};
        authorities.data = const_cast<char *>(m_client->m_extraAuthorities.constData());
        authorities.len = size_t(m_client->m_extraAuthorities.size());
        authorities.flags = CURL_BLOB_COPY;
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
    }

    // The request's own headers in their order; empty entries take back the
    // headers libcurl would add by itself.
    HttpHeaderList lines = request.headers;
    if (!hasHeader(lines, "Connection"))
        lines.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    const bool post = request.method == HttpRequest::Method::Post;
    if (post && !hasHeader(lines, "Content-Type"))
        lines.append(qMakePair(QByteArray("Content-Type"), QByteArray(kFormContentType)));
    for (const char *name : {"Accept", "Accept-Encoding", "Expect", "Proxy-Connection"}) {
        if (!hasHeader(lines, name))
            lines.append(qMakePair(QByteArray(name), QByteArray()));
    }
    for (const auto &[name, value] : std::as_const(lines)) {
        curl_slist *list = curl_slist_append(m_requestHeaders, headerLine(name, value).constData());
        if (!list)
            return false;
        m_requestHeaders = list;
    }
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_requestHeaders) == CURLE_OK;

    if (post) {
        m_postBody = request.body.toUtf8();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_postBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_postBody.constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpExchange::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpExchange::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    return ok;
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
    releaseTransfer();
    m_result = {};
    deleteLater();
}

size_t HttpExchange::onHeader(char *data, size_t size, size_t count, void *self)
{
    return static_cast<HttpExchange *>(self)->takeHeaderLine(data, size * count);
}

size_t HttpExchange::onBody(char *data, size_t size, size_t count, void *self)
{
    return static_cast<HttpExchange *>(self)->takeBody(data, size * count);
}

// One line of a response head, as it arrives: a status line, a header line
// or the blank line that ends the head. Returning less than `length` cuts
// the transfer off at once.
size_t HttpExchange::takeHeaderLine(const char *data, size_t length)
{
    const QByteArray line = QByteArray(data, qsizetype(length));
    if (line.startsWith("HTTP/")) {
        // The head of another response (after an interim response or a
        // redirect): it is counted and kept on its own.
        m_headerBytes = 0;
        m_headerLines.clear();
    }
    m_headerBytes += qint64(length);
    if (m_headerBytes > kMaxReplyHeaderBytes) {
        m_cutOff = CutOff::Refused;
        return 0;
    }
    const QByteArray content = line.endsWith("\r\n") ? line.chopped(2)
                               : line.endsWith('\n') ? line.chopped(1)
                                                     : line;
    if (!content.isEmpty()) {
        if (!content.startsWith("HTTP/")) {
            // A folded line continues the header before it.
            if ((content.startsWith(' ') || content.startsWith('\t')) && !m_headerLines.isEmpty())
                m_headerLines.last() += ' ' + content.trimmed();
            else
                m_headerLines.append(content);
        }
        return length;
    }

    // The end of a head. An interim response, or a redirect that is
    // followed, has another response coming after it; a redirect from https
    // to http is refused at any hop.
    const int code = responseCode();
    if (code < 200)
        return length;
    const QByteArray location = headerValue("Location");
    if (isRedirect(code) && !location.isEmpty()) {
        char *current = nullptr;
        curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &current);
        const QUrl from = QUrl::fromEncoded(QByteArray(current ? current : ""));
        const QUrl to = from.resolved(QUrl::fromEncoded(location));
        if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https")) {
            m_cutOff = CutOff::Refused;
            return 0;
        }
        return length;
    }
    if (m_headersOnly) {
        m_cutOff = CutOff::HeadersIn;
        return 0;
    }
    bool known = false;
    const qint64 announced = headerValue("Content-Length").toLongLong(&known);
    const QByteArray encoding = headerValue("Content-Encoding").toLower();
    if (known && announced > kMaxReplyBodyBytes && (encoding.isEmpty() || encoding == "identity")) {
        m_cutOff = CutOff::Refused;
        return 0;
    }
    return length;
}

size_t HttpExchange::takeBody(const char *data, size_t length)
{
    if (m_headersOnly || m_body.size() + qint64(length) > kMaxReplyBodyBytes) {
        m_cutOff = m_headersOnly ? CutOff::HeadersIn : CutOff::Refused;
        return 0;
    }
    m_body.append(data, qsizetype(length));
    return length;
}

void HttpExchange::transferDone(CURLcode code)
{
    if (m_state != State::Running)
        return;
    HttpResult outcome;
    const int status = responseCode();
    const bool whole =
        (code == CURLE_OK && m_cutOff == CutOff::None) || m_cutOff == CutOff::HeadersIn;
    if (whole && status > 0) {
        outcome.outcome = HttpOutcome::Complete;
        outcome.status = status;
        outcome.headerText = headerText();
        if (!m_headersOnly)
            outcome.body = decodeBody(m_body, headerValue("Content-Type"));
    } else {
        outcome.outcome =
            code == CURLE_OPERATION_TIMEDOUT ? HttpOutcome::TimedOut : HttpOutcome::Failed;
    }
    m_body = QByteArray();
    releaseTransfer();
    finish(std::move(outcome));
}

// The value of the first header of that name in the current response head,
// trimmed; empty when there is none.
QByteArray HttpExchange::headerValue(const QByteArray &name) const
{
    for (const QByteArray &line : m_headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QString HttpExchange::headerText() const
{
    QString text;
    for (const QByteArray &line : m_headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        text += QString::fromLatin1(line.left(colon).trimmed()) + QStringLiteral(": ") +
                QString::fromLatin1(line.mid(colon + 1).trimmed()) + QStringLiteral("\r\n");
    }
    return text;
}

int HttpExchange::responseCode() const
{
    long code = 0;
    if (m_easy)
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    return int(code);
}

void HttpExchange::finish(HttpResult result)
{
    if (m_state != State::Running)
        return;
    m_state = State::Reporting;
    m_result = std::move(result);
    // The report goes out from the event loop: never from inside start(),
    // and never from inside libcurl.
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

// Takes the transfer out of the multi handle (closing its connection) and
// frees it. Never called from inside libcurl: callbacks only mark the cut-off.
void HttpExchange::releaseTransfer()
{
    if (m_easy) {
        if (m_client && m_client->m_multi)
            m_client->m_multi->remove(m_easy);
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    curl_slist_free_all(m_requestHeaders);
    m_requestHeaders = nullptr;
    m_postBody = QByteArray();
}

// ---------------------------------------------------------------------------

HttpClient::HttpClient(QObject *parent) : QObject(parent), m_multi(new CurlMulti(this)) {}

HttpClient::~HttpClient()
{
    // The exchanges end before the multi handle that runs them.
    const QList<HttpExchange *> exchanges =
        findChildren<HttpExchange *>(Qt::FindDirectChildrenOnly);
    for (HttpExchange *exchange : exchanges)
        exchange->abort();
    delete m_multi;
    m_multi = nullptr;
}

HttpExchange *HttpClient::start(const HttpRequest &request)
{
    auto *exchange = new HttpExchange(request, this);
    exchange->begin(request);
    return exchange;
}

void HttpClient::setExtraAuthorities(const QByteArray &pem)
{
    m_extraAuthorities = pem;
}

} // namespace marovi
