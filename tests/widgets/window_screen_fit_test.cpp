// Every window fits the screen it opens on: the screen where the user works. Three screens side by
// side: a laptop's 1366×768 (the primary), a large 1600×1200 and a small 1024×600. On the laptop and
// on the small screen every window lies inside the available area with every control in reach (in
// sight, or in a scroll area that follows the focus); on the large screen it opens as it was made.
// A window whose content is larger than the screen keeps it in a scroll area.
#include <QAbstractItemView>
#include <QBackingStore>
#include <QDialog>
#include <QLineEdit>
#include <QWindow>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "application.h"
#include "data_grid.h"
#include "enter_key.h"
#include "main_window.h"
#include "screen_fit.h"
#include "style.h"
#include "windows_under_test.h"

using namespace zormina;
using namespace zormina::test;

namespace {

const QRect kLaptop(0, 0, 1366, 768);
const QRect kLarge(1366, 0, 1600, 1200);
const QRect kSmall(2966, 0, 1024, 600);

QScreen* screenOf(const QRect& geometry) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry() == geometry) return s;
    qFatal("no screen at %d,%d", geometry.x(), geometry.y());
}

void seed(TestDb& db) {
    db.run(
        "INSERT INTO Bazisktg (NEV, TIP, ARFRDAT, FELVDAT) VALUES ('Cement', 'Anyag', '2024.01.02', "
        "'2024.01.02')");
    db.run(
        "INSERT INTO Bazismiktg (NEV, TIP, ARFRDAT, FELVDAT) "
        "VALUES ('Kőműves munka', 'Munkadíj', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Project (NEV, TIP) VALUES ('Ház', 'Lakóház')");
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Bér')");
}

// Every window of both programs, and the main window.
QStringList everyWindow() { return windowNames() << QStringLiteral("TForm2"); }

// A window of another program where the user works, made the active one.
std::unique_ptr<QWidget> deskOn(const QRect& screen) {
    auto desk = std::make_unique<QWidget>();
    desk->setWindowTitle(QStringLiteral("Asztal"));
    desk->setGeometry(QRect(screen.topLeft() + QPoint(100, 100), QSize(300, 200)));
    if (!activate(desk.get())) qFatal("the desk does not show");
    return desk;
}

WindowUnderTest make(const QString& name) {
    if (name == QLatin1String("TForm2")) {
        WindowUnderTest u;
        makeAlone<TForm2>(u);
        return u;
    }
    return makeWindow(name);
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether a control can be brought into sight: it lies inside each of its parents up to its window,
// where the content of a scroll area is in reach wherever it lies. Empty when it can, else why not.
QString outOfReach(const QWidget* control, const QWidget* window) {
    for (const QWidget* w = control; w != window; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent) continue;
        if (!parent->rect().contains(w->geometry()))
            return QStringLiteral("%1 (%2) lies outside %3 (%4)")
                .arg(w->objectName(), rectText(w->geometry()), parent->objectName(),
                     rectText(parent->rect()));
    }
    return {};
}

// The controls a person works with: every visible button, and every other control that takes the
// focus with Tab (not the editors and corner buttons inside a grid, which are the grid's).
QList<QWidget*> controlsOf(QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(window) ||
            !(c->focusPolicy() & Qt::TabFocus || qobject_cast<QAbstractButton*>(c)))
            continue;
        bool inGrid = false;
        for (QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QAbstractItemView*>(p)) inGrid = true;
        if (!inGrid) controls << c;
    }
    return controls;
}

void verifyInReach(QWidget* window) {
    const QList<QWidget*> controls = controlsOf(window);
    QVERIFY(!controls.isEmpty());
    for (QWidget* c : controls) {
        const QString why = outOfReach(c, window);
        QVERIFY2(why.isEmpty(), qPrintable(window->objectName() + ": " + why));
        // Not squeezed below the least size it shows itself whole in (the line of a combo box or a
        // date picker is a part of it, sized by it).
        QWidget* parent = c->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)) continue;
        QSize least = c->minimumSizeHint();
        if (c->minimumWidth() > 0) least.setWidth(c->minimumWidth());
        if (c->minimumHeight() > 0) least.setHeight(c->minimumHeight());
        QVERIFY2(c->width() >= least.width() && c->height() >= least.height(),
                 qPrintable(QStringLiteral("%1: %2 (%3) is squeezed below %4×%5")
                                .arg(window->objectName(), c->objectName(), rectText(c->geometry()))
                                .arg(least.width())
                                .arg(least.height())));
    }
}

// Whether a control is in sight within the scroll area of its window (or where there is none).
bool inSight(QWidget* control) {
    auto* area = control->window()->findChild<QScrollArea*>(QStringLiteral("WindowScrollArea"));
    if (!area || !area->widget()->isAncestorOf(control)) return true;
    const QRect r(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
    return area->viewport()->rect().contains(r);
}

// The size of a window as it is about to be shown, and as the screen fit left it.
class SizeAtShow : public QObject {
public:
    explicit SizeAtShow(QWidget* window) : window_(window) {
        // Installed after the screen fit, the application's filter sees the window before it; the
        // window's own filter sees it after.
        qApp->installEventFilter(this);
        window->installEventFilter(this);
    }
    ~SizeAtShow() override { qApp->removeEventFilter(this); }
    QSize before, after;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            if (before.isValid())
                after = window_->size();
            else
                before = window_->size();
        }
        return false;
    }

private:
    QWidget* window_;
};

// A window as users of another screen shape would see it: its least size, and a button at its far end.
struct BigWindow {
    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
};

BigWindow bigWindow(const QString& kind) {
    BigWindow b;
    QWidget* content = nullptr;
    if (kind == QLatin1String("main window")) {
        auto* main = new QMainWindow;
        main->menuBar()->addMenu(QStringLiteral("Adatok"));
        content = new QWidget;
        main->setCentralWidget(content);
        b.window.reset(main);
    } else {
        b.window = std::make_unique<QDialog>();
        content = b.window.get();
    }
    b.window->setObjectName(QStringLiteral("Big"));
    auto* picture = new QLabel(QStringLiteral("Zormina"));
    picture->setMinimumSize(kind == QLatin1String("wide dialog") ? QSize(1700, 300) : QSize(900, 1000));
    b.edit = new QLineEdit;
    b.edit->setObjectName(QStringLiteral("Edit1"));
    b.button = new QPushButton(QStringLiteral("Tárol"));
    b.button->setObjectName(QStringLiteral("BitBtn2"));
    b.edit->setFixedWidth(200);
    // The input first, the button at the far end.
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(b.edit);
    layout->addWidget(picture);
    layout->addWidget(b.button, 0, Qt::AlignRight);
    if (kind == QLatin1String("fixed-size dialog")) b.window->setFixedSize(1000, 1100);
    if (kind == QLatin1String("main window")) b.window->setFixedSize(b.window->sizeHint());
    return b;
}

}  // namespace

class WindowScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void framesOnTheAvailableArea_data();
    void framesOnTheAvailableArea();
    void everyWindowFitsTheScreen_data();
    void everyWindowFitsTheScreen();
    void everyWindowKeepsItsSizeWhereTheUserWorks_data();
    void everyWindowKeepsItsSizeWhereTheUserWorks();
    void registersShowEveryColumn_data();
    void registersShowEveryColumn();
    void contentLargerThanTheScreenScrolls_data();
    void contentLargerThanTheScreenScrolls();
    void aClosedWindowGivesBackItsNativeWindow();
    void cleanupTestCase() { db_.reset(); }

private:
    // Each case its own data module, over one database the windows only read.
    struct DataModule {
        explicit DataModule(TestDb& db) { connectAndOpen(db, dm); }
        ~DataModule() {
            for (Table* t : dm.serverTables()) t->close();
            dm.UniConnection2->disconnect();
        }
        TDM dm;
    };

    QTemporaryDir dir_;
    std::unique_ptr<TestDb> db_;
};

void WindowScreenFitTest::aClosedWindowGivesBackItsNativeWindow() {
    // A closed window holds no native window nor the image it is painted into; shown again it gets
    // them, at the size and place it had, and a window of its own opened then stands over it. While
    // a window of its own is still open, the closed one keeps its native window.
    QDialog window;
    window.resize(700, 500);
    auto* edit = new QLineEdit(&window);
    edit->setText("marad");
    QDialog child(&window);
    child.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect placed = window.geometry();
    child.show();
    QVERIFY(QTest::qWaitForWindowExposed(&child));
    window.close();
    QTest::qWait(20);
    QVERIFY(window.windowHandle());
    QVERIFY(child.isVisible());
    child.close();
    QTRY_VERIFY(!child.windowHandle());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    QTRY_VERIFY(!window.windowHandle());
    QVERIFY(!window.backingStore());

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), placed);
    QCOMPARE(edit->text(), QString("marad"));
    child.show();
    QVERIFY(QTest::qWaitForWindowExposed(&child));
    QCOMPARE(child.windowHandle()->transientParent(), window.windowHandle());
    child.close();
    window.close();
}

void WindowScreenFitTest::initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kLaptop);
    QCOMPARE(screenOf(kLarge)->availableGeometry(), kLarge);
    QCOMPARE(screenOf(kSmall)->availableGeometry(), kSmall);
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
    QVERIFY(QDir::setCurrent(dir_.path()));
    db_ = std::make_unique<TestDb>();
    db_->createSchema();
    seed(*db_);
}

void WindowScreenFitTest::framesOnTheAvailableArea_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("inside");
    QTest::addColumn<QRect>("centred");
    const QRect area(0, 30, 1366, 738);  // below a panel
    QTest::newRow("inside already") << QRect(100, 100, 400, 300) << QRect(100, 100, 400, 300)
                                    << QRect(483, 249, 400, 300);
    QTest::newRow("too low") << QRect(100, 600, 400, 300) << QRect(100, 468, 400, 300)
                             << QRect(483, 249, 400, 300);
    QTest::newRow("under the panel, too far right")
        << QRect(1200, 0, 400, 300) << QRect(966, 30, 400, 300) << QRect(483, 249, 400, 300);
    QTest::newRow("taller than the area")
        << QRect(200, 10, 1152, 790) << QRect(200, 30, 1152, 738) << QRect(107, 30, 1152, 738);
    QTest::newRow("larger than the area") << QRect(-50, -50, 1600, 1200) << area << area;
    QTest::newRow("on another screen")
        << QRect(1500, 200, 400, 300) << QRect(966, 200, 400, 300) << QRect(483, 249, 400, 300);
}

void WindowScreenFitTest::framesOnTheAvailableArea() {
    QFETCH(QRect, frame);
    QFETCH(QRect, inside);
    QFETCH(QRect, centred);
    const QRect area(0, 30, 1366, 738);
    QCOMPARE(frameInside(frame, area), inside);
    QCOMPARE(frameCentred(frame.size(), area), centred);
}

void WindowScreenFitTest::everyWindowFitsTheScreen_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QRect>("screen");
    for (const QString& name : everyWindow())
        QTest::addRow("laptop, %s", qPrintable(name)) << name << kLaptop;
    // The updater opens on the primary screen, as a program of its own.
    for (const QString& name : everyWindow())
        if (name != QLatin1String("TForm1")) QTest::addRow("small, %s", qPrintable(name)) << name << kSmall;
}

void WindowScreenFitTest::everyWindowFitsTheScreen() {
    QFETCH(QString, window);
    QFETCH(QRect, screen);
    DataModule data(*db_);
    ScriptedDialogsScope dlg;
    auto desk = deskOn(screen);
    // The updater is a program of its own, without this program's application object.
    auto* fit = qApp->findChild<WindowScreenFit*>();
    QVERIFY(fit);
    const bool updater = window == QLatin1String("TForm1");
    if (updater) qApp->removeEventFilter(fit);
    auto u = make(window);
    const bool shown = activate(u.get());
    if (updater) qApp->installEventFilter(fit);
    QVERIFY(shown);
    QCOMPARE(u->screen(), screenOf(screen));
    QVERIFY2(screen.contains(u->frameGeometry()), qPrintable(rectText(u->frameGeometry())));
    verifyInReach(u.get());
}

void WindowScreenFitTest::everyWindowKeepsItsSizeWhereTheUserWorks_data() {
    QTest::addColumn<QString>("window");
    for (const QString& name : windowNames())
        if (name != QLatin1String("TForm1")) QTest::newRow(qPrintable(name)) << name;
    QTest::newRow("TForm2") << QStringLiteral("TForm2");
}

void WindowScreenFitTest::everyWindowKeepsItsSizeWhereTheUserWorks() {
    QFETCH(QString, window);
    DataModule data(*db_);
    ScriptedDialogsScope dlg;
    auto desk = deskOn(kLarge);

    auto u = make(window);
    SizeAtShow made(u.get());
    QVERIFY(activate(u.get()));
    QCOMPARE(u->screen(), screenOf(kLarge));
    QVERIFY2(kLarge.contains(u->frameGeometry()), qPrintable(rectText(u->frameGeometry())));
    QVERIFY(made.after.isValid());
    QCOMPARE(made.after, made.before);
    QVERIFY(!u->findChild<QScrollArea*>(QStringLiteral("WindowScrollArea")));
    verifyInReach(u.get());
}

void WindowScreenFitTest::registersShowEveryColumn_data() {
    // The registers and overviews as wide as their columns (the widest overviews scroll).
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("programLook");
    for (const char* name : {"TForm6", "TForm9", "TForm21", "TForm23", "TForm27", "TForm31"}) {
        QTest::addRow("%s, program's look", name) << name << true;
        QTest::addRow("%s, plain look", name) << name << false;
    }
}

void WindowScreenFitTest::registersShowEveryColumn() {
    QFETCH(QString, window);
    QFETCH(bool, programLook);
    if (programLook) QVERIFY(applyVisualStyle(*qApp));
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    DataModule data(*db_);
    ScriptedDialogsScope dlg;
    auto desk = deskOn(kLarge);
    auto u = make(window);
    QVERIFY(activate(u.get()));
    auto* grid = u->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    QVERIFY2(grid->horizontalHeader()->length() <= grid->viewport()->width(),
             qPrintable(QStringLiteral("%1 of columns in %2").arg(grid->horizontalHeader()->length())
                            .arg(grid->viewport()->width())));
}

void WindowScreenFitTest::contentLargerThanTheScreenScrolls_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("tall dialog") << "tall dialog";
    QTest::newRow("wide dialog") << "wide dialog";
    QTest::newRow("fixed-size dialog") << "fixed-size dialog";
    QTest::newRow("main window") << "main window";
}

void WindowScreenFitTest::contentLargerThanTheScreenScrolls() {
    QFETCH(QString, kind);
    BigWindow b = bigWindow(kind);
    int stored = 0;
    connect(b.button, &QPushButton::clicked, b.window.get(), [&stored] { ++stored; });
    QVERIFY(activate(b.window.get()));
    QWidget* w = b.window.get();
    QVERIFY2(kLaptop.contains(w->frameGeometry()), qPrintable(rectText(w->frameGeometry())));
    auto* area = w->findChild<QScrollArea*>(QStringLiteral("WindowScrollArea"));
    QVERIFY(area);
    QVERIFY(area->widget()->isAncestorOf(b.button));
    verifyInReach(w);
    // The content keeps the size it needs, and scrolls.
    const QSize least = area->widget()->size();
    QVERIFY(least.width() > area->viewport()->width() || least.height() > area->viewport()->height());
    QVERIFY(!inSight(b.button));

    // Enter in the input moves on to the button (the program's Enter key rule), which comes into
    // sight, and presses it; Shift+Tab goes back to the input, which comes into sight again.
    installEnterKeyRule(w);
    QTest::keyClick(b.edit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), b.button);
    QVERIFY(inSight(b.button));
    QVERIFY(!inSight(b.edit));
    QTest::keyClick(b.button, Qt::Key_Return);
    QCOMPARE(stored, 1);
    QTest::keyClick(b.button, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), b.edit);
    QVERIFY(inSight(b.edit));

    // Shown again, it stays as it is.
    w->hide();
    QVERIFY(activate(w));
    QCOMPARE(w->findChildren<QScrollArea*>(QStringLiteral("WindowScrollArea")).size(), 1);
    QVERIFY(kLaptop.contains(w->frameGeometry()));
}

int main(int argc, char** argv) {
    // The two screens of the offscreen platform.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(config));
    f.write(R"({"screens": [
        {"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "large", "x": 1366, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "small", "x": 2966, "y": 0, "width": 1024, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    // The program's application object, which fits every window as it is shown.
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    WindowScreenFitTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "window_screen_fit_test.moc"
