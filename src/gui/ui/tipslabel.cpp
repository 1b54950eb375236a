#include "ui/tipslabel.h"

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
class TipsLabelAccessible : public QAccessibleWidget
{
public:
    explicit TipsLabelAccessible(TipsLabel *label) : QAccessibleWidget(label) {}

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
    TipsLabel *label() const { return static_cast<TipsLabel *>(widget()); }
};

QAccessibleInterface *tipsLabelAccessible(const QString &, QObject *object)
{
    if (auto *label = qobject_cast<TipsLabel *>(object))
        return new TipsLabelAccessible(label);
    return nullptr;
}

} // namespace

TipsLabel::TipsLabel(int index, QWidget *parent) : QLabel(parent), m_index(index)
{
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(tipsLabelAccessible);
    // Captions may come from the service: never read them as markup.
    setTextFormat(Qt::PlainText);
}

void TipsLabel::setActivatable(bool activatable)
{
    m_activatable = activatable;
    // Tab only: a click runs the command without leaving a focus frame.
    setFocusPolicy(activatable ? Qt::TabFocus : Qt::NoFocus);
}

bool TipsLabel::isShown() const
{
    return isVisibleTo(window());
}

void TipsLabel::activate()
{
    if (isShown())
        emit clicked(m_index);
}

void TipsLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void TipsLabel::keyPressEvent(QKeyEvent *event)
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

void TipsLabel::paintEvent(QPaintEvent *event)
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

TipsLabel *TipsLabels::add(int index, QWidget *parent, const QString &text)
{
    auto *label = new TipsLabel(index, parent);
    label->setObjectName(QStringLiteral("tips_label_%1").arg(index));
    label->setText(text);
    connect(label, &TipsLabel::clicked, this, &TipsLabels::clicked);
    m_labels.insert(index, label);
    return label;
}

} // namespace marovi
