#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

namespace zormina {

// The about window " Névjegy:": the program's name and version, the maker's contact lines (two of
// them links), and the computer's figures, measured at every showing.
//
// Controls: ProgramIcon, ProductName, Version, Label1 and Label2 (contact lines), Label3 (e-mail
// link), Label4 (web link); captions Label5..Label9 with their values Label10 (operating system),
// Label11 (processor type), Label12 (processor speed), Label13 (physical memory), Label14 (memory
// load); BitBtn1 "MS Info", BitBtn2 "Rendben". The two links take the focus with Tab and open with
// Enter or Space as with a click; "Rendben" has the focus when the window shows.
//
// Settings of the installation (zormina.ini): about/contact1, about/contact2 (contact lines; an
// empty one is not shown), about/email, about/web, about/system_info_tool (path of the system
// information tool that "MS Info" starts; the button is disabled when the file does not exist).
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    static QString systemInfoToolPath();
    QString emailAddress() const;
    QString webAddress() const;

    // How links and programs are opened; a failure shows nothing.
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool(const QString&)> startProgram;

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSettings();
    void measure();
    void openLink(QLabel* link);
};

}  // namespace zormina
