#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zormina {

class Connection;

// The login window "Belépés:": server, port, database, user name and password. "Belépés" connects,
// makes sure that the database and its twelve tables exist (creating each missing one on the user's
// word) and leaves the data module's connection open on the database; the login (not the password)
// can be remembered in the local settings table. "Befejezés" ends the program.
//
// Controls: Label1..Label5, Edit1 (server), Edit2 (port), Edit3 (database), Edit4 (user name),
// Edit5 (password), CheckBox1 (remember), BitBtn1 "Belépés", BitBtn2 "Befejezés".
class TForm125 : public QDialog {
    Q_OBJECT
public:
    explicit TForm125(QWidget* parent = nullptr);

    // True after a login that went through to the last table; false after "Befejezés".
    bool loggedIn() const { return loggedIn_; }

    // Keys of the settings records, in the order of the fields.
    static const QStringList& settingKeys();
    // Environment variables that pre-fill a field for which no settings record exists.
    static const QStringList& environmentKeys();

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reset();
    void readSettings();
    void writeSettings();
    void login();
    void finish();
    // Server, port, user name and password from the fields, and the other servers of the cluster
    // from the installation's settings; port must be a whole number.
    void applyFields(Connection& c, const QString& database) const;
    QList<QLineEdit*> edits() const;

    bool loggedIn_ = false;
    bool settingsUnreadable_ = false;
};

}  // namespace zormina
