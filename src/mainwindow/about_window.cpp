/*
 * Builds the about box in code, with a picture beside a column of labels and an OK button below.
 * AboutVersionText supplies the version label, and RelabelWindow goes over the window last.
 */
#include "mainwindow/about_window.h"

#include "config/startup.h"
#include "mainwindow/build_info.h"
#include "widgets/artwork.h"
#include "widgets/relabel_window.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

QString AboutVersionText() {
    QString text = QStringLiteral("Version %1").arg(QLatin1String(BuildVersion));
    // A BuildEpoch of 0 or less leaves the date out. UTC keeps the date the same in all time
    // zones: 86400 gives 2 January 1970.
    if (BuildEpoch > 0) {
        const QDate date = QDateTime::fromSecsSinceEpoch(BuildEpoch, Qt::UTC).date();
        text += QStringLiteral("<br>Built %1").arg(QLocale().toString(date, QLocale::LongFormat));
    }
    return text;
}

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmAbout"));
    setProperty("formClass", QStringLiteral("TfmAbout"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* picture = new QLabel;
    picture->setPixmap(ProgramPixmap(96));
    picture->setAlignment(Qt::AlignTop);

    auto* product =
        new QLabel(QStringLiteral("<span style='font-size:20pt; font-weight:bold'>%1</span>"
                                  " <span style='font-size:14pt; color:#c07800'>%2</span>")
                       .arg(QLatin1String(ProductName), QLatin1String(ProductEdition)));
    product->setObjectName(QStringLiteral("labProduct"));
    auto* version = new QLabel(AboutVersionText());
    version->setObjectName(QStringLiteral("labVersion"));
    const QString url = MakerUrl();
    // The address fills both places, target and visible text, and is escaped because the label
    // reads it as HTML.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
    link->setObjectName(QStringLiteral("labURL"));
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);

    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(version);
    text->addSpacing(8);
    text->addWidget(new QLabel(QStringLiteral("A catalogue of your music and video collection.")));
    text->addWidget(link);
    text->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    // Setting the layout on the dialog makes it the parent of the widgets created above without
    // one, so they are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Has to follow the layout: until then the labels are not children of this window.
    RelabelWindow(this, "TfmAbout", DesignTexts());
}
