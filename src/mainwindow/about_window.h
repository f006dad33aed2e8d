#pragma once

#include <QDialog>

// "Version x.y.z" and the date of the commit built, as the about box shows them.
QString AboutVersionText();

// The about box: product, edition, version and build, and the maker's web site.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);
};
