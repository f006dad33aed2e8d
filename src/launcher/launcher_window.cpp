/*
 * Shows a fixed-size window with one clickable row per product and a web link at the bottom. The
 * constructor lays the labels out from the top down and installs the window as their event filter;
 * eventFilter then turns hovering into underlining and a left-button release into LaunchProduct or
 * OpenUrl. rows_ ties the two labels of a row to the product of the same index, so Products,
 * RowColours and the object names must keep the same order.
 */
#include "launcher/launcher_window.h"

#include "widgets/messages.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr int ClientWidth = 600;
constexpr int ClientHeight = 400;
constexpr int RowTop = 56;
constexpr int RowGap = 6;

// A product added to the list needs a colour here and a pair in names further down: a missing
// colour would be a default, invalid QColor, and a missing pair would be read past the end of
// names.
const std::array<QColor, Products.size()> RowColours{QColor(Qt::blue), QColor(Qt::red),
                                                     QColor(Qt::darkGreen)};

QFont pixelFont(const QStringList& families, int pixels) {
    QFont f;
    f.setFamilies(families);
    // Sizes are in pixels because the layout is too; a point size would follow the screen's DPI
    // and could outgrow its label.
    f.setPixelSize(pixels);
    return f;
}

// A 40 by 40 picture for a row: a rounded tile in the row's colour with the product's initial.
QPixmap rowIcon(const QColor& colour, QChar initial, qreal ratio) {
    // At a ratio of 2 the pixmap has 80 by 80 device pixels, while the drawing below still counts
    // in 40 by 40.
    QPixmap pm(QSize(40, 40) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 40);
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(1, colour.darker(130));
    p.setBrush(g);
    p.setPen(QPen(colour.darker(160), 1));
    // The half pixels put the one-pixel outline on whole pixels: centred on 1.5 it covers 1 to 2,
    // and centred on 38.5 it covers 38 to 39.
    p.drawRoundedRect(QRectF(1.5, 1.5, 37, 37), 8, 8);
    p.setPen(Qt::white);
    p.setFont(pixelFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, 24));
    p.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, QString(initial));
    return pm;
}

} // namespace

TfmLauncher::TfmLauncher(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fm"));
    setWindowTitle(QStringLiteral("Tresset %1").arg(QLatin1String(LauncherVersion)));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);

    // startDetached lets the program outlive the launcher and returns false when it cannot be
    // started, which LaunchProduct relies on to show its message.
    StartProgram = [](const QString& program) { return QProcess::startDetached(program, {}); };
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    const QStringList nameFamilies{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")};
    const QStringList descFamilies{QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Tahoma"),
                                   QStringLiteral("DejaVu Sans")};
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };

    labWhat = label("labWhat", QStringLiteral("What do you want?"));
    QFont heading = pixelFont(nameFamilies, 22);
    heading.setBold(true);
    labWhat->setFont(heading);
    labWhat->setStyleSheet(QStringLiteral("color: #303848"));
    labWhat->setGeometry(28, 10, 400, 34);

    static const char* const names[][2] = {
        {"labTagwell", "labTagwellDesc"}, {"labQVR", "labQVRDesc"}, {"labSNV", "labSNVDesc"}};
    const qreal ratio = devicePixelRatioF();
    // Each row is as tall as its description; the six lines of the last one only just fit.
    int top = RowTop;
    for (size_t i = 0; i < Products.size(); ++i) {
        const TProduct& product = Products[i];

        auto* icon = label("", QString());
        icon->setObjectName(QStringLiteral("imgRow%1").arg(i + 1));
        icon->setPixmap(rowIcon(RowColours[i], QLatin1Char(product.Name[0]), ratio));
        icon->setGeometry(40, top + 4, 40, 40);

        QLabel* name = label(names[i][0], QLatin1String(product.Name));
        name->setFont(pixelFont(nameFamilies, 17));
        name->setStyleSheet(QStringLiteral("color: %1").arg(RowColours[i].name()));
        name->setToolTip(QLatin1String(product.Hint));
        name->setGeometry(100, top, 300, 22);

        QLabel* desc = label(names[i][1], QLatin1String(product.Description));
        desc->setFont(pixelFont(descFamilies, 13));
        desc->setStyleSheet(QStringLiteral("color: #202020"));
        desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        desc->move(100, top + 22);
        // The size hint depends on the font, so the font has to be set before this.
        desc->resize(desc->sizeHint());
        // bottom() is the last pixel inside the label, y + height - 1. A first description 48
        // pixels tall covers 78 to 125, so the second row starts at 131.
        top = desc->geometry().bottom() + RowGap;

        // Only the two texts react to the pointer; the icon gets neither the cursor nor the
        // filter.
        for (QLabel* l : {name, desc}) {
            l->setCursor(Qt::PointingHandCursor);
            l->installEventFilter(this);
        }
        rows_[i] = {name, desc};
    }
    labTagwell = rows_[0].Name;
    labTagwellDesc = rows_[0].Desc;
    labQVR = rows_[1].Name;
    labQVRDesc = rows_[1].Desc;
    labSNV = rows_[2].Name;
    labSNVDesc = rows_[2].Desc;

    labCopyright = label("labCopyright", QStringLiteral("© 2008 Tolvane Software"));
    labCopyright->setFont(pixelFont(descFamilies, 11));
    labCopyright->setStyleSheet(QStringLiteral("color: #404858"));
    labCopyright->setToolTip(QStringLiteral("Visit our Web-site"));
    labCopyright->setCursor(Qt::PointingHandCursor);
    // The label needs its final size before the move, as its position is counted back from the
    // lower right corner: at 130 by 14 it lands at 458, 378.
    labCopyright->adjustSize();
    labCopyright->move(ClientWidth - labCopyright->width() - 12,
                       ClientHeight - labCopyright->height() - 8);
    labCopyright->installEventFilter(this);
}

QUrl TfmLauncher::SiteUrl() {
    QUrl url(QStringLiteral("https://www.tolvane.example/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("prog"), QStringLiteral("tresset"));
    query.addQueryItem(QStringLiteral("version"), QLatin1String(LauncherVersion));
    url.setQuery(query);
    return url;
}

bool TfmLauncher::LaunchProduct(int row) {
    // An index out of range returns false in silence; a program that is missing or does not start
    // also returns false, but after the message.
    if (row < 0 || row >= static_cast<int>(Products.size()))
        return false;
    const TProduct& product = Products[static_cast<size_t>(row)];
    const QString path = ProductPath(product);
    // A file that is there but cannot be started is as missing as one that is not there.
    if (QFileInfo(path).isFile() && StartProgram(path))
        return true;
    Messenger().Show(this, TMsgKind::Error, QStringLiteral("Tresset"),
                     QLatin1String(product.Missing), TMsgButtons::Ok);
    return false;
}

int TfmLauncher::rowOf(QObject* label) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Name == label || rows_[i].Desc == label)
            return static_cast<int>(i);
    return -1;
}

// The row is not checked here and must be valid; eventFilter passes on only rows that rowOf has
// found.
void TfmLauncher::setUnderline(int row, bool on) {
    for (QLabel* l : {rows_[static_cast<size_t>(row)].Name, rows_[static_cast<size_t>(row)].Desc}) {
        QFont f = l->font();
        f.setUnderline(on);
        l->setFont(f);
    }
}

bool TfmLauncher::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, because only a mouse event may be read as a QMouseEvent.
    const bool release = event->type() == QEvent::MouseButtonRelease &&
                         static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (watched == labCopyright) {
        if (release)
            OpenUrl(SiteUrl());
        return QWidget::eventFilter(watched, event);
    }
    const int row = rowOf(watched);
    if (row < 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        setUnderline(row, true);
        break;
    case QEvent::Leave:
        setUnderline(row, false);
        break;
    case QEvent::MouseButtonRelease:
        if (release)
            LaunchProduct(row);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmLauncher::paintEvent(QPaintEvent*) {
    // The background picture: a soft wash with a band behind the heading.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(0, 0, 0, height());
    wash.setColorAt(0, QColor(0xf4, 0xf7, 0xfc));
    wash.setColorAt(1, QColor(0xd8, 0xe2, 0xf0));
    p.fillRect(rect(), wash);
    QLinearGradient band(0, 0, width(), 0);
    band.setColorAt(0, QColor(0x9c, 0xb4, 0xd8, 160));
    band.setColorAt(1, QColor(0x9c, 0xb4, 0xd8, 0));
    // This three-pixel strip fades out to the right. It lies at 48 to 50, between the heading
    // label, which ends at 43, and the first row at 56.
    p.fillRect(QRect(0, 48, width(), 3), band);
    QPainterPath arc;
    // In the 600 by 400 window the curve runs from (330, 400) to (600, 140), pulled towards (510,
    // 220), and the lower right corner closes the shape.
    arc.moveTo(width() * 0.55, height());
    arc.quadTo(width() * 0.85, height() * 0.55, width(), height() * 0.35);
    arc.lineTo(width(), height());
    arc.closeSubpath();
    p.fillPath(arc, QColor(0xff, 0xff, 0xff, 90));
}
