#include <QtTest>
class OutputTest : public QObject { Q_OBJECT };
QTEST_MAIN(OutputTest)
#include "output_test.moc"
