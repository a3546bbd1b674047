// The reference of the start-up benchmark: a bare Qt program that shows a dialog of about the login
// window's controls and nothing else.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "startup_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zormina::StartupProbe::installIfAsked(app, QStringLiteral("Dialog"));
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("Dialog"));
    dialog.setWindowTitle(QStringLiteral("Belépés:"));
    auto* form = new QFormLayout(&dialog);
    for (const char* label : {"Szerver", "Port", "Adatbázis", "Felhasználó név", "Jelszó"})
        form->addRow(QString::fromUtf8(label), new QLineEdit(&dialog));
    form->addRow(new QCheckBox(QStringLiteral("Megadottak megjegyzése"), &dialog));
    form->addRow(new QPushButton(QStringLiteral("Belépés"), &dialog),
                 new QPushButton(QStringLiteral("Befejezés"), &dialog));
    return dialog.exec();
}
