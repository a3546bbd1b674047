// The grids of every window show their whole column titles: no title is cut short, in the program's
// own look and in the plain look that stays when the program's style cannot be loaded.
#include <QApplication>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QTemporaryDir>
#include <QtTest>

#include "data_grid.h"
#include "style.h"
#include "windows_under_test.h"

using namespace zormina;
using namespace zormina::test;

class WindowGridTitlesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void everyColumnHoldsItsBoldTitle_data();
    void everyColumnHoldsItsBoldTitle();
    void cleanup();

  private:
    QTemporaryDir dir_;
};

void WindowGridTitlesTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void WindowGridTitlesTest::cleanup() { qApp->setStyleSheet(QString()); }

void WindowGridTitlesTest::everyColumnHoldsItsBoldTitle_data() {
    QTest::addColumn<bool>("programLook");
    QTest::newRow("program's look") << true;
    QTest::newRow("plain look") << false;
}

void WindowGridTitlesTest::everyColumnHoldsItsBoldTitle() {
    QFETCH(bool, programLook);
    if (programLook) QVERIFY(applyVisualStyle(*qApp));
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    int grids = 0;
    for (const QString& name : windowNames()) {
        auto w = makeWindow(name);
        QVERIFY2(activate(w.get()), qPrintable(name));
        for (DbGrid* grid : w->findChildren<DbGrid*>()) {
            ++grids;
            QHeaderView* header = grid->horizontalHeader();
            QFont bold = header->font();
            bold.setBold(true);
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                // The room the header's style leaves for the title in the column as wide as it is shown.
                QStyleOptionHeader option;
                option.initFrom(header);
                option.orientation = Qt::Horizontal;
                option.section = c;
                option.text = grid->model()->headerData(c, Qt::Horizontal).toString();
                option.rect = QRect(0, 0, grid->columnWidth(c), header->height());
                const int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
                const qreal title = QFontMetricsF(bold).horizontalAdvance(option.text);
                QVERIFY2(room >= title, qPrintable(QStringLiteral("%1.%2: \"%3\" needs %4 px, has %5")
                                                       .arg(name, grid->objectName(), option.text)
                                                       .arg(title)
                                                       .arg(room)));
            }
        }
        w->close();
    }
    QVERIFY(grids >= 15);  // registers, lists, overviews, the projects' views and the statistics
    QCOMPARE(dlg->texts(ScriptedDialogs::Kind::Error), QStringList());
}

QTEST_MAIN(WindowGridTitlesTest)
#include "window_grid_titles_test.moc"
