#include "ui/labelstrip.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace marovi {

namespace {

// The accessible side of a label: its name is its text, and a label that
// runs a command is a button with a press action, so that assistive
// technology can run it as a click does.
class ClickableLabelAccessible : public QAccessibleWidget
{
public:
    explicit ClickableLabelAccessible(ClickableLabel *label) : QAccessibleWidget(label) {}

    QAccessible::Role role() const override
    {
        return label()->isActivatable() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && label()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (label()->isActivatable() && label()->isShown())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && label()->isActivatable() && label()->isShown() &&
            label()->isEnabled()) {
            label()->activate();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction() && label()->isActivatable())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    ClickableLabel *label() const { return static_cast<ClickableLabel *>(widget()); }
};

QAccessibleInterface *clickableLabelAccessible(const QString &, QObject *object)
{
    if (auto *label = qobject_cast<ClickableLabel *>(object))
        return new ClickableLabelAccessible(label);
    return nullptr;
}

} // namespace

QString labelObjectName(int number)
{
    return QStringLiteral("tips_label_%1").arg(number);
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

ClickableLabel::ClickableLabel(QWidget *parent) : QLabel(parent)
{
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(clickableLabelAccessible);
    // Captions may come from the service: never read them as markup.
    setTextFormat(Qt::PlainText);
}

void ClickableLabel::setActivatable(bool activatable)
{
    m_activatable = activatable;
    // Tab only: a click runs the command without leaving a focus frame.
    setFocusPolicy(activatable ? Qt::TabFocus : Qt::NoFocus);
}

bool ClickableLabel::isShown() const
{
    return isVisibleTo(window());
}

void ClickableLabel::activate()
{
    if (isShown())
        emit clicked();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void ClickableLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_activatable && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                activate();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void ClickableLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // A label has no focus frame of its own: draw the style's.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

ClickableLabel *LabelStrip::add(WindowLabel name, QWidget *parent, const QString &text)
{
    auto *label = new ClickableLabel(parent);
    label->setObjectName(labelObjectName(name));
    label->setText(text);
    connect(label, &ClickableLabel::clicked, this, [this, name] { emit clicked(name); });
    m_labels.insert(name, label);
    return label;
}

} // namespace marovi
