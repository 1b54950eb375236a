// Where a top-level window was last, brought back: its size, its place on
// the desktop and whether it was maximized, kept in a WindowStateFile. The
// state is taken once the window has stayed put for a moment (a move or a
// resize comes as many events) and saved then, and on demand.
#pragma once

#include "desktop/windowstatefile.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <chrono>
#include <optional>

class QWidget;

namespace marovi {

// How long a window stays put before its state is saved.
inline constexpr std::chrono::milliseconds kPlacementSaveDelay{1000};

class WindowPlacement : public QObject
{
    Q_OBJECT
public:
    // Watches window, whose state file is file. window owns the placement.
    WindowPlacement(QWidget *window, WindowStateFile file,
                    std::chrono::milliseconds saveDelay = kPlacementSaveDelay);

    // Before the window first shows: the state saved, on a screen that shows
    // it. Without a saved state the window is left as it is.
    void restore();
    // Before the window shows again, hidden or minimized: the state it had
    // last, on a screen that shows it.
    void prepareToShow();
    // Takes the window's state and saves it when it differs from what was
    // read or saved last. False when that write failed.
    bool save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the window's state while it shows, or as it is hidden.
    void capture(bool hiding = false);
    void apply(const WindowState &state);

    QWidget *m_window;
    WindowStateFile m_file;
    QTimer m_settle;
    WindowState m_state;
    std::optional<WindowState> m_saved;
    bool m_shown = false;
};

// Where a window saved at saved shows, among the screens' available areas:
// where it was while its top band (a title bar's height, by which it is
// taken to be moved) shows on one of them, at least half of that height
// over 100 pixels of width (its whole width when narrower); otherwise
// centred on fallback, no larger than it.
QRect placeOnScreens(const QRect &saved, const QList<QRect> &screens, const QRect &fallback);

} // namespace marovi
