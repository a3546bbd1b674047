// A decade of history: the program over eleven tables of 400,000 rows each (a command-line argument),
// driven as a person drives it, each figure against its goal:
//  - from "Belépés" until the main window takes input, against the same with 11 x 1,000 rows
//    (rounds alternating the two databases, median of the rounds' ratios): at most 1.2 x;
//  - memory after the login and after every register and overview window opened once: 250 MB;
//  - each register and overview window, opened through the main window's command: its first rows
//    shown within 1 s the first time, 0.2 s the second; "Last" of its navigator within 0.3 s;
//  - the pick lists and the name prefix lookup as fast as bench/pick_lists measures them (its
//    database of 100,000 base costs, in the same run);
//  - the navigator's refresh after one change made on another workstation: at most 5 % of a whole
//    read (close and open) of the 400,000-row table;
//  - another workstation's booking shown in the register of this one: within 3 s ("n/a" when it
//    does not show within 10 s).
// Each login, the session with the windows and the other workstation run in processes of their own,
// so that each starts as the program starts. A step that runs longer than a minute is stopped,
// reported as such, and the run goes on with the next step.
//   bench_scale [rows [rounds]]
//   bench_scale --fill DATABASE ROWS   fills only that database, to look at it with the program
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

#include "application.h"
#include "bench_support.h"
#include "dialogs.h"
#include "pick_list_steps.h"
#include "program.h"
#include "scale_data.h"
#include "style.h"

using namespace zormina;

namespace {

// ---- Measuring ------------------------------------------------------------------------------------

// The seconds a step that prepares may take (filling a database, another workstation's login).
constexpr double kSetupLimit = 600;

// The seconds a measured step may take: a minute, or ZORMINA_BENCH_STEP_LIMIT.
double stepLimit() {
    static const double limit = [] {
        bool ok = false;
        const double v = qEnvironmentVariable("ZORMINA_BENCH_STEP_LIMIT").toDouble(&ok);
        return ok && v > 0 ? v : 60.0;
    }();
    return limit;
}

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

double rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong() / 1024.0;
    return 0;
}

// Lets the program finish what it queued (a window that closed lets go of its rows once the close
// is over), as it does before a person's next step.
void settleDown() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Runs the event loop until ready() holds or seconds have passed; whether it holds.
bool waitUntil(const std::function<bool()>& ready, double seconds) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.nsecsElapsed() / 1e9 > seconds) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double median(std::vector<double> v) { return bench::Rounds::median(std::move(v)); }

// ---- What the children tell the run, one line each on their standard output ----------------------
//   begin LIMIT STEP     a step starts; it may take LIMIT seconds
//   end STEP             it is over
//   figure NAME VALUE    a measured figure
//   note TEXT            something the report should say
// Other lines are the children's own progress; the run passes them on to its error output.

void say(const char* format, ...) {
    va_list a;
    va_start(a, format);
    std::vprintf(format, a);
    va_end(a);
    std::printf("\n");
    std::fflush(stdout);
}

void figure(const QString& name, double value) { say("figure %s %.6f", qPrintable(name), value); }
void note(const QString& text) { say("note %s", qPrintable(QString(text).replace(u'\n', u' '))); }

// ---- A person's hand -----------------------------------------------------------------------------

// Writes text into a line edit or an editable combo box and leaves it with Tab, as a person does.
void typeInto(QWidget* w, const QString& text) {
    w->setFocus(Qt::TabFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setEditText(text);
    QTest::keyClick(w, Qt::Key_Tab);
}

template <typename T = QWidget>
T* child(QObject* parent, const char* name) {
    return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Qt's messages, but for what the offscreen platform says it cannot do (raise a window, and such).
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support")) || text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s%s\n", type == QtDebugMsg || type == QtInfoMsg ? "" : "Qt: ", qPrintable(text));
}

// The application as the program sets it up: its error handling, Qt's Hungarian texts, the style.
struct ProgramApplication {
    ProgramApplication(int& argc, char** argv) : app((qInstallMessageHandler(quietMessages), argc), argv) {
        QApplication::setApplicationName(QStringLiteral("Zormina"));
        QApplication::setQuitOnLastWindowClosed(false);
        if (qtHu.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtHu);
        applyVisualStyle(app);
    }
    Application app;
    QTranslator qtHu;
};

// The program on one workstation, with the dialog seam scripted: its own working folder (the
// remembered login), the settings file of the run.
class Workplace {
public:
    Workplace() {
        QDir::setCurrent(folder_.path());
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        setDialogs(std::move(scripted));
        program = std::make_unique<Program>();
    }
    // Anything but the windows the script opened: messages, questions, errors.
    QString messages() const { return dialogs->texts().join(QStringLiteral(" | ")); }

    // Logs in to database as a person: fills the login window, presses "Belépés"; returns the
    // seconds from the press until the main window takes input (the login window gone, nothing modal
    // up, and the event loop back with everything queued meanwhile handled), or -1 (error tells why).
    double logIn(const bench::Server& server, const QString& database, double* cpu = nullptr, QString* error = nullptr);

    QTemporaryDir folder_;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<Program> program;
};

// Sees the login window go away.
class HideWatch : public QObject {
public:
    explicit HideWatch(std::function<void()> hidden) : hidden_(std::move(hidden)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) hidden_();
        return false;
    }

private:
    std::function<void()> hidden_;
};

double Workplace::logIn(const bench::Server& server, const QString& database, double* cpu, QString* error) {
    Program& p = *program;
    QElapsedTimer clock;
    double cpuAtPress = 0;
    bool pressed = false, done = false;
    double seconds = -1;
    dialogs->modal([&](QDialog*) {
        typeInto(p.form125.Edit1, server.host);
        typeInto(p.form125.Edit2, QString::number(server.port));
        typeInto(p.form125.Edit3, database);
        typeInto(p.form125.Edit4, server.user);
        typeInto(p.form125.Edit5, server.password);
        pressed = true;
        cpuAtPress = cpuSeconds();
        clock.start();
        QTest::mouseClick(p.form125.BitBtn1, Qt::LeftButton);
    });
    QEventLoop loop;
    std::function<void()> check = [&] {
        if (!p.form125.loggedIn()) {
            done = true;
            loop.quit();
        } else if (QApplication::activeModalWidget() || !p.form2.isVisible() || !p.form2.isEnabled()) {
            // Something still keeps the main window from input: look again in a moment.
            QTimer::singleShot(1, &loop, check);
        } else {
            seconds = clock.nsecsElapsed() / 1e9;
            if (cpu) *cpu = cpuSeconds() - cpuAtPress;
            done = true;
            loop.quit();
        }
    };
    HideWatch watch([&] {
        if (pressed) QTimer::singleShot(0, &loop, check);
    });
    p.form125.installEventFilter(&watch);
    p.form2.show();
    if (!done) loop.exec();
    p.form125.removeEventFilter(&watch);
    if (seconds < 0 && error) *error = QStringLiteral("the login did not go through: ") + messages();
    return seconds;
}

// ---- The windows ----------------------------------------------------------------------------------

struct WindowCase {
    const char* command;
    const char* object;
    const char* title;
};

const WindowCase kWindows[] = {
    {command::CostTypes, "TForm3", "Költség típusok"},
    {command::CostCategories, "TForm4", "Költség kategóriák"},
    {command::WorkTimeTypes, "TForm5", "Munkaidő típusok"},
    {command::BaseCosts, "TForm6", "Bázis költségek"},
    {command::BaseWorkTimeCosts, "TForm9", "Bázis munkaidő költségek"},
    {command::Projects, "TForm12", "Projektek"},
    {command::ProjectCosts, "TForm15", "Projekt költségek"},
    {command::ProjectWorkTimeCosts, "TForm18", "Projekt munkaidő költségek"},
    {command::BaseCostOverview, "TForm21", "Áttekintés: Bázis költségek"},
    {command::BaseWorkTimeCostOverview, "TForm23", "Áttekintés: Bázis munkaidő költségek"},
    {command::ProjectCostOverview, "TForm27", "Áttekintés: Projekt költségek"},
    {command::ProjectWorkTimeCostOverview, "TForm31", "Áttekintés: Projekt munkaidő költségek"},
    {command::ProjectOverview, "TForm35", "Áttekintés: Projektek"},
    {command::ProjectTotals, "TForm42", "Összesített projekt adatok"},
};

bool rowHasText(QAbstractItemModel* m, int row) {
    for (int c = 0; c < m->columnCount(); ++c)
        if (!m->data(m->index(row, c), Qt::DisplayRole).toString().isEmpty()) return true;
    return false;
}

// The grid shows its first rows: its model has rows, and the first has texts.
bool showsFirstRows(QTableView* grid) {
    QAbstractItemModel* m = grid->model();
    return m && m->rowCount() > 0 && rowHasText(m, 0);
}

// The grid shows the last row as the current one: every row is known, the last is current, has its
// texts and lies in the visible part of the grid.
bool showsLastRow(QTableView* grid) {
    QAbstractItemModel* m = grid->model();
    if (!m || m->canFetchMore({})) return false;
    const int n = m->rowCount();
    const QModelIndex current = grid->currentIndex();
    if (n == 0 || current.row() != n - 1 || !rowHasText(m, n - 1)) return false;
    return grid->viewport()->rect().intersects(grid->visualRect(current));
}

// The column of the grid under the given title, or -1.
int columnTitled(QTableView* grid, const QString& title) {
    QAbstractItemModel* m = grid->model();
    for (int c = 0; m && c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == title) return c;
    return -1;
}

// An amount as the grid shows it ("1234,50"), as a number.
double shownAmount(const QString& text) {
    QString t = text;
    t.remove(u' ').remove(QChar(0xA0)).replace(u',', u'.');
    return t.toDouble();
}

// The other workstation: the program in a process of its own, logged in to the same database, doing
// what it is told on its standard input (see workstationMain).
class OtherWorkstation {
public:
    explicit OtherWorkstation(const QString& database) : database_(database) {}
    ~OtherWorkstation() {
        if (p_.state() != QProcess::NotRunning) {
            p_.closeWriteChannel();
            if (!p_.waitForFinished(10000)) {
                p_.kill();
                p_.waitForFinished();
            }
        }
    }
    bool running() const { return p_.state() == QProcess::Running; }
    // Starts it and waits until it has logged in.
    bool start(QString* error) {
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--workstation"), database_});
        const QStringList w = answer(300);
        if (w.value(0) != QLatin1String("ready")) {
            *error = QStringLiteral("the other workstation did not log in: ") + w.join(u' ');
            return false;
        }
        return true;
    }
    void tell(const QString& line) {
        p_.write((line + u'\n').toUtf8());
        p_.waitForBytesWritten(5000);
    }
    // The next line it answers, in words; waits at most seconds, processing events meanwhile.
    QStringList answer(double seconds) {
        QStringList words;
        waitUntil(
            [&] {
                if (p_.canReadLine()) {
                    words = QString::fromUtf8(p_.readLine()).trimmed().split(u' ');
                    return true;
                }
                if (p_.state() == QProcess::NotRunning) {
                    words = {QStringLiteral("gone")};
                    return true;
                }
                p_.waitForReadyRead(1);
                return false;
            },
            seconds);
        return words;
    }

private:
    QString database_;
    QProcess p_;
};

// The pick lists' figures, as bench/pick_lists measures them.
void figures(const bench::PickListFigures& f) {
    figure(QStringLiteral("pick.TForm16"), f.form16);
    figure(QStringLiteral("pick.TForm7"), f.form7);
    figure(QStringLiteral("pick.TForm13"), f.form13);
    figure(QStringLiteral("pick.popup"), f.popup);
    figure(QStringLiteral("lookup.unknown"), f.unknownName);
    figure(QStringLiteral("lookup.known"), f.knownName);
}

// ---- The session: one start of the program on the large database -------------------------------

class Session {
public:
    Session(const bench::Server& server, QString database, int rows)
        : server_(server), database_(std::move(database)), rows_(rows) {}

    struct Step {
        QString name;
        double limit;
        std::function<void()> run;
        QStringList needs;  // steps that must not have failed
        bool setup = false; // run again in a new process when a later step needs it
    };
    std::vector<Step> steps();

    // Runs the steps that are not done yet (done: by an earlier process of the run, which stopped).
    int run(const QSet<QString>& done, const QSet<QString>& failed);

private:
    struct Opening {
        double firstRows = -1, last = -1;
        QString error;
    };
    // Opens a window through its command, times its first rows (and "Last" when asked), closes it.
    Opening open(const WindowCase& w, bool pressLast, const std::function<void(QDialog*, QTableView*)>& also = {});
    void openFirst(const WindowCase& w);
    void openAgain(const WindowCase& w);
    void pickLists();
    OtherWorkstation& workstation();
    void refresh();
    void live();

    bench::Server server_;
    QString database_;
    int rows_;
    std::unique_ptr<Workplace> place_;
    std::set<QString> opened_;
    std::unique_ptr<OtherWorkstation> other_;
};

Session::Opening Session::open(const WindowCase& w, bool pressLast,
                               const std::function<void(QDialog*, QTableView*)>& also) {
    Opening o;
    bool ran = false;
    QElapsedTimer t;
    place_->dialogs->clear();
    place_->dialogs->modal([&](QDialog* d) {
        ran = true;
        auto* grid = child<QTableView>(d, "DBGrid1");
        if (!grid) {
            o.error = QStringLiteral("no grid DBGrid1");
            return;
        }
        if (!waitUntil([&] { return showsFirstRows(grid); }, stepLimit())) {
            o.error = QStringLiteral("no rows shown");
            return;
        }
        grid->grab();
        o.firstRows = t.nsecsElapsed() / 1e9;
        if (pressLast) {
            auto* last = child<QToolButton>(child(d, "DBNavigator1"), "nbLast");
            if (!last) {
                o.error = QStringLiteral("no navigator button nbLast");
            } else {
                QElapsedTimer lt;
                lt.start();
                QTest::mouseClick(last, Qt::LeftButton);
                if (waitUntil([&] { return showsLastRow(grid); }, stepLimit())) {
                    grid->grab();
                    o.last = lt.nsecsElapsed() / 1e9;
                } else {
                    o.error = QStringLiteral("the last row is not shown after \"Last\"");
                }
            }
        }
        if (also) also(d, grid);
        d->close();
    });
    t.start();
    place_->program->form2.action(QString::fromLatin1(w.command))->trigger();
    if (!ran) {
        place_->dialogs->modals.clear();
        o.error = QStringLiteral("the window did not open: ") + place_->messages();
    } else if (!place_->dialogs->texts().isEmpty()) {
        note(QStringLiteral("%1 said: %2").arg(QString::fromLatin1(w.object), place_->messages()));
    }
    opened_.insert(QString::fromLatin1(w.object));
    return o;
}

void Session::openFirst(const WindowCase& w) {
    const Opening o = open(w, true);
    const QString name = QString::fromLatin1(w.object);
    if (o.firstRows >= 0) figure(QStringLiteral("first.") + name, o.firstRows);
    if (o.last >= 0) figure(QStringLiteral("last.") + name, o.last);
    if (!o.error.isEmpty()) note(name + QStringLiteral(": ") + o.error);
}

void Session::openAgain(const WindowCase& w) {
    const QString name = QString::fromLatin1(w.object);
    // In a process started again after a stopped step, the first opening comes first.
    if (!opened_.count(name)) open(w, false);
    const Opening o = open(w, false);
    if (o.firstRows >= 0) figure(QStringLiteral("again.") + name, o.firstRows);
    if (!o.error.isEmpty()) note(name + QStringLiteral(" again: ") + o.error);
}

void Session::pickLists() {
    Program& p = *place_->program;
    // Each window as bench/pick_lists shows it; the cost name looked up by the beginning of a name
    // in the middle of the catalogue.
    const QString known = bench::scale::costName(rows_ / 2).chopped(3);
    const bench::PickListFigures f = bench::measurePickLists(*p.form16, *p.form7, *p.form13, known);
    figures(f);
}

OtherWorkstation& Session::workstation() {
    if (!other_ || !other_->running()) {
        other_ = std::make_unique<OtherWorkstation>(database_);
        QString error;
        if (!other_->start(&error)) throw std::runtime_error(error.toStdString());
    }
    return *other_;
}

// The other workstation changes the price of the base cost in the first row; this one presses the
// navigator's refresh in the base cost register, and then reads the same table whole (closes and
// opens it, until the register shows its first rows again).
void Session::refresh() {
    OtherWorkstation& other = workstation();
    Table& table = *place_->program->dm.tbl_Bazisktg;
    std::vector<double> refreshes, reads, ratios, clientReads;
    for (int round = 0; round < 3; ++round) {
        const double price = 987654.25 + round;
        QString error;
        double refreshed = -1, read = -1;
        open(kWindows[3], false, [&](QDialog* d, QTableView* grid) {
            const int priceColumn = columnTitled(grid, QStringLiteral("Egységár"));
            const int nameColumn = columnTitled(grid, QStringLiteral("Név"));
            auto* button = child<QToolButton>(child(d, "DBNavigator1"), "nbRefresh");
            if (priceColumn < 0 || nameColumn < 0 || !button) {
                error = QStringLiteral("the base cost register has no Név or Egységár column or no refresh");
                return;
            }
            QAbstractItemModel* m = grid->model();
            const QString name = m->data(m->index(0, nameColumn)).toString();
            other.tell(QStringLiteral("change %1 %2").arg(price, 0, 'f', 2).arg(name));
            const QStringList said = other.answer(stepLimit());
            if (said.value(0) != QLatin1String("changed")) {
                error = QStringLiteral("the other workstation did not change the row: ") + said.join(u' ');
                return;
            }
            auto shows = [&] {
                return m->rowCount() > 0 && std::abs(shownAmount(m->data(m->index(0, priceColumn)).toString()) - price) < 0.005;
            };
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(button, Qt::LeftButton);
            if (!waitUntil(shows, stepLimit())) {
                error = QStringLiteral("the changed price is not shown after the refresh");
                return;
            }
            grid->grab();
            refreshed = t.nsecsElapsed() / 1e9;

            const int before = table.recordCount();
            t.start();
            table.close();
            table.open();
            const int count = table.recordCount();
            if (!waitUntil([&] { return showsFirstRows(grid); }, stepLimit()) || count != before) {
                error = QStringLiteral("after closing and opening, the table counts %1 rows, not %2").arg(count).arg(before);
                return;
            }
            grid->grab();
            read = t.nsecsElapsed() / 1e9;
        });
        if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
        refreshes.push_back(refreshed);
        reads.push_back(read);
        ratios.push_back(refreshed / read);
        clientReads.push_back(server_.client(database_, QStringLiteral("SELECT * FROM Bazisktg")));
    }
    figure(QStringLiteral("refresh.seconds"), median(refreshes));
    figure(QStringLiteral("refresh.read"), median(reads));
    figure(QStringLiteral("refresh.ratio"), median(ratios));
    figure(QStringLiteral("refresh.client"), median(clientReads));
}

// The project cost register shows; the other workstation books a cost; the time from its commit
// until the register shows one row more.
void Session::live() {
    OtherWorkstation& other = workstation();
    QString error;
    double delay = -1;
    open(kWindows[6], false, [&](QDialog*, QTableView* grid) {
        QAbstractItemModel* m = grid->model();
        const int before = m->rowCount();
        other.tell(QStringLiteral("book"));
        long long booked = -1, seen = -1;
        QStringList said;
        waitUntil(
            [&] {
                if (seen < 0 && m->rowCount() > before) {
                    grid->grab();
                    seen = monotonicNs();
                }
                if (booked < 0) {
                    said = other.answer(0.001);
                    if (said.value(0) == QLatin1String("booked"))
                        booked = said.value(1).toLongLong();
                    else if (!said.isEmpty())
                        return true;
                }
                return booked >= 0 && (seen >= 0 || monotonicNs() - booked > 10'000'000'000LL);
            },
            stepLimit() + 10);
        if (booked < 0) {
            error = QStringLiteral("the other workstation did not book: ") + said.join(u' ');
            return;
        }
        if (seen >= 0) delay = std::max(0.0, (seen - booked) / 1e9);
    });
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    figure(QStringLiteral("live.seconds"), delay);  // -1: not shown within 10 s
}

std::vector<Session::Step> Session::steps() {
    std::vector<Step> s;
    s.push_back({QStringLiteral("login"), stepLimit(), [this] {
                     place_ = std::make_unique<Workplace>();
                     QString error;
                     const double seconds = place_->logIn(server_, database_, nullptr, &error);
                     if (seconds < 0) throw std::runtime_error(error.toStdString());
                     figure(QStringLiteral("session.login"), seconds);
                     figure(QStringLiteral("rss.login"), rssMb());
                 },
                 {}});
    for (const WindowCase& w : kWindows)
        s.push_back({QStringLiteral("open %1").arg(QString::fromLatin1(w.object)), stepLimit(),
                     [this, &w] { openFirst(w); }, {QStringLiteral("login")}});
    s.push_back({QStringLiteral("memory"), stepLimit(),
                 [] {
                     settleDown();
                     figure(QStringLiteral("rss.windows"), rssMb());
                 },
                 {QStringLiteral("login")}});
    for (const WindowCase& w : kWindows) {
        const QString name = QString::fromLatin1(w.object);
        s.push_back({QStringLiteral("again %1").arg(name), stepLimit(), [this, &w] { openAgain(w); },
                     {QStringLiteral("login"), QStringLiteral("open ") + name}});
    }
    s.push_back({QStringLiteral("memory again"), stepLimit(),
                 [] {
                     settleDown();
                     figure(QStringLiteral("rss.again"), rssMb());
                 },
                 {QStringLiteral("login")}});
    s.push_back({QStringLiteral("pick lists"), stepLimit(), [this] { pickLists(); }, {QStringLiteral("login")}});
    // The other workstation logs in as the program does at start: it may take longer than a measured
    // step.
    s.push_back({QStringLiteral("other workstation"), kSetupLimit, [this] { workstation(); },
                 {QStringLiteral("login")}, true});
    s.push_back({QStringLiteral("refresh"), 4 * stepLimit(), [this] { refresh(); },
                 {QStringLiteral("login"), QStringLiteral("other workstation")}});
    s.push_back({QStringLiteral("live"), stepLimit() + 15, [this] { live(); },
                 {QStringLiteral("login"), QStringLiteral("other workstation")}});
    return s;
}

int Session::run(const QSet<QString>& done, const QSet<QString>& failed) {
    const std::vector<Step> all = steps();
    QSet<QString> broken = failed;
    auto pending = [&](const Step& s) {
        if (broken.contains(s.name)) return false;
        for (const QString& n : s.needs)
            if (broken.contains(n)) return false;
        return !done.contains(s.name);
    };
    for (size_t i = 0; i < all.size(); ++i) {
        const Step& s = all[i];
        bool run = pending(s);
        // A step that sets up what later steps use runs again in a new process, for them.
        if (!run && (s.setup || s.name == QLatin1String("login")) && !broken.contains(s.name))
            for (size_t j = i + 1; j < all.size() && !run; ++j)
                run = pending(all[j]) && all[j].needs.contains(s.name);
        if (!run) continue;
        say("begin %.3f %s", s.limit, qPrintable(s.name));
        try {
            s.run();
        } catch (const std::exception& e) {
            note(s.name + QStringLiteral(": ") + QString::fromStdString(e.what()));
            broken.insert(s.name);
        }
        say("end %s", qPrintable(s.name));
    }
    return 0;
}

// ---- The other workstation's process ---------------------------------------------------------------

// Logs in, says "ready", then reads commands, one a line:
//   change PRICE NAME   sets the net unit price of the base cost NAME, through the data layer (so
//                       the change is journaled as the program journals it); says
//                       "changed KEY MONOTONIC_NS"
//   book                books a cost on the first project through the project cost register and its
//                       entry window; says "booked MONOTONIC_NS" once stored
int workstationMain(const bench::Server& server, const QString& database) {
    Workplace place;
    QString error;
    if (place.logIn(server, database, nullptr, &error) < 0) {
        say("error %s", qPrintable(error));
        return 1;
    }
    say("ready");
    Program& p = *place.program;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        const QString line = QString::fromUtf8(buffer).trimmed();
        place.dialogs->clear();
        try {
            if (line.startsWith(QLatin1String("change "))) {
                const QString rest = line.mid(7);
                const double price = rest.section(u' ', 0, 0).toDouble();
                const QString name = rest.section(u' ', 1);
                Table& t = *p.dm.tbl_Bazisktg;
                if (!t.locate(QStringLiteral("NEV"), name, {false, false})) {
                    say("error no base cost %s", qPrintable(name));
                    continue;
                }
                t.edit();
                t.fieldByName(QStringLiteral("EGYSAR")).setAsFloat(price);
                t.post();
                say("changed %lld %lld", t.currentKey(), monotonicNs());
            } else if (line == QLatin1String("book")) {
                long long stored = -1;
                place.dialogs->modal([&](QDialog* reg) {
                    QTest::mouseClick(child<QPushButton>(reg, "BitBtn2"), Qt::LeftButton);
                });
                place.dialogs->modal([&](QDialog* entry) {
                    typeInto(child(entry, "ComboBox2"), bench::scale::projectName(0));
                    typeInto(child(entry, "ComboBox3"), bench::scale::costName(0));
                    typeInto(child(entry, "Edit6"), QStringLiteral("2"));
                    QTest::mouseClick(child<QPushButton>(entry, "BitBtn2"), Qt::LeftButton);
                    stored = monotonicNs();
                });
                p.form2.action(QString::fromLatin1(command::ProjectCosts))->trigger();
                if (place.dialogs->texts().contains(QStringLiteral("Adatok tárolása megtörtént !")))
                    say("booked %lld", stored);
                else
                    say("error not booked: %s", qPrintable(place.messages()));
            } else {
                say("error unknown command %s", qPrintable(line));
            }
        } catch (const std::exception& e) {
            say("error %s", e.what());
        }
    }
    std::fflush(stdout);
    _exit(0);  // the tables' memory goes with the process
}

// ---- The children of the run ---------------------------------------------------------------------

// One login: "figure login SECONDS", "figure login.cpu SECONDS", "figure login.rss MB".
int loginMain(const bench::Server& server, const QString& database) {
    say("begin %.3f login", stepLimit());
    Workplace place;
    double cpu = 0;
    QString error;
    const double seconds = place.logIn(server, database, &cpu, &error);
    if (seconds < 0) {
        note(error);
    } else {
        figure(QStringLiteral("login"), seconds);
        figure(QStringLiteral("login.cpu"), cpu);
        figure(QStringLiteral("login.rss"), rssMb());
    }
    say("end login");
    std::fflush(stdout);
    _exit(0);
}

// bench/pick_lists' own figures, on its own database of costs base costs.
int pickReferenceMain(const bench::Server& server, int costs) {
    const QString database = QStringLiteral("bench_scale_pick_lists");
    QTemporaryDir tmp;
    say("begin %.3f fill pick lists", kSetupLimit);
    bench::freshDatabase(server, database);
    bench::fillPickListTables(server, tmp, database, costs);
    say("end fill pick lists");
    say("begin %.3f pick lists", stepLimit());
    {
        TDM dm;
        server.connect(*dm.UniConnection2, database);
        for (Table* t : dm.serverTables()) t->open();
        Table& catalogue = *dm.tbl_Bazisktg;
        catalogue.moveTo(catalogue.recordCount() / 2);
        const QString known = catalogue.fieldByName(QStringLiteral("NEV")).asString().chopped(3);
        TForm16 form16;
        TForm7 form7;
        TForm13 form13;
        const bench::PickListFigures f = bench::measurePickLists(form16, form7, form13, known);
        figures(f);
        dm.UniConnection2->disconnect();
    }
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(database));
    say("end pick lists");
    std::fflush(stdout);
    _exit(0);
}

// ---- The run --------------------------------------------------------------------------------------

// What the children of the run reported.
struct Report {
    std::map<QString, std::vector<double>> figures;
    QStringList notes;
    QSet<QString> done, failed, overLimit;
    double get(const QString& name) const {
        auto it = figures.find(name);
        return it == figures.end() || it->second.empty() ? -1 : it->second.back();
    }
    bool has(const QString& name) const { return get(name) >= 0 || figures.count(name); }
};

// Runs a child of the run with args until it ends; a step that overruns its limit stops it. Returns
// whether it ended by itself (false: stopped in a step, which is then in report.failed).
bool runChild(const QStringList& args, Report& report, const QString& role) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForStarted()) {
        report.notes << role + QStringLiteral(": cannot start");
        return true;
    }
    QString step;
    double limit = 0;
    QElapsedTimer since;
    auto readLines = [&] {
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).trimmed();
            const QString word = line.section(u' ', 0, 0);
            if (word == QLatin1String("begin")) {
                limit = line.section(u' ', 1, 1).toDouble();
                step = line.section(u' ', 2);
                since.start();
            } else if (word == QLatin1String("end")) {
                report.done.insert(line.section(u' ', 1));
                step.clear();
            } else if (word == QLatin1String("figure")) {
                report.figures[line.section(u' ', 1, 1)].push_back(line.section(u' ', 2, 2).toDouble());
            } else if (word == QLatin1String("note")) {
                report.notes << role + QStringLiteral(": ") + line.section(u' ', 1);
            } else if (!line.isEmpty()) {
                std::fprintf(stderr, "  [%s] %s\n", qPrintable(role), qPrintable(line));
            }
        }
    };
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        readLines();
        if (!step.isEmpty() && since.nsecsElapsed() / 1e9 > limit) {
            p.kill();
            p.waitForFinished();
            readLines();
            report.failed.insert(step);
            report.overLimit.insert(step);
            report.notes << QStringLiteral("%1: step \"%2\" took more than %3 s; stopped").arg(role, step).arg(limit);
            return false;
        }
    }
    readLines();
    if (!step.isEmpty()) {
        report.failed.insert(step);
        report.notes << QStringLiteral("%1: ended in step \"%2\" (exit %3)").arg(role, step).arg(p.exitCode());
        return false;
    }
    return true;
}

// ---- Printing ---------------------------------------------------------------------------------------

int goalsMet = 0, goalsMeasured = 0, goalsNotMeasured = 0;

// One line of the table: what, the figure, the goal, the ratio to the goal (-1: none; -2: the titles).
void row(const QString& what, const QString& measured, const QString& goal, double ratio) {
    QString r;
    if (ratio == -2) {
        r = QStringLiteral("ratio (<= 1 met)");
    } else if (ratio >= 0) {
        r = QString::number(ratio, 'f', 2);
        ++goalsMeasured;
        if (ratio <= 1) ++goalsMet;
    } else {
        r = QStringLiteral("n/a");
        ++goalsNotMeasured;
    }
    const QString line = QStringLiteral("  ") + what.leftJustified(58) + u' ' + measured.leftJustified(34) + u' ' +
                         goal.leftJustified(22) + u' ' + r;
    std::printf("%s\n", qPrintable(line));
}

// A line under the table's line before it, in the figure's column.
void more(const QString& text) { std::printf("%s%s\n", qPrintable(QString(62, u' ')), qPrintable(text)); }

QString seconds(double s) { return s < 0 ? QStringLiteral("-") : QString::number(s, 'f', 3) + QStringLiteral(" s"); }

// A timed figure against a goal in seconds; a step over its limit or not measured says so.
void timedRow(const Report& rep, const QString& what, const QString& figureName, const QString& step, double goal) {
    const double v = rep.get(figureName);
    const QString goalText = QStringLiteral("<= %1 s").arg(goal);
    if (v >= 0)
        row(what, seconds(v), goalText, v / goal);
    else if (rep.overLimit.contains(step))
        row(what, QStringLiteral("> %1 s (stopped)").arg(stepLimit()), goalText, stepLimit() / goal);
    else
        row(what, QStringLiteral("not measured"), goalText, -1);
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

int runMain(int rows, int rounds) {
    const auto server = bench::Server::fromEnv();
    const int smallRows = 1000;
    const QString large = QStringLiteral("bench_scale_large"), small = QStringLiteral("bench_scale_small");
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    {
        // The live view's interval, as an installation sets it.
        QFile ini(tmp.filePath(QStringLiteral("zormina.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[live]\ninterval=2\n");
    }
    std::printf("scale: 11 tables x %d rows (login compared with 11 x %d rows), %d rounds; load average at start %s "
                "on %ld processors\n",
                rows, smallRows, rounds, qPrintable(loadAverage()), sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    QElapsedTimer fillTime;
    fillTime.start();
    const double loadLarge = bench::scale::fillDatabase(server, tmp, large, rows);
    const double loadSmall = bench::scale::fillDatabase(server, tmp, small, smallRows);
    std::printf("filled in %.1f s (of which the client loading the rows %.1f s and %.1f s)\n",
                fillTime.nsecsElapsed() / 1e9, loadLarge, loadSmall);
    std::fflush(stdout);

    // bench/pick_lists' figures first, while the machine holds nothing else of the run.
    Report pick;
    runChild({QStringLiteral("--pick-reference")}, pick, QStringLiteral("pick lists"));

    // The logins, alternately first.
    Report logins;
    std::vector<double> largeLogins, smallLogins, ratios, largeCpu, smallCpu;
    bool largeOverLimit = false;
    for (int i = 0; i < rounds && !largeOverLimit; ++i) {
        auto once = [&](const QString& database) {
            Report r;
            runChild({QStringLiteral("--login"), database}, r, QStringLiteral("login ") + database);
            logins.notes << r.notes;
            if (r.overLimit.contains(QStringLiteral("login")) && database == large) largeOverLimit = true;
            return std::make_pair(r.get(QStringLiteral("login")), r.get(QStringLiteral("login.cpu")));
        };
        std::pair<double, double> l, s;
        if (i % 2) {
            s = once(small);
            l = once(large);
        } else {
            l = once(large);
            s = once(small);
        }
        if (l.first < 0 || s.first < 0) continue;
        largeLogins.push_back(l.first);
        smallLogins.push_back(s.first);
        ratios.push_back(l.first / s.first);
        largeCpu.push_back(l.second);
        smallCpu.push_back(s.second);
    }

    // The session, started again after a step that overran its limit.
    Report session;
    int restarts = 0;
    for (;;) {
        QStringList args{QStringLiteral("--windows"), large, QString::number(rows)};
        args << QStringLiteral("--done") << QStringList(session.done.begin(), session.done.end()).join(u',');
        args << QStringLiteral("--failed") << QStringList(session.failed.begin(), session.failed.end()).join(u',');
        if (runChild(args, session, QStringLiteral("session"))) break;
        if (session.failed.contains(QStringLiteral("login")) || ++restarts > 10) break;
        session.notes << QStringLiteral("session: started again; the memory figures after this miss the windows opened before");
    }

    // ---- The table ----
    std::printf("\nload average at the end %s\n", qPrintable(loadAverage()));
    row(QString(), QStringLiteral("measured"), QStringLiteral("goal"), -2);
    if (!largeLogins.empty()) {
        const double r = median(ratios);
        row(QStringLiteral("\"Belépés\" until the main window takes input"),
            QStringLiteral("%1 vs %2 (%3)").arg(seconds(median(largeLogins)), seconds(median(smallLogins)))
                .arg(ratios.size() == 1 ? QStringLiteral("1 round") : QStringLiteral("%1 rounds").arg(ratios.size())),
            QStringLiteral("<= 1.2 x %1 rows").arg(smallRows), r / 1.2);
        more(QStringLiteral("ratio median %1 (rounds %2 .. %3); processor time %4 vs %5")
                 .arg(r, 0, 'f', 2)
                 .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
                 .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 2)
                 .arg(seconds(median(largeCpu)), seconds(median(smallCpu))));
    } else {
        row(QStringLiteral("\"Belépés\" until the main window takes input"),
            largeOverLimit ? QStringLiteral("> %1 s (stopped)").arg(stepLimit()) : QStringLiteral("not measured"),
            QStringLiteral("<= 1.2 x %1 rows").arg(smallRows), -1);
    }
    const double rssAfterLogin = session.get(QStringLiteral("rss.login"));
    const double rssWindows = session.get(QStringLiteral("rss.windows"));
    const double rssAgain = session.get(QStringLiteral("rss.again"));
    if (rssWindows >= 0)
        row(QStringLiteral("memory after the login and every window once"),
            QStringLiteral("%1 MB (login %2, again %3)")
                .arg(rssWindows, 0, 'f', 1)
                .arg(rssAfterLogin, 0, 'f', 0)
                .arg(rssAgain, 0, 'f', 0),
            QStringLiteral("<= 250 MB"), rssWindows / 250);
    else
        row(QStringLiteral("memory after the login and every window once"), QStringLiteral("not measured"),
            QStringLiteral("<= 250 MB"), -1);

    for (const WindowCase& w : kWindows) {
        const QString name = QString::fromLatin1(w.object);
        const QString title = QStringLiteral("%1 %2").arg(name, QString::fromUtf8(w.title));
        timedRow(session, title + QStringLiteral(": first rows"), QStringLiteral("first.") + name,
                 QStringLiteral("open ") + name, 1.0);
        timedRow(session, title + QStringLiteral(": again"), QStringLiteral("again.") + name,
                 QStringLiteral("again ") + name, 0.2);
        // ("Last" comes after the first rows: a stopped opening did not reach it.)
        timedRow(session, title + QStringLiteral(": \"Last\""), QStringLiteral("last.") + name, QString(), 0.3);
    }

    // Against bench/pick_lists' figures of this run.
    const std::pair<const char*, const char*> picks[] = {
        {"pick.TForm16", "TForm16 shown (pick lists of costs, projects)"},
        {"pick.TForm7", "TForm7 shown (pick list of cost types)"},
        {"pick.TForm13", "TForm13 shown (pick list of project types)"},
        {"pick.popup", "TForm16 cost name list opened and closed"},
        {"lookup.unknown", "name prefix lookup, a name not held"},
        {"lookup.known", "name prefix lookup, the beginning of a name"},
    };
    for (const auto& [key, what] : picks) {
        const double v = session.get(QString::fromLatin1(key)), ref = pick.get(QString::fromLatin1(key));
        const QString goal = ref >= 0 ? QStringLiteral("<= %1 (pick_lists)").arg(seconds(ref)) : QStringLiteral("pick_lists: -");
        if (v >= 0 && ref > 0)
            row(QString::fromLatin1(what), seconds(v), goal, v / ref);
        else
            row(QString::fromLatin1(what),
                session.overLimit.contains(QStringLiteral("pick lists")) ? QStringLiteral("> %1 s (stopped)").arg(stepLimit())
                                                                        : QStringLiteral("not measured"),
                goal, -1);
    }

    const double refreshRatio = session.get(QStringLiteral("refresh.ratio"));
    if (refreshRatio >= 0) {
        row(QStringLiteral("refresh after one change elsewhere (Bázis költségek)"),
            QStringLiteral("%1 = %2 % of %3").arg(seconds(session.get(QStringLiteral("refresh.seconds"))))
                .arg(refreshRatio * 100, 0, 'f', 0)
                .arg(seconds(session.get(QStringLiteral("refresh.read")))),
            QStringLiteral("<= 5 % of a read"), refreshRatio / 0.05);
        more(QStringLiteral("(the mariadb client reads the same table whole in %1)")
                 .arg(seconds(session.get(QStringLiteral("refresh.client")))));
    } else {
        row(QStringLiteral("refresh after one change elsewhere (Bázis költségek)"),
            session.overLimit.contains(QStringLiteral("refresh")) ? QStringLiteral("stopped over its limit")
                                                                  : QStringLiteral("not measured"),
            QStringLiteral("<= 5 % of a read"), -1);
    }
    const double live = session.get(QStringLiteral("live.seconds"));
    const bool liveMeasured = session.figures.count(QStringLiteral("live.seconds")) > 0;
    row(QStringLiteral("another workstation's booking shown (Projekt költségek)"),
        !liveMeasured ? QStringLiteral("not measured") : live < 0 ? QStringLiteral("n/a (not within 10 s)") : seconds(live),
        QStringLiteral("<= 3 s"), live >= 0 ? live / 3 : -1);

    std::printf("\ngoals met: %d of %d measured (%d not measured or n/a)\n", goalsMet, goalsMeasured, goalsNotMeasured);
    QStringList notes = pick.notes + logins.notes + session.notes;
    notes.removeDuplicates();
    for (const QString& n : notes) std::printf("note: %s\n", qPrintable(n));
    std::fflush(stdout);

    for (const QString& db : {large, small}) server.client({}, QStringLiteral("DROP DATABASE %1").arg(db));
    return 0;
}

QSet<QString> listArgument(const QStringList& args, const QString& name) {
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size() || args[i + 1].isEmpty()) return {};
    const QStringList items = args[i + 1].split(u',');
    return QSet<QString>(items.begin(), items.end());
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto server = bench::Server::fromEnv();
    if (mode.startsWith(QLatin1String("--")) && mode != QLatin1String("--fill")) {
        ProgramApplication pa(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        if (mode == QLatin1String("--login")) return loginMain(server, args.value(2));
        if (mode == QLatin1String("--workstation")) return workstationMain(server, args.value(2));
        if (mode == QLatin1String("--pick-reference")) return pickReferenceMain(server, 100000);
        // (Not "--session": Qt takes that one for the session manager.)
        if (mode == QLatin1String("--windows")) {
            Session s(server, args.value(2), args.value(3).toInt());
            s.run(listArgument(args, QStringLiteral("--done")), listArgument(args, QStringLiteral("--failed")));
            std::fflush(stdout);
            _exit(0);
        }
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (mode == QLatin1String("--fill") && argc > 3) {
        QTemporaryDir tmp;
        std::printf("filled in %.1f s\n", bench::scale::fillDatabase(server, tmp, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3])));
        return 0;
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 400000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : bench::kRounds;
    return runMain(rows, rounds);
}
