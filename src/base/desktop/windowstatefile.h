// Where the main window was last: its size, its place on the desktop and
// whether it was maximized. Kept in a state file of its own (not the
// settings file) under the user's XDG state folder, as JSON:
//   {"width": 1015, "height": 610, "x": 120, "y": 80, "maximized": false}
// "x" and "y" are absent where the window system tells no places (Wayland).
#pragma once

#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <optional>

namespace marovi {

struct WindowState {
    // The size of the window's client area when it is neither maximized nor
    // minimized.
    QSize size;
    // Its top left corner on the desktop, when known.
    std::optional<QPoint> position;
    bool maximized = false;

    bool operator==(const WindowState &other) const
    {
        return size == other.size && position == other.position && maximized == other.maximized;
    }
    bool operator!=(const WindowState &other) const { return !(*this == other); }
};

class WindowStateFile
{
public:
    explicit WindowStateFile(QString path) : m_path(std::move(path)) {}

    QString path() const { return m_path; }

    // The state saved; nothing when the file is missing, unreadable or holds
    // no usable size. A size or place out of what a window can take counts
    // as none.
    std::optional<WindowState> read() const;
    // Saves state, creating the folders on the way, readable by their owner
    // only; the file itself is replaced, never written through a link.
    bool write(const WindowState &state) const;

    // $XDG_STATE_HOME/marovi/window.json, ~/.local/state/marovi/window.json
    // by default.
    static QString defaultPath(const QProcessEnvironment &environment);

private:
    QString m_path;
};

} // namespace marovi
