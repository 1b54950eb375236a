// Qt's own texts in Chinese: the standard buttons of the program's message
// boxes, as the user sees them.
#include "app/qttranslations.h"
#include "support/testmain.h"
#include "ui/messageboxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

using namespace marovi;

// Checks that installQtTranslations gives the program's message boxes Chinese button texts, and
// that a folder without translations leaves Qt's English ones.
class QtTranslationsTest : public QObject
{
    Q_OBJECT

private:
    // The texts of the buttons of the next modal box, which is then
    // answered with Cancel.
    static void readNextBox(QStringList &texts)
    {
        // The zero-delay timer fires only once the box's own modal loop is running, so readNextBox
        // must be called before the call that opens the box.
        QTimer::singleShot(0, qApp, [&texts] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton *button : box->buttons())
                texts << button->text();
            // Sorting makes the comparison independent of the order in which the box lays out its
            // buttons.
            texts.sort();
            // Cancel makes confirm return false; a box offering only OK, such as information's, is
            // closed with OK.
            if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
                cancel->click();
            else
                box->button(QMessageBox::Ok)->click();
        });
    }

private slots:
    // Deleting each translator found under qApp also removes it from the application, so the next
    // test starts with Qt's own texts.
    void cleanup() { qDeleteAll(qApp->findChildren<QTranslator *>()); }

    void closeQuestionReadsChinese()
    {
        QVERIFY(installQtTranslations(*qApp));
        QWidget parent;
        QtMessageBoxes boxes(&parent);

        QStringList texts;
        readNextBox(texts);
        QVERIFY(!boxes.confirm(QStringLiteral("确认退出?"), QStringLiteral("Marovi - 关闭提示")));
        QStringList expected{QStringLiteral("确定"), QStringLiteral("取消")};
        expected.sort();
        QCOMPARE(texts, expected);

        texts.clear();
        readNextBox(texts);
        boxes.information(QStringLiteral("请输入用户名和密码以登陆软件"));
        QCOMPARE(texts, QStringList{QStringLiteral("确定")});
    }

    void withoutTheTranslationsQtsOwnTextsStay()
    {
        QTemporaryDir empty;
        // An empty folder holds no translation files, so installing fails.
        QVERIFY(!installQtTranslations(*qApp, empty.path()));
        QMessageBox box(QMessageBox::NoIcon, QString(), QString(),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
    }
};

MAROVI_TEST_MAIN(QtTranslationsTest)
#include "tst_qttranslations.moc"
