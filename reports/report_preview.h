#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "report.h"

class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;

namespace zormina {

class LongTask;
class PageView;

// The modal preview of a report. It shows the first page as soon as that is laid out, zoomed so
// that the whole page fits, and lays out the rest while the user looks; it pages through, zooms,
// prints on a printer chosen in the print dialog and saves the report (PDF, and CSV or an Excel
// workbook for the reports that have a table form) under a name made of its title and the time, in
// the folder of the last save, and says where the file went. Closing it ends the report's walk of
// its dataset where laying out the rest would end it, without laying it out. Laying out the rest,
// saving and printing show a progress window when they take long; its "Mégse" stops them: a PDF or
// workbook given up is not written, a print given up gets no more pages. It holds the pages near
// the one shown (and the first ones), and a mark of the walk every few pages: a page it no longer
// holds is laid out again from the mark before it, so that a report of any length takes memory
// that does not grow with its rows. When rows of the report's dataset come, go or move meanwhile
// (another workstation's changes), the pages shown next, printed or saved are laid out anew.
//
// Controls: FirstButton, PriorButton, NextButton, LastButton, PageLabel, FitButton, ZoomInButton,
// ZoomOutButton, PrintButton, SaveButton, CloseButton; the page itself is PageView.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreview(QuickReport& report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    QuickReport& report() const { return report_; }
    int currentPage() const { return current_; }  // from 1
    int pageCount() const { return laidOut_; }    // pages laid out so far
    bool complete() const;  // every page laid out
    // A page laid out so far (laid out again when it is no longer held).
    const Page& page(int number);
    // Every page laid out so far, laid out again where not held (short reports; tests).
    std::vector<Page> pages();
    int heldPages() const { return int(held_.size()); }

    void showPage(int number);  // lays out pages up to it; stays on the last page when there is none
    // Lays out the rest of the pages; with a task, as its progress, and false when it was given up.
    bool finishLayout(LongTask* task = nullptr);

    qreal zoom() const { return zoom_; }  // screen pixels per point
    bool fittingPage() const { return fit_; }
    void zoomToFit();
    void setZoom(qreal zoom);

    // What the print and save buttons do.
    void printReport();
    void saveReport();

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool layOutTo(int count);
    void layOutMore();
    // Whether a page is one to hold, with the page shown where it is; dropping the others.
    bool wanted(int number) const;
    void dropUnwanted();
    PageSource pageSource();
    // Lays the report out anew when the rows of its datasets moved since its pages were laid out.
    void startOverIfRowsMoved();
    // Lays out the rest and sends the pages (prints or saves them) with a progress window titled
    // title, again when rows moved meanwhile; false when it failed or was given up (cancelled).
    bool sendPages(const std::function<bool(LongTask&)>& send, const QString& title, bool& cancelled);
    // Runs a step of the report's own walk, whose moves of its datasets are no change of their rows.
    template <typename F>
    auto walk(F f) {
        ++walking_;
        struct Done {
            int& n;
            ~Done() { --n; }
        } done{walking_};
        return f();
    }
    // Lays out the pages from..to (laid out before) again from the mark before from, giving each to
    // each until it returns false; the walk is where it was afterwards. False when each stopped it.
    bool replay(int from, int to, const std::function<bool(int number, Page&& page)>& each);
    void updateControls();
    qreal fitZoom() const;

    QuickReport& report_;
    std::unique_ptr<ReportRun> run_;
    int laidOut_ = 0;
    bool complete_ = false;  // the walk laid out its last page (a replay takes it back meanwhile)
    std::vector<std::shared_ptr<const ReportRun::Mark>> marks_;  // before pages 1, 1 + kMarkEvery, ...
    std::map<int, Page> held_;
    bool rowsMoved_ = false;  // rows of the report's datasets came, went or moved meanwhile
    int walking_ = 0;         // inside a step of the report's own walk
    int current_ = 1;
    qreal zoom_ = 1;
    bool fit_ = true;

    QToolButton* first_;
    QToolButton* prior_;
    QToolButton* next_;
    QToolButton* last_;
    QLabel* pageLabel_;
    QScrollArea* scroll_;
    PageView* view_;
    QTimer* idle_;
};

}  // namespace zormina
