// Another user's process against a client's one-instance channel, for the
// test that starts it as nobody before the client: it tries to take the
// socket's place and the lock's, and to open many connections, then holds
// whatever it got until its standard input closes. Prints what it managed.
// Arguments: socket path, connections to try.
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <memory>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString path = args[1];
    QLocalServer server;
    const bool bound = server.listen(path);
    QFile lock(path + QStringLiteral(".lock"));
    const bool locked = lock.open(QIODevice::ReadWrite);
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    int connected = 0;
    for (int i = 0; i < args[2].toInt(); ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        if (socket->waitForConnected(100))
            ++connected;
        sockets.push_back(std::move(socket));
    }
    std::printf("bound=%d locked=%d connected=%d\n", int(bound), int(locked), connected);
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
