#include "ui/windowplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace marovi {

namespace {

// The top band of a window by which it is taken, and how much of it must
// show on a screen.
constexpr int kGripHeight = 32;
constexpr int kGripWidth = 100;

// Wayland tells a program neither where its windows are nor lets it place
// them.
bool platformPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QRect primaryArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

WindowPlacement::WindowPlacement(QWidget *window, WindowStateFile file,
                                 std::chrono::milliseconds saveDelay)
    : QObject(window), m_window(window), m_file(std::move(file))
{
    m_state.size = window->size();
    m_settle.setSingleShot(true);
    m_settle.setInterval(saveDelay);
    connect(&m_settle, &QTimer::timeout, this, &WindowPlacement::save);
    window->installEventFilter(this);
}

void WindowPlacement::restore()
{
    const std::optional<WindowState> saved = m_file.read();
    if (!saved)
        return;
    m_saved = saved;
    apply(*saved);
}

void WindowPlacement::prepareToShow()
{
    if (!m_shown)
        return;
    // As it was when hidden, on a screen there is now.
    if (!m_window->isVisible())
        apply(m_state);
    else if (m_window->isMinimized() && m_state.maximized)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

bool WindowPlacement::save()
{
    m_settle.stop();
    capture();
    // A window never shown has no state of its own yet.
    if (!m_shown || m_saved == m_state)
        return true;
    if (!m_file.write(m_state))
        return false;
    m_saved = m_state;
    return true;
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            m_shown = true;
            m_settle.start();
            break;
        case QEvent::Hide:
            // The state it comes back to.
            capture(true);
            break;
        case QEvent::WindowStateChange:
            // Whether it is maximized, at once: a window minimized next no
            // longer tells.
            capture();
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
            if (m_shown)
                m_settle.start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::capture(bool hiding)
{
    // Hidden, only the program changes the window; minimized, the window
    // system may no longer tell whether it was maximized: the state taken
    // before stands.
    if (!m_shown || (!hiding && !m_window->isVisible()) || m_window->isMinimized())
        return;
    const Qt::WindowStates states = m_window->windowState();
    m_state.maximized = states.testFlag(Qt::WindowMaximized);
    // Maximized or full screen, the size and place are the screen's: the
    // window's own are those it comes back to when restored.
    const QRect geometry = states & (Qt::WindowMaximized | Qt::WindowFullScreen)
                               ? m_window->normalGeometry()
                               : m_window->geometry();
    if (!geometry.isValid())
        return;
    m_state.size = geometry.size();
    if (platformPlacesWindows())
        m_state.position = geometry.topLeft();
}

void WindowPlacement::apply(const WindowState &state)
{
    m_state = state;
    const QRect fallback = primaryArea();
    if (state.position && platformPlacesWindows()) {
        const QRect place =
            placeOnScreens(QRect(*state.position, state.size), availableAreas(), fallback);
        m_window->setGeometry(place);
        m_state.position = place.topLeft();
    } else {
        m_window->resize(fallback.isEmpty() ? state.size : state.size.boundedTo(fallback.size()));
    }
    m_state.size = m_window->size();
    if (state.maximized)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

QRect placeOnScreens(const QRect &saved, const QList<QRect> &screens, const QRect &fallback)
{
    const int gripHeight = std::min(kGripHeight, saved.height());
    const QRect grip(saved.topLeft(), QSize(saved.width(), gripHeight));
    for (const QRect &screen : screens) {
        const QRect shown = grip & screen;
        if (shown.width() >= std::min(kGripWidth, saved.width()) &&
            shown.height() >= (gripHeight + 1) / 2)
            return saved;
    }
    if (fallback.isEmpty())
        return saved;
    QRect place(QPoint(), saved.size().boundedTo(fallback.size()));
    place.moveCenter(fallback.center());
    return place;
}

} // namespace marovi
