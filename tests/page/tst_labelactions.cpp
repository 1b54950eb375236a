// The label dispatcher and the copy commands over a scripted page.
#include "app/appstate.h"
#include "app/tavik.h"
#include "page/pagescript.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/testmain.h"

#include <QClipboard>
#include <QTemporaryDir>

#include <memory>

using namespace marovi;

Q_DECLARE_METATYPE(marovi::ScriptValue)

namespace {

const QString kCodesScript = QStringLiteral("(function(){tavikMain.codesCopy.call(this);})()");
const QString kPlanScript = QStringLiteral("(function(){tavikMain.planCopy.call(this);})()");

} // namespace

class LabelActionsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    test::WindowFakes m_fakes;

    std::unique_ptr<Tavik> makeWindow(PageScript *page)
    {
        const QString closed = test::ScriptedHttpServer::closedUrl(QStringLiteral("/"));
        TavikOptions options = m_fakes.options(m_folder.path(), closed, closed);
        options.pageScript = page;
        auto window = std::make_unique<Tavik>(options);
        window->count_down.stop();
        window->set_tray_icon(true);
        m_fakes.tray.calls.clear();
        return window;
    }

private slots:
    void init() { resetAppState(); }

    void labelsOpenThePanels_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        // Visibility of the login panel and the sign-up panel afterwards.
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("signUp");
        QTest::newRow("login") << QList<int>{1} << true << false;
        QTest::newRow("sign-up") << QList<int>{2} << false << true;
        QTest::newRow("login while signing up") << QList<int>{2, 1} << true << false;
        QTest::newRow("sign-up twice") << QList<int>{2, 2} << false << true;
        QTest::newRow("other labels do nothing")
            << QList<int>{1, 0, 4, 6, 24, 99, -1} << true << false;
        QTest::newRow("nothing opened") << QList<int>{0, 3, 4, 6} << false << false;
    }

    void labelsOpenThePanels()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(bool, login);
        QFETCH(bool, signUp);
        test::FakePageScript page;
        auto window = makeWindow(&page);
        for (int index : clicks)
            window->label_action(qint16(index));
        QCOMPARE(window->frame_login->isVisibleTo(window.get()), login);
        QCOMPARE(window->frame_reg->isVisibleTo(window.get()), signUp);
        QCoreApplication::processEvents();
        QVERIFY(page.scripts.isEmpty());
        QCOMPARE(page.reads, 0);
    }

    void clicksReachTheDispatcher()
    {
        test::FakePageScript page;
        auto window = makeWindow(&page);
        window->show();
        QTest::mouseClick(window->tips_label[2], Qt::LeftButton);
        QVERIFY(window->frame_reg->isVisible());
        QTest::mouseClick(window->tips_label[1], Qt::LeftButton);
        QVERIFY(window->frame_login->isVisible());
        QVERIFY(!window->frame_reg->isVisible());
    }

    void copyCommands_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<ScriptValue>("value");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("notice");
        const QString codesDone = QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可");
        const QString codesEmpty = QStringLiteral("没有发现可以复制的投注号码，请先组号！");
        const QString planDone = QStringLiteral("计划方案已复制到剪切板，请直接ctrl+v粘贴即可");
        const QString planEmpty = QStringLiteral("没有发现计划方案，请先组号！");
        const auto text = [](const char *value) {
            return ScriptValue::string(QString::fromUtf8(value));
        };

        QTest::newRow("codes") << 5 << text("01 02 03") << true << "01 02 03" << codesDone;
        QTest::newRow("codes unfiltered") << 5 << text("01,a 02") << true << "01,a 02" << codesDone;
        QTest::newRow("codes text 0") << 5 << text("0") << true << "0" << codesDone;
        QTest::newRow("codes number")
            << 5 << ScriptValue::number(QStringLiteral("12")) << true << "12" << codesDone;
        QTest::newRow("codes undefined") << 5 << ScriptValue() << false << "before" << codesEmpty;
        QTest::newRow("codes null") << 5 << ScriptValue::null() << false << "before" << codesEmpty;
        QTest::newRow("codes empty") << 5 << text("") << false << "before" << codesEmpty;
        QTest::newRow("codes 0") << 5 << ScriptValue::number(QStringLiteral("0")) << false
                                 << "before" << codesEmpty;
        QTest::newRow("codes false")
            << 5 << ScriptValue::boolean(false) << false << "before" << codesEmpty;
        QTest::newRow("plan") << 7 << text("计划: 01-05") << true << "计划: 01-05" << planDone;
        QTest::newRow("plan text 0") << 7 << text("0") << true << "0" << planDone;
        QTest::newRow("plan number 0")
            << 7 << ScriptValue::number(QStringLiteral("0")) << false << "before" << planEmpty;
        QTest::newRow("plan undefined") << 7 << ScriptValue() << false << "before" << planEmpty;
    }

    void copyCommands()
    {
        QFETCH(int, label);
        QFETCH(ScriptValue, value);
        QFETCH(bool, copied);
        QFETCH(QString, clipboard);
        QFETCH(QString, notice);
        const QString global = label == 5 ? QStringLiteral("tzNums") : QStringLiteral("tzPlan");
        test::FakePageScript page;
        page.globals[global] = value;
        // The page's own copy function changes the global and the clipboard.
        page.onScript = [&page, global](const QString &) {
            page.globals[global] = ScriptValue::string(QStringLiteral("changed"));
            QGuiApplication::clipboard()->setText(QStringLiteral("from the page"));
        };
        auto window = makeWindow(&page);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        window->label_action(qint16(label));
        QTRY_COMPARE(m_fakes.tray.notices(), QStringList{notice});
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        const QStringList scripts =
            copied ? QStringList{label == 5 ? kCodesScript : kPlanScript} : QStringList{};
        QCOMPARE(page.scripts, scripts);
        QCOMPARE(page.reads, 1);
    }

    void copyGoesOnWhenThePageDoesNotAnswer()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("3 4"));
        auto window = makeWindow(&page);
        page.holding = true;
        window->copy_codes();
        page.release(); // the read answers
        page.answering = false;
        page.release(); // the page function never does
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3 4"));
        QCOMPARE(m_fakes.tray.notices(),
                 QStringList{QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可")});
    }
};

MAROVI_TEST_MAIN(LabelActionsTest)
#include "tst_labelactions.moc"
