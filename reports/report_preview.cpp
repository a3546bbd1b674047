#include "report_preview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "dataset.h"
#include "dialogs.h"
#include "enter_key.h"
#include "errors.h"
#include "long_task.h"
#include "wait_cursor.h"

namespace zormina {

namespace {
const QString kCaption = QStringLiteral("Figyelem:");
constexpr qreal kMinZoom = 0.2, kMaxZoom = 8;
constexpr int kGap = 12;  // pixels of grey around the page
// Pages held on either side of the one shown (and at the start); a mark of the walk every so many.
constexpr int kNear = 32;
constexpr int kMarkEvery = 16;

// Where the save dialog opens: the folder chosen for the last report saved in this run (when it is
// there), else the home folder.
QString& lastSaveFolder() {
    static QString folder = QDir::homePath();
    return folder;
}
}  // namespace

// The paper of the shown page, at the preview's zoom.
class PageView : public QWidget {
public:
    // Made without a parent, because QScrollArea::setWidget takes ownership of the view in the
    // dialog's constructor.
    explicit PageView(ReportPreview* preview) : QWidget(), preview_(preview) {
        setObjectName(QStringLiteral("PageView"));
        setAccessibleName(QStringLiteral("Oldal"));
    }
    void updateSize() {
        const qreal z = preview_->zoom();
        setFixedSize(qRound(kPaperWidth * z), qRound(kPaperHeight * z));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // With no page laid out currentPage() is still 1, and page(1) would read the first element
        // of an empty vector. The sheet then stays white.
        if (preview_->pageCount() == 0) return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(preview_->zoom(), preview_->zoom());
        paintPage(p, preview_->page(preview_->currentPage()));
    }

private:
    ReportPreview* preview_;
};

ReportPreview::ReportPreview(QuickReport& report, QWidget* parent)
    : QDialog(parent), report_(report), run_(std::make_unique<ReportRun>(report)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Nyomtatási kép: ") + report.title());
    setModal(true);

    auto button = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setAutoRaise(true);
        // Reached with Tab and pressed with Enter or Space, as with the mouse.
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    first_ = button("FirstButton", QStringLiteral("|<"), QStringLiteral("Első oldal"));
    prior_ = button("PriorButton", QStringLiteral("<"), QStringLiteral("Előző oldal"));
    next_ = button("NextButton", QStringLiteral(">"), QStringLiteral("Következő oldal"));
    last_ = button("LastButton", QStringLiteral(">|"), QStringLiteral("Utolsó oldal"));
    auto* fitButton = button("FitButton", QStringLiteral("Egész oldal"), QStringLiteral("Egész oldal"));
    auto* zoomOut = button("ZoomOutButton", QStringLiteral("-"), QStringLiteral("Kicsinyítés"));
    auto* zoomIn = button("ZoomInButton", QStringLiteral("+"), QStringLiteral("Nagyítás"));
    auto* print = button("PrintButton", QStringLiteral("Nyomtatás"), QStringLiteral("Nyomtatás"));
    auto* save = button("SaveButton", QStringLiteral("Mentés"), QStringLiteral("Mentés"));
    auto* close = button("CloseButton", QStringLiteral("Bezárás"), QStringLiteral("Bezárás"));
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("PageLabel"));
    pageLabel_->setMinimumWidth(90);
    pageLabel_->setAlignment(Qt::AlignCenter);

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{first_, prior_, pageLabel_, next_, last_})
        bar->addWidget(w);
    bar->addSpacing(16);
    for (QWidget* w : std::initializer_list<QWidget*>{fitButton, zoomOut, zoomIn}) bar->addWidget(w);
    bar->addSpacing(16);
    bar->addWidget(print);
    bar->addWidget(save);
    bar->addStretch();
    bar->addWidget(close);

    view_ = new PageView(this);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ScrollArea"));
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);

    connect(first_, &QToolButton::clicked, this, [this] { showPage(1); });
    connect(prior_, &QToolButton::clicked, this, [this] { showPage(current_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { showPage(current_ + 1); });
    connect(last_, &QToolButton::clicked, this, [this] {
        finishLayout();
        showPage(pageCount());
    });
    connect(fitButton, &QToolButton::clicked, this, &ReportPreview::zoomToFit);
    connect(zoomIn, &QToolButton::clicked, this, [this] { setZoom(zoom_ * 1.25); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { setZoom(zoom_ / 1.25); });
    connect(print, &QToolButton::clicked, this, [this] { runGuarded([this] { printReport(); }); });
    connect(save, &QToolButton::clicked, this, [this] { runGuarded([this] { saveReport(); }); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    // The rest of the pages are laid out in short steps while the preview waits for the user.
    idle_ = new QTimer(this);
    idle_->setInterval(0);
    connect(idle_, &QTimer::timeout, this, [this] {
        if (!runGuarded([this] { layOutMore(); })) idle_->stop();
    });

    installEnterKeyRule(this);

    // Rows of the report's datasets that come, go or move other than by its own walk (the sub-details
    // follow their master as it walks).
    QSet<Dataset*> watched{report.dataset()};
    for (const auto& band : report.bands()) watched << band->dataset;
    watched.remove(nullptr);
    for (Dataset* d : watched)
        connect(d, &Dataset::reset, this, [this] {
            if (!walking_) rowsMoved_ = true;
        });

    resize(820, 980);
    layOutTo(1);
    zoom_ = fitZoom();
    view_->updateSize();
    updateControls();
    if (!complete()) idle_->start();
}

ReportPreview::~ReportPreview() = default;

bool ReportPreview::complete() const { return complete_; }

bool ReportPreview::layOutTo(int count) {
    while (laidOut_ < count && !complete()) {
        // One mark for each stretch of pages, also when its first page is laid out again after its
        // rows could not be read.
        if (laidOut_ % kMarkEvery == 0 && marks_.size() == size_t(laidOut_ / kMarkEvery))
            marks_.push_back(run_->mark());
        auto p = walk([&] { return run_->nextPage(); });
        complete_ = run_->finished();
        if (!p) break;
        ++laidOut_;
        if (wanted(laidOut_)) held_.emplace(laidOut_, std::move(*p));
    }
    return laidOut_ >= count;
}

bool ReportPreview::wanted(int number) const {
    return number <= kNear || std::abs(number - current_) <= kNear;
}

void ReportPreview::dropUnwanted() {
    for (auto it = held_.begin(); it != held_.end();)
        it = wanted(it->first) ? std::next(it) : held_.erase(it);
}

bool ReportPreview::replay(int from, int to, const std::function<bool(int, Page&&)>& each) {
    to = std::min(to, laidOut_);
    if (from < 1 || from > to) return true;
    const auto here = run_->mark();
    const int start = (from - 1) / kMarkEvery * kMarkEvery + 1;
    walk([&] { run_->resume(*marks_[size_t((from - 1) / kMarkEvery)]); });
    bool ok = true;
    for (int n = start; n <= to && ok; ++n) {
        auto p = walk([&] { return run_->nextPage(); });
        if (!p) break;
        if (n >= from) ok = each(n, std::move(*p));
    }
    walk([&] { run_->resume(*here); });
    return ok;
}

void ReportPreview::startOverIfRowsMoved() {
    if (!rowsMoved_) return;
    // Rows came, went or moved since the pages were laid out (another workstation's changes): the
    // marks no longer say where a page begins, so the report is laid out anew from its first page.
    rowsMoved_ = false;
    run_ = std::make_unique<ReportRun>(report_);
    marks_.clear();
    held_.clear();
    laidOut_ = 0;
    complete_ = false;
    if (idle_) idle_->start();
}

const Page& ReportPreview::page(int number) {
    if (!held_.count(number)) startOverIfRowsMoved();
    layOutTo(number);
    number = std::clamp(number, 1, std::max(1, laidOut_));
    if (auto it = held_.find(number); it != held_.end()) return it->second;
    // Laid out again from the mark before it, with the pages after it that are to be held.
    replay(number, number + kMarkEvery, [&](int n, Page&& p) {
        if (n == number || wanted(n)) held_.insert_or_assign(n, std::move(p));
        return true;
    });
    return held_.at(number);
}

std::vector<Page> ReportPreview::pages() {
    const int laidOut = laidOut_;
    startOverIfRowsMoved();
    layOutTo(laidOut);
    std::vector<Page> all;
    replay(1, laidOut_, [&](int, Page&& p) {
        all.push_back(std::move(p));
        return true;
    });
    return all;
}

// One turn of the idle timer: adds pages for about 20 ms, then lets the event loop go on. The
// clock is read between pages, so a single slow page can take longer.
void ReportPreview::layOutMore() {
    QElapsedTimer t;
    t.start();
    while (!complete() && t.elapsed() < 20) layOutTo(pageCount() + 1);
    if (complete()) idle_->stop();
    updateControls();
}

bool ReportPreview::finishLayout(LongTask* task) {
    startOverIfRowsMoved();
    if (complete()) return true;
    // The task keeps the program painted: the idle layout must not run in between.
    idle_->stop();
    std::optional<WaitCursor> wait;
    if (!task) wait.emplace();
    Dataset* ds = report_.dataset();
    while (!complete()) {
        if (task && !task->step(ds ? ds->recNo() : pageCount(), ds ? ds->recordCount() : 0)) {
            // Given up: the rest is laid out while the preview waits, as before.
            idle_->start();
            updateControls();
            return false;
        }
        layOutTo(pageCount() + 1);
    }
    updateControls();
    return true;
}

void ReportPreview::showPage(int number) {
    startOverIfRowsMoved();
    layOutTo(number);
    current_ = std::clamp(number, 1, std::max(1, pageCount()));
    dropUnwanted();
    if (laidOut_ > 0) page(current_);  // held before it is painted
    scroll_->verticalScrollBar()->setValue(0);
    view_->update();
    updateControls();
}

qreal ReportPreview::fitZoom() const {
    const QSize room = scroll_->viewport()->size() - QSize(2 * kGap, 2 * kGap);
    // The smaller ratio wins, so that width and height both fit; in a very small window kMinZoom
    // holds and the page has to be scrolled.
    return std::clamp(std::min(room.width() / kPaperWidth, room.height() / kPaperHeight), kMinZoom, kMaxZoom);
}

void ReportPreview::zoomToFit() {
    // Keeps the page fitted through later resizes, until setZoom clears it.
    fit_ = true;
    zoom_ = fitZoom();
    view_->updateSize();
}

void ReportPreview::setZoom(qreal zoom) {
    fit_ = false;
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    view_->updateSize();
}

void ReportPreview::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (fit_) zoomToFit();
}

// A spontaneous show event comes from the window system, as when a minimised window is restored;
// the focus then stays where the user left it.
void ReportPreview::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (fit_) zoomToFit();
    // The keys page through the report from the start; Tab leads to the buttons.
    if (!e->spontaneous()) scroll_->setFocus(Qt::OtherFocusReason);
}

// Paging past either end is harmless, since showPage limits the number. Home and End need Ctrl
// here; without it they go on to QDialog.
void ReportPreview::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_PageDown: showPage(current_ + 1); return;
        case Qt::Key_PageUp: showPage(current_ - 1); return;
        case Qt::Key_Home:
            if (e->modifiers() & Qt::ControlModifier) return showPage(1);
            break;
        case Qt::Key_End:
            if (e->modifiers() & Qt::ControlModifier) {
                finishLayout();
                return showPage(pageCount());
            }
            break;
        default: break;
    }
    QDialog::keyPressEvent(e);
}

// While pages are still coming the label reads for example "2 / 5+", and "2 / 9" once all 9 are
// there. Next and Last stay enabled on the last page known so far, because more may follow.
void ReportPreview::updateControls() {
    const QString total = complete() ? QString::number(pageCount()) : QString::number(pageCount()) + u'+';
    pageLabel_->setText(QStringLiteral("%1 / %2").arg(current_).arg(total));
    pageLabel_->setAccessibleName(pageLabel_->text());
    first_->setEnabled(current_ > 1);
    prior_->setEnabled(current_ > 1);
    next_->setEnabled(current_ < pageCount() || !complete());
    last_->setEnabled(current_ < pageCount() || !complete());
}

PageSource ReportPreview::pageSource() {
    // Rows that move while the pages go out (their progress lets the live view in) stop them: the
    // rest would be laid out from marks that no longer hold.
    return [this](int from, int to, const std::function<bool(const Page&)>& each) {
        return replay(from, to, [&](int, Page&& p) { return !rowsMoved_ && each(p); });
    };
}

bool ReportPreview::sendPages(const std::function<bool(LongTask&)>& send, const QString& title,
                              bool& cancelled) {
    // Laid out anew and sent again while rows moved meanwhile, a few times at most.
    bool ok = false;
    cancelled = false;
    for (int round = 0; round < 3; ++round) {
        LongTask task(this, title);
        ok = finishLayout(&task) && send(task);
        cancelled = task.cancelled();
        if (cancelled || !rowsMoved_) break;
        ok = false;
    }
    return ok;
}

void ReportPreview::printReport() {
    bool laidOut;
    {
        LongTask task(this, QStringLiteral("Oldalak előkészítése..."));
        laidOut = finishLayout(&task);
    }
    if (!laidOut) {
        dialogs().message(kCaption, QStringLiteral("A nyomtatás megszakítva, a nyomtatóra nem került oldal !"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report_.title());
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Nyomtatás"));
    dialog.setMinMax(1, pageCount());
    if (dialogs().execModal(&dialog) != QDialog::Accepted) return;
    bool cancelled;
    const bool ok = sendPages(
        [&](LongTask& task) {
            return printPages(printer, pageCount(), pageSource(),
                              [&task](qint64 done, qint64 total) { return task.step(done, total); });
        },
        QStringLiteral("Nyomtatás: ") + report_.title(), cancelled);
    if (cancelled)
        dialogs().message(kCaption, QStringLiteral("A nyomtatás megszakítva, a nyomtató nem kap több oldalt !"));
    else if (!ok)
        dialogs().message(kCaption, QStringLiteral("A nyomtatás nem sikerült !"));
}

void ReportPreview::saveReport() {
    QString filter = QStringLiteral("PDF fájl (*.pdf)");
    if (report_.offersCsv()) filter += QStringLiteral(";;CSV fájl (*.csv);;Excel munkafüzet (*.xlsx)");
    // Offered under the report's title and the time, as a PDF file (the first kind); Qt's dialog
    // gives the name the suffix of another kind chosen in it.
    const QString offered =
        QDir(lastSaveFolder()).filePath(reportFileName(report_.title(), reportClockNow(), QStringLiteral("pdf")));
    const QString path = dialogs().saveFileName(this, QStringLiteral("Mentés"), offered, filter);
    if (path.isEmpty()) return;
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir()) lastSaveFolder() = folder;
    const QString suffix = QFileInfo(path).suffix();
    auto is = [&](QStringView s) { return report_.offersCsv() && suffix.compare(s, Qt::CaseInsensitive) == 0; };
    bool cancelled;
    // The table forms walk the dataset once more: the pages' walk is over by then.
    const bool ok = sendPages(
        [&](LongTask& task) {
            const OutputProgress progress = [&task](qint64 done, qint64 total) {
                return task.step(done, total);
            };
            if (is(u"csv")) return report_.writeCsv(path, progress);
            if (is(u"xlsx")) return report_.writeXlsx(path, progress);
            return writePdf(path, pageCount(), pageSource(), report_.title(), progress);
        },
        QStringLiteral("Mentés: ") + QFileInfo(path).fileName(), cancelled);
    if (cancelled)
        dialogs().message(kCaption, QStringLiteral("A mentés megszakítva, a fájl nem jött létre !"));
    else if (!ok)
        dialogs().message(kCaption, QStringLiteral("A fájl nem írható !"));
    else
        dialogs().message(kCaption, QStringLiteral("A mentés megtörtént !\n%1")
                                        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

void ReportPreview::done(int result) {
    // The walk of the dataset ends where the report ends, however far the user paged: without
    // laying out the pages not seen (a long list's would keep the program waiting).
    if (!complete()) {
        idle_->stop();
        walk([&] { run_->endWalk(); });
    }
    QDialog::done(result);
}

void QuickReport::preview(QWidget* parent) {
    // Lives on the stack for the length of the modal call, during which the report it refers to
    // stays valid.
    ReportPreview p(*this, parent);
    dialogs().execModal(&p);
}

}  // namespace zormina
