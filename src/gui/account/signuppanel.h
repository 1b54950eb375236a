// The sign-up panel: account, password, e-mail address, lottery platform
// and the account there, and the buttons to sign up and to cancel. The
// window places it.
#pragma once

#include <QFrame>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace marovi {

class AccountService;
class LoginPanel;
class MessageBoxes;

class SignUpPanel : public QFrame
{
    Q_OBJECT
public:
    // Built hidden on parent; signs up through service. The arguments must
    // outlive the panel.
    SignUpPanel(QWidget *parent, AccountService *service, MessageBoxes *messages);

    // Shows the panel, with the keyboard at its first box.
    void open();
    // Fills the platform list; an empty list changes nothing.
    void setPlatformList(const QString &platformList);

signals:
    // The cancel button, or Escape.
    void closeChosen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void signUp();
    void requestDone();

    AccountService *m_service;
    MessageBoxes *m_messages;
    QString m_platformList;
    QLineEdit *m_account = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_email = nullptr;
    QComboBox *m_platform = nullptr;
    QLineEdit *m_platformAccount = nullptr;
    QPushButton *m_signUp = nullptr;
    QPushButton *m_cancel = nullptr;
};

// The two panels as the window shows them, one at a time: the login
// panel's "注册" opens the sign-up panel, an accepted sign-up opens the login
// panel with its account and password filled in, and a close hides both.
void pairPanels(LoginPanel *login, SignUpPanel *signUp, AccountService *service);
// Opens one panel of the pair and hides the other.
void openLoginPanel(LoginPanel *login, SignUpPanel *signUp);
void openSignUpPanel(LoginPanel *login, SignUpPanel *signUp);

} // namespace marovi
