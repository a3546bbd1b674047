/*
 * Hands a dataset on to whatever binds to it; the QPointer turns null when the dataset is
 * destroyed, and setting another one emits datasetChanged for the bound views.
 */
#pragma once

#include <QObject>
#include <QPointer>

#include "dataset.h"

namespace zormina {

// What grids and navigators bind to.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Dataset* dataset = nullptr, QObject* parent = nullptr) : QObject(parent), dataset_(dataset) {}
    Dataset* dataset() const { return dataset_; }
    void setDataset(Dataset* d) {
        dataset_ = d;
        emit datasetChanged();
    }
signals:
    void datasetChanged();

private:
    QPointer<Dataset> dataset_;
};

}  // namespace zormina
