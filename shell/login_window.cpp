#include "login_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

#include "accessibility.h"
#include "data_module.h"
#include "dialogs.h"
#include "enter_key.h"
#include "schema.h"
#include "settings.h"
#include "wait_cursor.h"
#include "window_parts.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");

// Opens the settings table for the scope; closes it and disconnects the local database at its end.
class SettingsSession {
public:
    SettingsSession() {
        TDM* dm = DM();
        dm->TdbDatabase1->connect();
        dm->tbl_Config->password = InstallationSettings::configPassword();
        try {
            dm->tbl_Config->open();
        } catch (...) {
            dm->TdbDatabase1->disconnect();
            throw;
        }
    }
    ~SettingsSession() {
        TDM* dm = DM();
        dm->tbl_Config->close();
        dm->TdbDatabase1->disconnect();
    }
    SettingsSession(const SettingsSession&) = delete;
    SettingsSession& operator=(const SettingsSession&) = delete;
};

// Connects with what the connection holds; false when the server refuses.
bool tryConnect(Connection& c) {
    WaitCursor wait;
    try {
        c.connect();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Whether the statement finds a row with the values bound to its parameters.
bool findsRow(Query& q, const QString& sql, std::initializer_list<std::pair<QString, QString>> values) {
    WaitCursor wait;
    q.close();
    q.setSql(sql);
    for (const auto& [name, value] : values) q.bindValue(name, value);
    q.open();
    const bool found = q.recordCount() > 0;
    q.close();
    return found;
}

QString noDatabaseRight(const QString& user) {
    return QStringLiteral(
               "A(z) „%1” felhasználónak nincs joga adatbázist létrehozni: az adatbázist az adatbázis "
               "rendszergazdájának kell létrehoznia !")
        .arg(user);
}

// True when the account surely may not create the database or its tables: it has no CREATE right
// on the server, on a database whose name pattern takes this one or on a table of it, takes none
// through a role (whose rights the server does not list here), and every account's rights (PUBLIC,
// where the server has it) name no CREATE. In doubt the account is asked as any other.
bool surelyMayNotCreate(Query& q, Connection& c, const QString& database) {
    if (findsRow(q,
                 QStringLiteral("SELECT 1 FROM DUAL WHERE CURRENT_ROLE() IS NOT NULL "
                                "OR EXISTS (SELECT 1 FROM information_schema.USER_PRIVILEGES "
                                "WHERE PRIVILEGE_TYPE = 'CREATE') "
                                "OR EXISTS (SELECT 1 FROM information_schema.SCHEMA_PRIVILEGES "
                                "WHERE PRIVILEGE_TYPE = 'CREATE' AND :name LIKE TABLE_SCHEMA) "
                                "OR EXISTS (SELECT 1 FROM information_schema.TABLE_PRIVILEGES "
                                "WHERE PRIVILEGE_TYPE = 'CREATE' AND TABLE_SCHEMA = :name)"),
                 {{QStringLiteral("name"), database}}))
        return false;
    bool publicCreates = false;
    try {
        c.select(
            "SHOW GRANTS FOR PUBLIC", [](const std::vector<FieldDef>&) {},
            [&](const std::string_view* cells, const bool* nulls) {
                const QByteArray grant(cells[0].data(), qsizetype(cells[0].size()));
                if (!nulls[0] && (grant.contains("CREATE") || grant.contains("ALL PRIVILEGES")))
                    publicCreates = true;
            });
    } catch (const DbError& e) {
        // A server without rights for every account refuses the statement; one that does not
        // answer leaves it in doubt.
        if (Connection::isConnectionLost(e.code())) return false;
    }
    return !publicCreates;
}

}  // namespace

const QStringList& TForm125::settingKeys() {
    static const QStringList k = {QStringLiteral("SZERVER"), QStringLiteral("PORT"), QStringLiteral("ADATBAZIS"),
                                  QStringLiteral("FELHASZN")};
    return k;
}

const QStringList& TForm125::environmentKeys() {
    static const QStringList k = {QStringLiteral("ZORMINA_DB_HOST"), QStringLiteral("ZORMINA_DB_PORT"),
                                  QStringLiteral("ZORMINA_DB_NAME"), QStringLiteral("ZORMINA_DB_USER")};
    return k;
}

TForm125::TForm125(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("TForm125"));
    setWindowTitle(QStringLiteral("Belépés:"));
    setModal(true);

    auto* grid = new QGridLayout;
    struct Row {
        const char* label;
        int maxLength;
    };
    const Row rows[] = {{"Szerver", 30}, {"Port", 15}, {"Adatbázis", 30}, {"Felhasználó név", 30}, {"Jelszó", 30}};
    QLineEdit* fields[5];
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromUtf8(rows[i].label), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        edit->setMaxLength(rows[i].maxLength);
        edit->setMinimumWidth(220);
        nameByLabel(label, edit);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        fields[i] = edit;
    }
    Edit1 = fields[0];
    Edit2 = fields[1];
    Edit3 = fields[2];
    Edit4 = fields[3];
    Edit5 = fields[4];
    Edit5->setEchoMode(QLineEdit::Password);
    Edit5->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    CheckBox1 = new QCheckBox(QStringLiteral("Megadottak megjegyzése"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setAccessibleName(CheckBox1->text());
    grid->addWidget(CheckBox1, 5, 1);

    BitBtn1 = new QPushButton(QStringLiteral("Belépés"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAccessibleName(BitBtn1->text());
    BitBtn2 = new QPushButton(QStringLiteral("Befejezés"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAccessibleName(BitBtn2->text());
    // Enter presses a button only when that button has the focus (the Enter key rule).
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Edit4);
    setTabOrder(Edit4, Edit5);
    setTabOrder(Edit5, CheckBox1);
    setTabOrder(CheckBox1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    // Enter moves on from the fields and the check box (after it: "Belépés") and presses a button.
    installEnterKeyRule(this);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { runGuarded([this] { login(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { runGuarded([this] { finish(); }); });
}

QList<QLineEdit*> TForm125::edits() const { return {Edit1, Edit2, Edit3, Edit4, Edit5}; }

void TForm125::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show that the window system sends (the window shown again after being hidden by it) is no
    // new showing: what is typed stays.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    reset();
    runGuarded([this] { readSettings(); });
    Edit1->setFocus(Qt::OtherFocusReason);
    if (settingsUnreadable_) {
        // Told once the window is up.
        QTimer::singleShot(0, this, [] {
            dialogs().message(kCaption, QStringLiteral("A megjegyzett belépési adatok nem olvashatók !"));
        });
    }
    // Said once a run: the settings password lives only as long as this run.
    if (const QString unkept = InstallationSettings::takeUnkeptPasswordFile(); !unkept.isEmpty()) {
        QTimer::singleShot(0, this, [unkept] {
            dialogs().message(kCaption, QStringLiteral("A telepítés beállításai nem írhatók (%1) ! A megjegyzett "
                                                       "belépési adatok csak a program mostani futása alatt "
                                                       "olvashatók !")
                                            .arg(QDir::toNativeSeparators(unkept)));
        });
    }
}

void TForm125::keyPressEvent(QKeyEvent* event) {
    // The window ends only through its two buttons.
    if (swallowEscape(event)) return;
    QDialog::keyPressEvent(event);
}

void TForm125::reset() {
    loggedIn_ = false;
    settingsUnreadable_ = false;
    for (QLineEdit* e : edits()) e->clear();
    CheckBox1->setChecked(true);
}

void TForm125::readSettings() {
    const QList<QLineEdit*> targets = {Edit1, Edit2, Edit3, Edit4};
    std::vector<bool> found(4, false);
    try {
        SettingsSession session;
        LocalTable* t = DM()->tbl_Config;
        for (int i = 0; i < 4; ++i) {
            if (t->locate(QStringLiteral("A"), settingKeys()[i])) {
                targets[i]->setText(t->fieldByName(QStringLiteral("B")).asString());
                found[size_t(i)] = true;
            }
        }
    } catch (const DbError&) {
        // A wrong settings password or a damaged file: the login goes on without the remembered data,
        // and the file is left alone unless the user asks for the data to be remembered.
        settingsUnreadable_ = true;
        CheckBox1->setChecked(false);
    }
    // The run command points an empty login at its private server; never a password.
    for (int i = 0; i < 4; ++i) {
        if (found[size_t(i)]) continue;
        QString v = qEnvironmentVariable(environmentKeys()[i].toLatin1().constData());
        if (!v.isEmpty()) targets[i]->setText(v.left(targets[i]->maxLength()));
    }
}

void TForm125::writeSettings() {
    if (settingsUnreadable_) {
        // The user asked for the data to be remembered: the unreadable file makes way for a new one.
        QFile file(DM()->tbl_Config->fileName());
        if (file.exists() && !file.remove())
            throw DbError(QStringLiteral("A helyi beállítások fájlja nem írható felül: %1").arg(file.errorString()));
        settingsUnreadable_ = false;
    }
    SettingsSession session;
    LocalTable* t = DM()->tbl_Config;
    const QList<QLineEdit*> sources = {Edit1, Edit2, Edit3, Edit4};
    for (int i = 0; i < 4; ++i) {
        const QString& key = settingKeys()[i];
        if (t->locate(QStringLiteral("A"), key)) {
            t->edit();
        } else {
            t->insert();
        }
        t->fieldByName(QStringLiteral("A")).setAsString(key);
        t->fieldByName(QStringLiteral("B")).setAsString(sources[i]->text());
        t->post();
    }
}

void TForm125::applyFields(Connection& c, const QString& database) const {
    bool ok = false;
    const int port = Edit2->text().toInt(&ok);
    if (!ok) throw DbError(QStringLiteral("'%1' nem érvényes egész szám").arg(Edit2->text()));
    c.server = Edit1->text();
    c.port = port;
    c.username = Edit4->text();
    c.password = Edit5->text();
    c.database = database;
    // The other servers of the cluster, tried when the login's server cannot be reached.
    c.otherServers = parseServerList(InstallationSettings::databaseServers());
}

void TForm125::finish() {
    loggedIn_ = false;
    done(QDialog::Rejected);
}

void TForm125::login() {
    // 1. Every field must be given; blanks count as given.
    const char* missing[] = {"Szerver azonosító nincs megadva !", "Port azonosító nincs megadva !",
                             "Adatbázis név nincs megadva !", "Felhasználó név nincs megadva !",
                             "Jelszó nincs megadva !"};
    const QList<QLineEdit*> fields = edits();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i]->text().isEmpty()) {
            dialogs().message(kCaption, QString::fromUtf8(missing[i]));
            return;
        }
    }

    TDM* dm = DM();
    Connection* conn = dm->UniConnection2;
    const QString database = Edit3->text();

    // 2. The server without a database.
    conn->disconnect();
    applyFields(*conn, QString());

    // 3. Remembered before the connection is tried, so that a failed one keeps them too.
    if (CheckBox1->isChecked()) writeSettings();

    // 4. The server.
    if (!tryConnect(*conn)) {
        dialogs().message(kCaption, QStringLiteral("Nem lehet kapcsolódni a szerverhez !"));
        return;
    }

    // 5. The database, looked up by its name as a value.
    Query* sys = dm->UniQry_sys;
    const bool exists = findsRow(
        *sys, QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.schemata WHERE SCHEMA_NAME = :name"),
        {{QStringLiteral("name"), database}});

    // 6. Made on the user's word.
    if (!exists) {
        // An account that may not create it is told so, not asked.
        if (surelyMayNotCreate(*sys, *conn, database)) {
            dialogs().message(
                kCaption, QStringLiteral("Adatbázis nem létezik !") + u'\n' + noDatabaseRight(Edit4->text()));
            return;
        }
        if (!dialogs().question(kCaption, QStringLiteral("Adatbázis nem létezik, létrehozzuk most ?"))) return;
        bool created = true;
        bool refused = false;  // the account may not create it
        {
            WaitCursor wait;
            try {
                dm->UniSQL1->setSql(schema::createDatabaseSql(database));
                dm->UniSQL1->execute();
            } catch (const RightsError&) {
                created = false;
                refused = true;
            } catch (const DbError&) {
                created = false;
            }
        }
        if (!created) {
            QString text = QStringLiteral("Adatbázis nem hozható létre !");
            if (refused) text += u'\n' + noDatabaseRight(Edit4->text());
            dialogs().message(kCaption, text);
            return;
        }
        dialogs().message(kCaption, QStringLiteral("Adatbázis létre hozva !"));
    }

    // 7. The database itself.
    conn->disconnect();
    applyFields(*conn, database);
    if (!tryConnect(*conn)) {
        dialogs().message(kCaption, QStringLiteral("Nem lehet kapcsolódni az adatbázishoz !"));
        return;
    }

    // 8. The tables, each made on the user's word; No leaves the ones made so far.
    const auto& tables = schema::tables();
    std::optional<bool> mayNotCreate;  // asked at the first table missing
    for (size_t i = 0; i < tables.size(); ++i) {
        const schema::Table& table = tables[i];
        if (findsRow(*sys,
                     QStringLiteral("SELECT TABLE_NAME FROM information_schema.tables "
                                    "WHERE TABLE_SCHEMA = :schema AND TABLE_NAME = :table"),
                     {{QStringLiteral("schema"), database}, {QStringLiteral("table"), table.name}}))
            continue;
        if (!mayNotCreate) mayNotCreate = surelyMayNotCreate(*sys, *conn, database);
        if (*mayNotCreate) {
            // An account that may not create it is told so, not asked.
            dialogs().message(
                kCaption, QStringLiteral("A(z) %1. adattábla (%2) nem létezik, és a(z) „%3” felhasználónak "
                                         "nincs joga táblát létrehozni. A program adattábláit az adatbázis "
                                         "rendszergazdájának kell létrehoznia !")
                              .arg(i + 1)
                              .arg(table.name, Edit4->text()));
            return;
        }
        if (!dialogs().question(kCaption, QStringLiteral("%1. Adattábla nem létezik, létrehozzuk most ?").arg(i + 1)))
            return;
        bool refused = false;  // the account may not create tables
        {
            WaitCursor wait;
            dm->UniSQL1->setSql(schema::createTableSql(table, database));
            try {
                dm->UniSQL1->execute();
            } catch (const RightsError&) {
                refused = true;
            }
        }
        if (refused) {
            dialogs().message(kCaption, QStringLiteral("A(z) %1. adattábla (%2) nem hozható létre: a(z) „%3” felhasználónak "
                                                       "nincs joga táblát létrehozni. A program adattábláit az adatbázis "
                                                       "rendszergazdájának kell létrehoznia !")
                                            .arg(i + 1)
                                            .arg(table.name, Edit4->text()));
            return;
        }
    }

    // 9. Done.
    loggedIn_ = true;
    done(QDialog::Accepted);
}

}  // namespace zormina
