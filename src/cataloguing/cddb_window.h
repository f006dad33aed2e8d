#pragma once

#include "cataloguing/cddb.h"

#include <QDialog>
#include <QTimer>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// "CDDB": asks the CDDB service for the disc in a root, previews a match's titles and hands the
// chosen match line back. Closing it ends a running request. A match taken without asking closes
// it when closeAfterMatch is set; otherwise it stays open on that match's preview.
class TfmCDDB : public QDialog {
    Q_OBJECT
public:
    TfmCDDB(TCddbClient& client, const TCdToc& toc, const QString& root, bool useFirstDisk,
            bool closeAfterMatch = true, QWidget* parent = nullptr);

    // Shows the window modally; the chosen line, empty when none.
    static QString Choose(TCddbClient& client, const TCdToc& toc, const QString& root,
                          bool useFirstDisk, bool closeAfterMatch, QWidget* parent = nullptr);

    QString Chosen() const { return chosen_; }

    QTimer Timer;

    // Runs the query and fills the matches; called once the window shows.
    void RunQuery();
    void btnGetClick();
    void Preview(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TCddbClient& client_;
    TCdToc toc_;
    QString root_;
    bool useFirst_ = false;
    bool closeAfterMatch_ = true;
    bool started_ = false;
    QString chosen_;

    QProgressBar* Animation = nullptr;
    QLabel* labProgress = nullptr;
    QComboBox* cbDisk = nullptr;
    QPushButton* btnGet = nullptr;
    QTreeWidget* tree = nullptr;
};
