#pragma once

#include "config/products.h"

#include <QWidget>
#include <functional>

class QLabel;
class QUrl;

// The launcher's one window: a heading, a row for each of the maker's programs (icon, name,
// description) and the copyright link.
class TfmLauncher : public QWidget {
    Q_OBJECT
public:
    explicit TfmLauncher(QWidget* parent = nullptr);

    // Starts the row's program, or says that it is missing. True when it was started.
    bool LaunchProduct(int row);

    // How programs and the web site are opened; tests put recorders here.
    std::function<bool(const QString& program)> StartProgram;
    std::function<bool(const QUrl& url)> OpenUrl;

    // The web page behind the copyright line.
    static QUrl SiteUrl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct TRow {
        QLabel* Name;
        QLabel* Desc;
    };
    int rowOf(QObject* label) const;
    void setUnderline(int row, bool on);

    std::array<TRow, Products.size()> rows_{};

    QLabel* labWhat = nullptr;
    QLabel* labTagwell = nullptr;
    QLabel* labTagwellDesc = nullptr;
    QLabel* labQVR = nullptr;
    QLabel* labQVRDesc = nullptr;
    QLabel* labSNV = nullptr;
    QLabel* labSNVDesc = nullptr;
    QLabel* labCopyright = nullptr;
};
