// vendor-service: a local stand-in for the lottery plan service, so that the
// client can be run and tested on one machine. See usage() for what it serves.
#include "accountstore.h"
#include "vendorservice.h"

#include <QDir>
#include <QString>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// Used both as the starting value of options.port and in the usage text.
constexpr int kDefaultPort = 8417;

// The folder is vendor-data beside the executable, found through the /proc/self/exe link; when
// that link cannot be read it sits in the working directory, and if even that is unknown the empty
// path leaves a relative vendor-data.
std::string defaultDataFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder =
        error ? std::filesystem::current_path(error) : program.parent_path();
    return (folder / "vendor-data").string();
}

void usage(std::FILE *to)
{
    // The default folder is worked out at each call, so the text shows the one this run would use.
    std::fprintf(to,
                 "Usage: vendor-service [--port N] [--data DIR] [--verbose]\n"
                 "\n"
                 "Stand-in for the lottery plan service of the client, on 127.0.0.1.\n"
                 "\n"
                 "  --port N    port to listen on (default %d)\n"
                 "  --data DIR  folder of accounts.json, the accounts made by sign-up\n"
                 "              (default: vendor-data beside this program,\n"
                 "              %s)\n"
                 "  --verbose   one line on stderr per request (passwords masked)\n"
                 "  --help      show this text\n"
                 "\n"
                 "Answers:\n"
                 "  .../spcenter/caieventhandle.php  act=kestro_zt_info: service information\n"
                 "                                   (JSON); any other act: 400 {\"error\":...}\n"
                 "  .../spcenter/taviksso.php        a=login_2016 (login), a=reg (sign-up);\n"
                 "                                   plain text, values in GBK\n"
                 "  /plan?u=ACCOUNT&p=PASSWORD       the plan page\n"
                 "  anything else                    a short text\n"
                 "The account demo, password demo, is built in; sign-ups add others.\n"
                 "Every reply carries a Date header, so the service is also a time source.\n"
                 "Exit status: 0 when stopped by SIGINT or SIGTERM, 1 when the port or the\n"
                 "data folder cannot be used, 2 for a wrong command line.\n",
                 kDefaultPort, defaultDataFolder().c_str());
}

bool parsePort(const std::string &text, int *port)
{
    char *end = nullptr;
    // The whole text must be a decimal number from 1 to 65535: "80x" fails because end stops at x,
    // "0" and "70000" fail the range, and an overflowing value comes back as LONG_MAX and fails it
    // too; strtol still skips leading spaces and takes a sign, so " 80" and "+80" pass.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 65535)
        return false;
    *port = int(value);
    return true;
}

int badCommandLine(const std::string &why)
{
    std::fprintf(stderr, "vendor-service: %s\n\n", why.c_str());
    usage(stderr);
    // Status 2 is the one usage gives for a wrong command line.
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    vendor::ServiceOptions options;
    options.port = kDefaultPort;
    std::string dataFolder = defaultDataFolder();

    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string value;
        bool hasValue = false;
        const std::size_t equals = argument.find('=');
        // Only arguments starting with -- are split, at the first equals sign: "--data=a=b" gives
        // --data with the value a=b, while "-h=1" stays whole and is an unknown option.
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            hasValue = true;
        }
        // Without an inline value the next argument is consumed and i moves past it, so a value
        // beginning with -- is not read as an option; an option at the end of the line gets no
        // value.
        const auto takeValue = [&]() {
            if (!hasValue && i + 1 < argc) {
                value = argv[++i];
                hasValue = true;
            }
            return hasValue;
        };
        // A value given to --help or --verbose, as in --verbose=1, is dropped, since their names
        // match once split.
        if (argument == "--help" || argument == "-h") {
            usage(stdout);
            return 0;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--port") {
            if (!takeValue() || !parsePort(value, &options.port))
                return badCommandLine("--port needs a number from 1 to 65535");
        } else if (argument == "--data") {
            if (!takeValue() || value.empty())
                return badCommandLine("--data needs a folder");
            dataFolder = value;
        } else {
            return badCommandLine("unknown option " + std::string(argv[i]));
        }
    }

    const QString folder = QString::fromStdString(dataFolder);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "vendor-service: cannot create the data folder %s\n",
                     dataFolder.c_str());
        return 1;
    }
    vendor::AccountStore accounts(folder);
    QString loadError;
    // The port is never bound when the accounts file fails to load; the run ends with status 1.
    if (!accounts.load(&loadError)) {
        std::fprintf(stderr, "vendor-service: %s\n", qPrintable(loadError));
        return 1;
    }

    // SIGINT and SIGTERM are taken by one waiting thread that stops the
    // server; blocked before any other thread exists so that all inherit it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vendor::VendorService service(options, accounts);
    std::string bindError;
    // bind comes before run so that a failed bind ends with status 1 before anything is served.
    if (!service.bind(&bindError)) {
        std::fprintf(stderr, "vendor-service: %s\n", bindError.c_str());
        return 1;
    }

    // Accounts are on disk after every sign-up, so once no sign-up is being
    // written the process may end at once; waiting for the server loop would
    // mean waiting for idle keep-alive connections to time out.
    const auto endProcess = [&accounts]() {
        // whenIdle holds the store's lock while the action runs, so the process ends between
        // sign-ups and no add can start afterwards; _Exit runs no destructors or atexit handlers,
        // hence the flush of buffered output first.
        accounts.whenIdle([] {
            std::fflush(nullptr);
            std::_Exit(0);
        });
    };
    std::thread([&service, endProcess, stopSignals]() {
        int signal = 0;
        // sigwait takes the blocked signal here instead of a handler; which of the two arrived
        // does not matter.
        sigwait(&stopSignals, &signal);
        service.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // replies under way
        endProcess();
    }).detach();

    service.run();
    // endProcess never returns, as _Exit ends the process inside it, so the return below is not
    // reached.
    endProcess(); // the same ending, so that neither thread outlives the objects
    return 0;
}
