#pragma once

#include <QDialog>

// The about box: product, edition, version and build, and the maker's web site.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);
};
