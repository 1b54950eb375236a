// The login panel: account and password, and the buttons to log in, to go
// to the sign-up panel and to close. The window places it.
#pragma once

#include <QFrame>

class QLineEdit;
class QPushButton;

namespace marovi {

class AccountService;
class MessageBoxes;
struct SavedLogin;

class LoginPanel : public QFrame
{
    Q_OBJECT
public:
    // Built hidden on parent; logs in through service. The arguments must
    // outlive the panel.
    LoginPanel(QWidget *parent, AccountService *service, MessageBoxes *messages);

    // Shows the panel, with the keyboard at its first empty box.
    void open();
    // Fills the boxes with the values that are not empty.
    void offer(const SavedLogin &login);
    // Fills both boxes.
    void fill(const QString &account, const QString &password);

signals:
    // The "注册" button: the user wants the sign-up panel.
    void signUpChosen();
    // The close button, or Escape.
    void closeChosen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void logIn();
    void requestDone();

    AccountService *m_service;
    MessageBoxes *m_messages;
    QLineEdit *m_account = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_logIn = nullptr;
    QPushButton *m_goToSignUp = nullptr;
};

} // namespace marovi
