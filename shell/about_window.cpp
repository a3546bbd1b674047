/*
 * Builds a fixed-size modal dialog that shows program details, contact lines and figures about the
 * computer. The constructor only lays out the widgets and wires the buttons; the contact texts and
 * the figures are filled in each time the window is shown, from the settings and from the system
 * queries. The two link labels go through the event filter, which turns a left click or a plain
 * Enter or Space into a call of openUrl. The addresses and the tool's path are read from the
 * settings at the moment of use, not kept in members.
 */
#include "about_window.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "hints.h"
#include "settings.h"
#include "system_info.h"
#include "window_parts.h"
#include "zormina_version.h"

namespace zormina {

namespace {

QLabel* centred(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

// Both measure(), which enables the button, and the click handler ask here, so they follow the
// same setting.
QString TAboutBox::systemInfoToolPath() {
    return InstallationSettings::value(QStringLiteral("about/system_info_tool"), QStringLiteral("/usr/bin/hardinfo"));
}

QString TAboutBox::emailAddress() const {
    return InstallationSettings::value(QStringLiteral("about/email"), QStringLiteral("info@example.com"));
}

QString TAboutBox::webAddress() const {
    return InstallationSettings::value(QStringLiteral("about/web"), QStringLiteral("www.example.com"));
}

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowTitle(QStringLiteral(" Névjegy:"));
    setModal(true);
    // The handlers look these two members up when they run, so a function assigned after
    // construction replaces the default one. The program is started detached and so outlives this
    // window.
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    startProgram = [](const QString& path) { return QProcess::startDetached(path, {}); };

    // First panel: icon, name, version and the maker's lines.
    auto* panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* p1 = new QVBoxLayout(panel1);
    ProgramIcon = centred(QStringLiteral("ProgramIcon"), panel1);
    ProgramIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    ProgramIcon->setAccessibleName(QStringLiteral("Zormina - SQL"));
    ProductName = centred(QStringLiteral("ProductName"), panel1);
    ProductName->setText(QStringLiteral("Zormina - SQL"));
    ProductName->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    Version = centred(QStringLiteral("Version"), panel1);
    Version->setText(QStringLiteral("V%1 - Hálózatos Kiadás").arg(QLatin1String(kProgramVersion)));
    Version->setStyleSheet(QStringLiteral("color: blue;"));
    Label1 = centred(QStringLiteral("Label1"), panel1);
    Label2 = centred(QStringLiteral("Label2"), panel1);
    Label3 = centred(QStringLiteral("Label3"), panel1);
    Label4 = centred(QStringLiteral("Label4"), panel1);
    for (QLabel* link : {Label3, Label4}) {
        QFont f = link->font();
        f.setUnderline(true);
        link->setFont(f);
        link->setCursor(Qt::PointingHandCursor);
        // Reached with Tab and opened with Enter or Space, as with the mouse.
        link->setFocusPolicy(Qt::StrongFocus);
        // The unfocused border is transparent but equally wide, so the text does not shift when
        // the focus frame appears.
        link->setStyleSheet(QStringLiteral("QLabel { border: 1px solid transparent; }"
                                           "QLabel:focus { border: 1px dotted navy; }"));
        // A QLabel has no clicked signal, so mouse and key events are caught in eventFilter(),
        // which compares against Label3 and Label4; both are set by now.
        link->installEventFilter(this);
    }
    setHint(Label3, QStringLiteral("E-mail|E-mail küldése a készítőnek !"));
    setHint(Label4, QStringLiteral("Cím behívása böngésző programba !"));
    for (QLabel* l : {ProgramIcon, ProductName, Version, Label1, Label2, Label3, Label4}) p1->addWidget(l);

    // Second panel: the computer's figures.
    auto* panel2 = new QFrame(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* grid = new QGridLayout(panel2);
    const char* captions[5] = {"Operációs rendszer:", "Processzor típusa:", "Processzor sebessége:",
                               "Fizikai memória:", "Memória használatban:"};
    QLabel* values[5];
    // Captions and values are numbered in two adjoining runs: row 0 gives Label5 and Label10, row
    // 4 gives Label9 and Label14.
    for (int i = 0; i < 5; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(captions[i]), panel2);
        caption->setObjectName(QStringLiteral("Label%1").arg(5 + i));
        auto* value = new QLabel(panel2);
        value->setObjectName(QStringLiteral("Label%1").arg(10 + i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setAccessibleName(caption->text());
        value->setMinimumWidth(180);
        grid->addWidget(caption, i, 0);
        grid->addWidget(value, i, 1);
        values[i] = value;
    }
    // The row order of captions decides which figure each member holds; when the captions are
    // reordered, these assignments must follow.
    Label10 = values[0];
    Label11 = values[1];
    Label12 = values[2];
    Label13 = values[3];
    Label14 = values[4];

    BitBtn1 = new QPushButton(QStringLiteral("MS Info"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAccessibleName(BitBtn1->text());
    setHint(BitBtn1, QStringLiteral("MS Info|Microsoft Rendszerinformáció megjelenítése !"));
    BitBtn2 = new QPushButton(QStringLiteral("Rendben"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAccessibleName(BitBtn2->text());
    setHint(BitBtn2, QStringLiteral("Befejezés|Befejezés !"));
    BitBtn2->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(panel1);
    outer->addWidget(panel2);
    outer->addLayout(buttons);
    // The window keeps to the layout's size hint, so it shrinks or grows when readSettings() hides
    // a line or a text changes length.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { startProgram(systemInfoToolPath()); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { accept(); });
}

void TAboutBox::readSettings() {
    const QString line1 = InstallationSettings::value(QStringLiteral("about/contact1"), QStringLiteral("Zormina fejlesztői"));
    const QString line2 = InstallationSettings::value(QStringLiteral("about/contact2"));
    Label1->setText(line1);
    // An empty line is hidden so that it leaves no gap in the panel.
    Label1->setVisible(!line1.isEmpty());
    Label2->setText(line2);
    Label2->setVisible(!line2.isEmpty());
    Label3->setText(QStringLiteral("E-mail: %1").arg(emailAddress()));
    Label4->setText(webAddress());
    for (QLabel* l : {Label1, Label2, Label3, Label4}) l->setAccessibleName(l->text());
}

void TAboutBox::measure() {
    using namespace sysinfo;
    Label10->setText(osVersionText(currentOsVersion()));
    // One reading serves both memory rows, so the total and the load belong to the same moment.
    const MemoryStatus mem = currentMemory();
    Label13->setText(physicalMemoryText(mem.totalBytes));
    Label14->setText(memoryLoadText(mem.loadPercent));
    // Runs inside the show event, so the window is not painted until the measurement returns.
    Label12->setText(processorSpeedText(measureProcessorSpeed()));
    Label11->setText(processorText(currentProcessor()));
    // False for a missing path and for a folder, true for a link that leads to a file.
    BitBtn1->setEnabled(QFileInfo(systemInfoToolPath()).isFile());
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing: nothing is measured again.
    if (event->spontaneous()) return;
    readSettings();
    measure();
    // Comes after the texts are filled in, because they decide the window's size.
    centerOnScreen(this);
    // Otherwise a link, being earlier in the tab order, could hold the focus, and Enter would open
    // it instead of closing the window.
    BitBtn2->setFocus(Qt::OtherFocusReason);
}

void TAboutBox::openLink(QLabel* link) {
    if (link == Label3) openUrl(QUrl(QStringLiteral("mailto:") + emailAddress()));
    if (link == Label4) openUrl(QUrl::fromUserInput(webAddress()));
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Label3 && watched != Label4) return QDialog::eventFilter(watched, event);
    auto* link = static_cast<QLabel*>(watched);
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openLink(link);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool press = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        // Enter on the numeric keypad carries KeypadModifier, so that one is masked out;
        // Ctrl+Enter and the like go to the base class.
        if (press && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A held key opens the link once. The repeats are still consumed, since an Enter
            // passed on would reach the dialog and press its default button, closing the window.
            if (!key->isAutoRepeat()) openLink(link);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zormina
