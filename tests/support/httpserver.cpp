#include "support/httpserver.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

namespace marovi::test {

namespace {

// A self-signed certificate (CA:TRUE) for IP 127.0.0.1 and DNS localhost,
// valid from 2000 to 2999, with its EC P-256 key. Test use only.
const char kCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQGgAwIBAgIUEI1EsrX544DDCniPpBn1ImldB2YwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTAwMDEwMTAwMDAwMFoYDzI5OTkxMjMx
MDAwMDAwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARZRxqOpO5AoK5Fft9QvWc4hIrjasB9eYLIoPSqAAKuJZbfuOykDX8f
sPhHmVejEZDpYr/llglwDuGwzM+tCd6boy8wLTAaBgNVHREEEzARhwR/AAABggls
b2NhbGhvc3QwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiAoHwQA
+8w49itGKze1OtVBIf7ZXN2jjWWfr/iuKrjAYQIhALeuIZSa7W28pCnZ5TAmAK9w
KH6xig1A2TSY7kV23G/t
-----END CERTIFICATE-----
)";

const char kPrivateKeyPem[] = R"(-----BEGIN EC PRIVATE KEY-----
MHcCAQEEIIO26RLid3sxQOpIleK6pR21k2wu65Cj9s4kusEALr95oAoGCCqGSM49
AwEHoUQDQgAEWUcajqTuQKCuRX7fUL1nOISK42rAfXmCyKD0qgACriWW37jspA1/
H7D4R5lXoxGQ6WK/5ZYJcA7hsMzPrQnemw==
-----END EC PRIVATE KEY-----
)";

// Headers that cpp-httplib adds to a request on its own.
bool isServerAddedHeader(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

QByteArray toBytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

// ---------------------------------------------------------------------------

ScriptedResponse ScriptedResponse::text(const QByteArray &body, int status,
                                        const QByteArray &contentType)
{
    ScriptedResponse response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    return response;
}

ScriptedResponse ScriptedResponse::redirect(const QByteArray &location, int status)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.append({"Location", location});
    return response;
}

ScriptedResponse ScriptedResponse::silence(int delayMs)
{
    ScriptedResponse response = text("late");
    response.delayMs = delayMs;
    return response;
}

ScriptedResponse &ScriptedResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray RecordedRequest::decodedTarget() const
{
    return QByteArray::fromPercentEncoding(target);
}

// ---------------------------------------------------------------------------

struct ScriptedHttpServer::Impl {
    Scheme scheme = Scheme::Http;
    std::unique_ptr<QTemporaryDir> certificateDir;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = -1;

    mutable std::mutex mutex;
    mutable std::condition_variable changed; // a request arrived, or stopping
    bool stopping = false;
    std::map<QByteArray, ScriptedResponse> responses;
    ScriptedResponse defaultResponse = ScriptedResponse::text("no scripted response", 404);
    QList<RecordedRequest> requests;

    // Sleeps ms unless the server stops first; false when it stops.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    bool isStopping() const
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        RecordedRequest recorded;
        recorded.method = toBytes(req.method);
        recorded.target = toBytes(req.target);
        const qsizetype question = recorded.target.indexOf('?');
        recorded.path = question < 0 ? recorded.target : recorded.target.left(question);
        recorded.query = question < 0 ? QByteArray() : recorded.target.mid(question + 1);
        for (const auto &[name, value] : req.headers) {
            if (!isServerAddedHeader(name))
                recorded.headers.append({toBytes(name), toBytes(value)});
        }
        recorded.body = toBytes(req.body);

        ScriptedResponse response;
        {
            std::lock_guard lock(mutex);
            const auto found = responses.find(recorded.path);
            response = found != responses.end() ? found->second : defaultResponse;
            requests.append(recorded);
        }
        changed.notify_all();

        // The response goes out exactly as scripted: no compression.
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");

        if (response.delayMs > 0 && !pause(response.delayMs)) {
            res.status = 503;
            return;
        }
        res.status = response.status;
        for (const auto &[name, value] : response.headers)
            res.headers.emplace(name.toStdString(), value.toStdString());

        const bool plain =
            response.trickleBytes <= 0 && response.dropAfterBytes < 0 && !response.chunked;
        if (plain || response.body.isEmpty()) {
            res.body = response.body.toStdString();
            if (res.body.empty() && !res.has_header("Content-Length"))
                res.headers.emplace("Content-Length", "0");
            return;
        }
        const auto body = std::make_shared<QByteArray>(response.body);
        const qsizetype sendLimit = response.dropAfterBytes >= 0
                                        ? qMin(response.dropAfterBytes, body->size())
                                        : body->size();
        const int piece = response.trickleBytes;
        const int interval = response.trickleIntervalMs;
        const bool chunked = response.chunked;
        res.content_length_ = chunked ? 0 : size_t(body->size());
        res.is_chunked_content_provider_ = chunked;
        res.content_provider_ = [this, body, sendLimit, piece, interval,
                                 chunked](size_t offset, size_t, httplib::DataSink &sink) {
            if (qsizetype(offset) >= sendLimit || isStopping())
                return false; // drop the connection in the middle of the body
            if (offset > 0 && interval > 0 && !pause(interval))
                return false;
            qsizetype length = sendLimit - qsizetype(offset);
            if (piece > 0)
                length = qMin<qsizetype>(length, piece);
            if (!sink.write(body->constData() + offset, size_t(length)))
                return false;
            if (chunked && qsizetype(offset) + length >= body->size())
                sink.done();
            return true;
        };
    }
};

ScriptedHttpServer::ScriptedHttpServer(Scheme scheme) : d(std::make_unique<Impl>())
{
    // A client that goes away while a response is written must not end the
    // test program.
    std::signal(SIGPIPE, SIG_IGN);

    d->scheme = scheme;
    if (scheme == Scheme::Https) {
        d->certificateDir = std::make_unique<QTemporaryDir>();
        for (const auto &[name, text] :
             {std::pair{"cert.pem", kCertificatePem}, std::pair{"key.pem", kPrivateKeyPem}}) {
            QFile file(d->certificateDir->filePath(QLatin1String(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        }
    }
    listenOn(0);
}

void ScriptedHttpServer::listenOn(int port)
{
    if (d->scheme == Scheme::Https) {
        const QString certPath = d->certificateDir->filePath(QStringLiteral("cert.pem"));
        const QString keyPath = d->certificateDir->filePath(QStringLiteral("key.pem"));
        d->server = std::make_unique<httplib::SSLServer>(certPath.toLocal8Bit().constData(),
                                                         keyPath.toLocal8Bit().constData());
    } else {
        d->server = std::make_unique<httplib::Server>();
    }
    if (!d->server->is_valid())
        return;

    const auto handler = [impl = d.get()](const httplib::Request &req, httplib::Response &res) {
        impl->handle(req, res);
    };
    const std::string any = "[\\s\\S]*";
    d->server->Get(any, handler);
    d->server->Post(any, handler);
    d->server->Put(any, handler);
    d->server->Patch(any, handler);
    d->server->Delete(any, handler);
    d->server->Options(any, handler);
    // One request per connection ("Connection: close"): stopping the server
    // then never waits for a client that keeps an idle connection open.
    d->server->set_keep_alive_max_count(1);

    if (port > 0)
        d->port = d->server->bind_to_port("127.0.0.1", port) ? port : -1;
    else
        d->port = d->server->bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return;
    d->thread = std::thread([server = d->server.get()] { server->listen_after_bind(); });
    // Wait until the accept loop runs, so that stop() cannot come first.
    while (!d->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ScriptedHttpServer::stopListening()
{
    if (d->thread.joinable()) {
        d->server->stop();
        d->thread.join();
    }
}

void ScriptedHttpServer::setRefusing(bool refusing)
{
    if (refusing) {
        stopListening();
    } else if (!d->thread.joinable() && d->port > 0) {
        listenOn(d->port);
    }
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->changed.notify_all();
    stopListening();
}

bool ScriptedHttpServer::isListening() const
{
    return d->thread.joinable();
}

quint16 ScriptedHttpServer::port() const
{
    return d->port > 0 ? quint16(d->port) : 0;
}

QString ScriptedHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(d->scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
}

QString ScriptedHttpServer::closedUrl(const QString &pathAndQuery)
{
    ScriptedHttpServer closed;
    return closed.url(pathAndQuery);
}

QString ScriptedHttpServer::url(const QString &pathAndQuery) const
{
    return baseUrl() + pathAndQuery;
}

void ScriptedHttpServer::setResponse(const QByteArray &path, const ScriptedResponse &response)
{
    std::lock_guard lock(d->mutex);
    d->responses[path] = response;
}

void ScriptedHttpServer::setDefaultResponse(const ScriptedResponse &response)
{
    std::lock_guard lock(d->mutex);
    d->defaultResponse = response;
}

void ScriptedHttpServer::reset()
{
    std::lock_guard lock(d->mutex);
    d->responses.clear();
    d->defaultResponse = ScriptedResponse::text("no scripted response", 404);
    d->requests.clear();
}

QList<RecordedRequest> ScriptedHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

int ScriptedHttpServer::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->requests.size());
}

bool ScriptedHttpServer::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this, count] { return d->requests.size() >= count; });
}

QByteArray ScriptedHttpServer::certificatePem()
{
    return QByteArray(kCertificatePem);
}

void ScriptedHttpServer::trustCertificateInQt()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(certificatePem());
    QList<QSslCertificate> authorities = configuration.caCertificates();
    for (const QSslCertificate &certificate : certificates) {
        if (!authorities.contains(certificate))
            authorities.append(certificate);
    }
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace marovi::test
