#pragma once

#include <QDialog>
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
// the folder of the last save, and says where the file went. Closing it finishes the report's walk
// of its dataset. Laying out the rest, saving and printing show a progress window when they take
// long; its "Mégse" stops them: a PDF or workbook given up is not written, a print given up gets no
// more pages.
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
    int pageCount() const { return int(pages_.size()); }  // pages laid out so far
    bool complete() const;  // every page laid out
    const Page& page(int number) const { return pages_[size_t(number - 1)]; }
    const std::vector<Page>& pages() const { return pages_; }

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
    void updateControls();
    qreal fitZoom() const;

    QuickReport& report_;
    std::unique_ptr<ReportRun> run_;
    std::vector<Page> pages_;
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
