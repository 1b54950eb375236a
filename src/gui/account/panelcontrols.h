// The controls of the login and sign-up panels, made alike: captions, text
// boxes and buttons placed in twips on their panel.
#pragma once

#include <QColor>
#include <QPushButton>

class QFrame;
class QLineEdit;
class QWidget;

namespace marovi {

class ClickableLabel;

// The panel itself: a boxed frame that fills its background, hidden, above
// the widgets made before it.
void setUpPanelFrame(QFrame *frame, const char *name);
// A caption named labelObjectName(number).
ClickableLabel *makeCaption(QWidget *panel, int number, const char *text, int left, int top,
                            int width, int height);
// A text box in Arial with dark grey text on `background`.
QLineEdit *makeTextBox(QWidget *panel, const char *name, int left, int top, int width, int height,
                       const QColor &background);
QPushButton *makeButton(QWidget *panel, const char *name, const char *text, int left, int top,
                        int width, int height);
// Dark grey text on `background`, for boxes and lists.
void colourBox(QWidget *box, const QColor &background);
// Runs `run` on a click of `button`, unless the button's panel is hidden
// (an assistive tool can press what no one can see).
template <typename Run>
void onVisibleClick(QPushButton *button, QObject *context, Run run)
{
    QObject::connect(button, &QPushButton::clicked, context, [button, run] {
        if (button->isVisibleTo(button->window()))
            run();
    });
}

} // namespace marovi
