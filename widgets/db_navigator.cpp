/*
 * Runs a row of ten tool buttons that move through and change either a Dataset or a
 * NavigatorTarget. The target takes precedence in both click() and updateButtons() while one is
 * set. A press goes through click(), which runs the action under runGuarded and ends in
 * finishClick(). The enabled states are worked out afresh from the current position each time, on
 * dataset signals, on a target's moved() and after each action. The Button value is the shared
 * index of the button array, the name, icon and text tables and the table of dataset actions, so
 * all of them must keep the enum's order.
 */
#include "db_navigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "errors.h"
#include "hints.h"

namespace zormina {

// The QPointer reads null when the navigator was destroyed first. The buttons are not updated here
// and keep their state until the next updateButtons().
NavigatorTarget::~NavigatorTarget() {
    if (navigator_ && navigator_->target_ == this) navigator_->target_ = nullptr;
}

void NavigatorTarget::moved() {
    if (navigator_) navigator_->updateButtons();
}

QString DbNavigator::hint(Button b) {
    switch (b) {
        case First: return QStringLiteral("Első rekord|Első rekord !");
        case Prior: return QStringLiteral("Előző rekord|Előző rekord !");
        case Next: return QStringLiteral("Következő rekord|Következő rekord !");
        case Last: return QStringLiteral("Utolsó rekord|Utolsó rekord !");
        case Insert: return QStringLiteral("Új rekord|Új rekord !");
        case Delete: return QStringLiteral("Rekord törlése|Rekord törlése !");
        case Edit: return QStringLiteral("Rekord szerkesztése|Rekord szerkesztése !");
        case Post: return QStringLiteral("Tárolás|Tárolás !");
        case Cancel: return QStringLiteral("Elvetés|Elvetés !");
        case Refresh: return QStringLiteral("Frissítés|Frissítés !");
        case ButtonCount: break;
    }
    // Reached for ButtonCount or a value outside the enum.
    return {};
}

QString DbNavigator::objectNameOf(Button b) {
    static const char* names[] = {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert",
                                  "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh"};
    return QString::fromLatin1(names[b]);
}

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
        QStyle::SP_MediaSkipForward,  QStyle::SP_FileDialogNewFolder, QStyle::SP_TrashIcon,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogApplyButton, QStyle::SP_DialogCancelButton,
        QStyle::SP_BrowserReload};
    static const char* texts[] = {"|<", "<", ">", ">|", "+", "-", "^", "✓", "✗", "↻"};
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(objectNameOf(Button(i)));
        b->setIcon(style()->standardIcon(icons[i]));
        // A tool button shows only its icon by default; the text appears when the style supplies
        // no icon.
        b->setText(QString::fromUtf8(texts[i]));
        b->setAccessibleName(hintShort(hint(Button(i))));
        b->setFocusPolicy(Qt::NoFocus);
        setHint(b, hint(Button(i)));
        layout->addWidget(b);
        buttons_[size_t(i)] = b;
        // i is captured by value, so each button keeps its own index after the loop ends.
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
    }
    // With neither a target nor a dataset yet, this disables all the buttons.
    updateButtons();
}

void DbNavigator::setDataset(Dataset* dataset) {
    // Without this the previous dataset would go on triggering updates. Disconnecting an empty or
    // already dropped connection does nothing.
    for (auto& c : conns_) disconnect(c);
    ds_ = dataset;
    if (ds_) {
        conns_[0] = connect(ds_, &Dataset::stateChanged, this, [this] { updateButtons(); });
        conns_[1] = connect(ds_, &Dataset::currentChanged, this, [this] { updateButtons(); });
        conns_[2] = connect(ds_, &Dataset::reset, this, [this] { updateButtons(); });
    }
    updateButtons();
}

void DbNavigator::setTarget(NavigatorTarget* target) {
    // The old link is cleared before the new one is made, so setting the same target again leaves
    // it linked. A null target hands the buttons back to the dataset.
    if (target_) target_->navigator_ = nullptr;
    target_ = target;
    if (target_) target_->navigator_ = this;
    updateButtons();
}

void DbNavigator::setVisibleButtons(std::initializer_list<Button> buttons) {
    // An explicit hide also keeps a button hidden when the navigator itself is shown later.
    for (auto* b : buttons_) b->setVisible(false);
    for (Button b : buttons) buttons_[size_t(b)]->setVisible(true);
}

void DbNavigator::click(Button b) {
    if (target_) {
        // For the editing buttons the && stops before navigate(), so done stays false and the
        // target is left alone.
        const bool done = (b == First || b == Prior || b == Next || b == Last || b == Refresh) &&
                          runGuarded([&] { target_->navigate(b); });
        finishClick(b, done);
        return;
    }
    if (!ds_) return;
    // Keeps the action on the dataset whose views were asked, even if a slot changes ds_
    // meanwhile.
    Dataset* ds = ds_;
    // The buttons do not take the focus, so a cell editor may still be open: its text goes into the
    // record first ("Elvetés" and deletion drop it), and a grid may refuse a text it cannot store.
    bool refused = false;
    emit ds->viewsCommitRequested(b != Cancel && b != Delete, refused);
    if (refused) {
        updateButtons();
        return;
    }
    // What each button does to the dataset, in the order of the buttons.
    static constexpr void (Dataset::*kActions[ButtonCount])() = {
        &Dataset::first,        &Dataset::prior, &Dataset::next, &Dataset::last,   &Dataset::insert,
        &Dataset::deleteRecord, &Dataset::edit,  &Dataset::post, &Dataset::cancel, &Dataset::refresh};
    // The bound check comes first because ButtonCount has no table entry. Next is 2, for example,
    // and picks &Dataset::next.
    const bool done = b < ButtonCount && runGuarded([&] { (ds->*kActions[b])(); });
    finishClick(b, done);
}

void DbNavigator::finishClick(Button b, bool done) {
    // Updated before the signal, so receivers of refreshed() find the buttons current.
    updateButtons();
    if (done && b == Refresh) emit refreshed();
}

void DbNavigator::updateButtons() {
    if (target_) {
        const bool on = target_->navigable();
        // A target with no rows counts as being at both ends, and its row queries are not called.
        const bool atStart = !on || target_->atFirstRow();
        const bool atEnd = !on || target_->atLastRow();
        buttons_[First]->setEnabled(!atStart);
        buttons_[Prior]->setEnabled(!atStart);
        buttons_[Next]->setEnabled(!atEnd);
        buttons_[Last]->setEnabled(!atEnd);
        for (Button b : {Insert, Delete, Edit, Post, Cancel}) buttons_[b]->setEnabled(false);
        // Stays on even without rows, so they can be read again.
        buttons_[Refresh]->setEnabled(true);
        return;
    }
    const bool active = ds_ && ds_->active();
    const bool editing = active && ds_->editing();
    const bool browse = active && !editing;
    const int count = active ? ds_->recordCount() : 0;
    const int row = active ? ds_->recNo() : -1;
    const bool atStart = row <= 0;
    // recNo() is used as zero-based: with 5 records, row 4 is the end since 4 >= 4. With no
    // records, row 0 or -1 is both start and end, so all four moves are off.
    const bool atEnd = row < 0 || row >= count - 1;
    buttons_[First]->setEnabled(active && !atStart);
    buttons_[Prior]->setEnabled(active && !atStart);
    buttons_[Next]->setEnabled(active && !atEnd);
    buttons_[Last]->setEnabled(active && !atEnd);
    // Insert and Delete stay available during an edit, while Edit and Refresh need browsing.
    buttons_[Insert]->setEnabled(active);
    buttons_[Delete]->setEnabled(active && count > 0);
    buttons_[Edit]->setEnabled(browse && count > 0);
    buttons_[Post]->setEnabled(editing);
    buttons_[Cancel]->setEnabled(editing);
    buttons_[Refresh]->setEnabled(browse);
}

DbNavigator* makeBrowseNavigator(QWidget* parent, Dataset* dataset) {
    auto* n = new DbNavigator(parent);
    n->setObjectName(QStringLiteral("DBNavigator1"));
    n->setAccessibleName(QStringLiteral("Navigátor"));
    // The other five buttons are only hidden: they still exist, and updateButtons() goes on
    // setting their state.
    n->setVisibleButtons({DbNavigator::First, DbNavigator::Prior, DbNavigator::Next, DbNavigator::Last, DbNavigator::Refresh});
    n->setDataset(dataset);
    return n;
}

}  // namespace zormina
