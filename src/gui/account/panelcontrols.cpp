/*
 * Builds the controls of the login and sign-up panels the same way: each control is made as a
 * child of the panel, named, and placed in twips through placeTwips, and text boxes get the Arial
 * font and the box colours.
 */
#include "account/panelcontrols.h"

#include "ui/labelstrip.h"
#include "ui/twips.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace marovi {

namespace {

// Set for both the Text and ButtonText roles, so line edits and combo boxes show the same grey.
const QColor kBoxText(64, 64, 64);

QFont arial(const QWidget *widget)
{
    QFont font = widget->font();
    // Keeps the size and style of the widget's font and changes only the family, with Liberation
    // Sans taken where Arial is absent.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    return font;
}

} // namespace

void setUpPanelFrame(QFrame *frame, const char *name)
{
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    // Panels start hidden; their open() shows them.
    frame->hide();
    // The panels stack above the browser.
    frame->raise();
}

ClickableLabel *makeCaption(QWidget *panel, int number, const char *text, int left, int top,
                            int width, int height)
{
    auto *caption = new ClickableLabel(panel);
    caption->setObjectName(labelObjectName(number));
    caption->setText(QString::fromUtf8(text));
    placeTwips(caption, left, top, width, height);
    return caption;
}

QLineEdit *makeTextBox(QWidget *panel, const char *name, int left, int top, int width, int height,
                       const QColor &background)
{
    auto *box = new QLineEdit(panel);
    box->setObjectName(QString::fromLatin1(name));
    placeTwips(box, left, top, width, height);
    box->setFont(arial(panel));
    colourBox(box, background);
    return box;
}

QPushButton *makeButton(QWidget *panel, const char *name, const char *text, int left, int top,
                        int width, int height)
{
    auto *button = new QPushButton(QString::fromUtf8(text), panel);
    button->setObjectName(QString::fromLatin1(name));
    // The panels handle Enter through their own event filters, so the button is kept from acting
    // as a default button.
    button->setAutoDefault(false);
    placeTwips(button, left, top, width, height);
    return button;
}

void colourBox(QWidget *box, const QColor &background)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, kBoxText);
    palette.setColor(QPalette::ButtonText, kBoxText);
    palette.setColor(QPalette::Base, background);
    // The Button role is set too, so a combo box's face gets the same background.
    palette.setColor(QPalette::Button, background);
    box->setPalette(palette);
}

} // namespace marovi
