// The session bus, decided before anything of the program asks for it.
//
// Qt connects to the session bus, and waits for it, from many places (the
// accessibility bridge, the tray icon, the export on the bus). A bus that
// accepts connections but does not answer (a stopped daemon) would hold the
// program there without end, and a desktop without a bus address would
// have libdbus start a bus daemon of its own that outlives the program.
// So the bus is looked at once, with a time limit, and when there is none
// that answers, the program runs without one.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace marovi {

// How long the session bus may take to answer the first question.
inline constexpr std::chrono::milliseconds kSessionBusAnswerLimit{1500};

struct SessionBusChoice {
    // The bus address the program was started with; none when unset.
    std::optional<QByteArray> startAddress;
    // Why the program runs without a session bus; empty when it has one.
    QString withoutBus;
};

// Chooses the session bus for this process and sets DBUS_SESSION_BUS_ADDRESS
// to it: the address the program was given when the bus there answers
// within `limit` (a Unix socket address is asked; others are taken as they
// are); without an address, the user's bus at $XDG_RUNTIME_DIR/bus when
// that is a socket of the user's. Otherwise the address is set to one that
// connects to nothing at once, so that no bus is waited for or started.
// Must run before the application object exists.
SessionBusChoice chooseSessionBus(std::chrono::milliseconds limit = kSessionBusAnswerLimit);

} // namespace marovi
