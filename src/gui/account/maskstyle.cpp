#include "account/maskstyle.h"

#include <QLineEdit>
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

} // namespace

void maskWithAsterisks(QLineEdit *box)
{
    // The box's parent owns the style: made after the box, it goes after it.
    auto *style = new AsteriskMaskStyle;
    style->setParent(box->parent() ? box->parent() : box);
    box->setStyle(style);
    box->setEchoMode(QLineEdit::Password);
}

} // namespace marovi
