/*
 * Replaces the accessible interface of the application object with one whose children are only the
 * windows that windows() keeps. childCount, child and indexOfChild each rebuild that list, so an
 * index holds only while the set of windows stays the same between calls. prepareAccessibility
 * installs the factory and sets the environment switch, leaving any value already set.
 */
#include "ui/accessibleapplication.h"

#include <QAccessibleObject>
#include <QGuiApplication>
#include <QWindow>

namespace marovi {

namespace {

class AccessibleApplication : public QAccessibleApplication
{
public:
    int childCount() const override { return int(windows().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QObjectList roots = windows();
        if (index < 0 || index >= roots.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(roots.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // -1 for a null child or for one whose object is not listed, as indexOf gives.
        return child ? int(windows().indexOf(child->object())) : -1;
    }

private:
    // The roots of the top-level windows that are listed, in the order of
    // the application's windows.
    static QObjectList windows()
    {
        QObjectList roots;
        const QWindowList all = QGuiApplication::topLevelWindows();
        for (QWindow *window : all) {
            if (window->type() == Qt::Popup || window->type() == Qt::Desktop)
                continue;
            QAccessibleInterface *root = window->accessibleRoot();
            if (!root || !root->object())
                continue;
            if (window->isVisible() || root->object()->isWidgetType())
                roots << root->object();
        }
        return roots;
    }
};

QAccessibleInterface *applicationAccessible(const QString &, QObject *object)
{
    // Only the application object gets the replacement; nullptr leaves every other object to Qt's
    // other factories and defaults.
    if (object && object == QCoreApplication::instance())
        return new AccessibleApplication;
    return nullptr;
}

} // namespace

void prepareAccessibility()
{
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QAccessible::installFactory(applicationAccessible);
}

} // namespace marovi
