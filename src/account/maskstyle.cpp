#include "account/maskstyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>

namespace marovi {

namespace {

// The application's style with "*" as the password character.
class AsteriskMaskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style for every masked box, owned by the application object so that
// it outlives the boxes that use it.
QStyle *asteriskMaskStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new AsteriskMaskStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void maskWithAsterisks(QLineEdit *box)
{
    box->setStyle(asteriskMaskStyle());
    box->setEchoMode(QLineEdit::Password);
}

} // namespace marovi
