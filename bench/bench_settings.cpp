// Figures for a large settings file: a 9 MB cfg.ini of 3 million lines (two
// million of them comments, the login at the very end), read as the client
// reads it at start (the distributor code and the saved login) and saved as
// a login saves it (both keys in one replacement). Each is measured in a
// process of its own, forked for it: CPU seconds and the growth of the
// resident set at its peak, beside the same figures, in the same run, for
// the least any reader or saver of the file must do: read it whole, and read
// it whole and write it to a new file (goal: a few times the file's size,
// well under a second).
//
// Usage: bench_settings [megabytes]   (default 9)

#include "processusage.h"
#include "settings/ini.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using marovi::bench::cpuSeconds;
using marovi::bench::residentKib;

constexpr int kRuns = 3;

struct Figure {
    double cpu = 0;    // seconds
    double growth = 0; // MiB above the resident set at the start
    bool ok = false;
};

// Runs work in a forked child; its CPU time and peak growth.
Figure measure(const std::function<bool()> &work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const long before = residentKib();
        rusage start{};
        getrusage(RUSAGE_SELF, &start);
        const bool ok = work();
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        Figure figure{cpuSeconds(end) - cpuSeconds(start), double(end.ru_maxrss - before) / 1024.0,
                      ok};
        if (write(fds[1], &figure, sizeof figure) != sizeof figure)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figure figure;
    if (read(fds[0], &figure, sizeof figure) != sizeof figure)
        figure = {};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return figure;
}

// The best of a few runs, each in a new process.
Figure best(const std::function<bool()> &prepare, const std::function<bool()> &work)
{
    Figure result;
    for (int run = 0; run < kRuns; ++run) {
        if (!prepare())
            return {};
        const Figure figure = measure(work);
        if (!figure.ok)
            return {};
        if (!result.ok || figure.cpu < result.cpu)
            result.cpu = figure.cpu;
        if (!result.ok || figure.growth < result.growth)
            result.growth = figure.growth;
        result.ok = true;
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 9;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("cfg.ini"));
    const QString copy = folder.filePath(QStringLiteral("copy.ini"));

    // Three bytes a line: comments, then keys of a section, then the login.
    const qsizetype lines = qsizetype(megabytes) * 1000 * 1000 / 3;
    QByteArray content = "[daili]\ncode=abc\n;\n";
    content += QByteArray(";x\n").repeated(lines * 2 / 3);
    content += "[pad]\n";
    content += QByteArray("k=\n").repeated(lines - lines * 2 / 3);
    content += "[vip_user_info]\nlogin_user=someone\nlogin_pass=secret\n";
    const QString original = folder.filePath(QStringLiteral("original.ini"));
    {
        QFile out(original);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(original));
            return 1;
        }
    }
    // Every run starts from the same file, written anew.
    const auto prepare = [&] {
        QFile::remove(file);
        return QFile::copy(original, file);
    };
    const double size = double(content.size()) / (1024.0 * 1024.0);
    const qsizetype count = content.count('\n');
    content = QByteArray();

    const auto section = QStringLiteral("vip_user_info");
    const Figure start = best(prepare, [&] {
        return !marovi::ini::readValue(QStringLiteral("daili"), QStringLiteral("code"), file)
                    .isEmpty() &&
               !marovi::ini::readValue(section, QStringLiteral("login_user"), file).isEmpty() &&
               !marovi::ini::readValue(section, QStringLiteral("login_pass"), file).isEmpty();
    });
    const Figure save = best(prepare, [&] {
        return marovi::ini::writeValues(
            section,
            {{QStringLiteral("login_user"), QStringLiteral("another")},
             {QStringLiteral("login_pass"), QStringLiteral("password")}},
            file);
    });
    const Figure readWhole = best(prepare, [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) && !in.readAll().isEmpty();
    });
    const Figure copyWhole = best(prepare, [&] {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = in.readAll();
        QSaveFile out(copy);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    });
    if (!start.ok || !save.ok || !readWhole.ok || !copyWhole.ok) {
        std::fprintf(stderr, "a measurement failed\n");
        return 1;
    }

    std::printf("settings file: %.1f MiB, %lld lines; best of %d runs, each in a new process\n",
                size, qlonglong(count), kRuns);
    const auto line = [size](const char *what, const Figure &figure) {
        std::printf("%-44s %6.3f CPU-s  %+7.1f MiB (%.1f x the file)\n", what, figure.cpu,
                    figure.growth, figure.growth / size);
    };
    line("start: code, login_user, login_pass read", start);
    line("login saved (two keys, one replacement)", save);
    line("reference: the file read whole", readWhole);
    line("reference: read whole, written to a new file", copyWhole);
    return 0;
}
