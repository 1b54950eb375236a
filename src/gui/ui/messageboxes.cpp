#include "ui/messageboxes.h"

#include "constants.h"

#include <QMessageBox>

namespace marovi {

namespace {
int showBox(QWidget *parent, const QString &text, const QString &title,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon,
                    title.isEmpty() ? QString::fromUtf8(kApplicationTitle) : title, text, buttons,
                    parent);
    // Texts may come from the service: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}
} // namespace

void QtMessageBoxes::information(const QString &text, const QString &title)
{
    showBox(m_parent, text, title, QMessageBox::Ok);
}

bool QtMessageBoxes::confirm(const QString &text, const QString &title)
{
    return showBox(m_parent, text, title, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace marovi
