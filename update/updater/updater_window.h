// The updater's window: reads the request, asks the update server for its information file,
// downloads, checks and unpacks a newer archive, and at the end starts the program again.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <optional>

#include "ftp_client.h"
#include "settings.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zormina::updater {

class Dialogs;

// A main window, so that screen readers meet it as the program's window.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    enum class State { Ready, Running, Finished, Ended };

    // `requestPath`: the request file named on the command line. `ownDirectory`: the updater's own
    // directory, where the archive is unpacked and the after-run program must lie.
    TForm1(const QString& requestPath, const QString& ownDirectory, const UpdaterSettings& settings,
           Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The checks before the window is made, on the program's arguments (program name first).
    // Returns the request file's path, or nothing after telling the user why the updater cannot run.
    static std::optional<QString> requestPathFromArguments(const QStringList& arguments, Dialogs& dialogs);

    State state() const { return m_state; }
    QStringList logLines() const;
    // The program started by "Befejezés" (its full path), empty when none was started.
    QString startedProgram() const { return m_startedProgram; }

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Start"
    QPushButton* BitBtn2 = nullptr;  // "Befejezés"
    QProgressBar* ProgressBar1 = nullptr;

signals:
    // Emitted when "Befejezés" has done its work; the program ends on it.
    void ended();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startClicked();
    void finishClicked();
    void run();
    void log(const QString& line);
    // Shows the box (caption "Hiba történt:") and writes the line and the closing hint.
    void fail(const QString& boxText, const QString& logLine);
    void faultyInformation();
    // True when the operation succeeded; on failure reports it, when aborted stays silent.
    bool ftpStep(FtpClient::Result result, const QString& boxText, const QString& logLine);
    bool install(const QString& downloadPath, const QString& archivePath, const QString& signature);
    void startAfterRun();
    // False when another updater holds the lock of the own directory.
    bool lockOwnDirectory();
    void unlockOwnDirectory();

    QString m_requestPath;
    QString m_ownDirectory;
    UpdaterSettings m_settings;
    Dialogs& m_dialogs;
    FtpClient m_ftp;
    State m_state = State::Ready;
    bool m_shown = false;
    bool m_ending = false;
    QString m_infoFileName;
    QString m_archiveName;
    QString m_afterRun;
    QString m_startedProgram;
    // A lock on the updater's own directory, held from "Start" to the end, so that a second
    // updater does not work in the same folder; -1 when none is held.
    int m_lockHandle = -1;
};

}  // namespace zormina::updater
