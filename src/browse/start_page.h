#pragma once

#include <QString>
#include <QStringList>

class TCatalogue;

// The start page's HTML from the language texts: the welcome (449, 450) only on the page built
// at start-up, the empty-catalogue hint (461) while the catalogue holds no file, then the task
// links (451 to 458) and the closing line (459). Only links whose command is in offered lead
// anywhere: another link keeps its words without the link, and a line left without any link
// is left out.
QString StartPageHtml(bool welcome, bool emptyCatalogue, const QStringList& offered);

// The command of a start page link ("mode:search" gives "search"); empty for other links.
QString StartPageCommand(const QString& link);

// Whether the catalogue holds no file at all; false when it cannot be asked (no hint then).
bool CatalogueHasNoFiles(TCatalogue& catalogue);
