#pragma once

#include "browse/filelist.h"
#include "store/statement.h"

#include <QList>
#include <QString>
#include <QStringList>

class TMySQLite;
class TSettingsKey;

// Node kinds of the collection tree.
enum TNodeKind : int {
    nkNone = 0,
    nkComputer = 1,
    nkNetwork = 2,
    nkCatalogue = 3,
    nkCDs = 4,
    nkGroup = 5,
};

// Icons of the tree's icon list.
enum TTreeIcon : int {
    tiComputer = 0,
    tiNetwork = 1,
    tiDefault = 2,
    tiDatabase = 3,
    tiCDs = 4,
    tiRemovable = 5,
    tiFixed = 6,
    tiCDROM = 7,
    tiNetworkDrive = 8,
    tiFolder = 9,
    tiAll = 10,
};

// What a tree node stands for: the fields of the row record that the tree uses, under the same
// names (Code is the node kind).
struct TTreeNodeData {
    qint32 Code = nkNone;
    qint32 GroupCode = 0; // playlist templates: the playlist file's files.code
    qint32 Level = 0;
    qint32 StateIcon = -1;
    QString FilePath; // folder path; for grouping nodes the template
    QString FileName; // caption
    qint32 DriveCode = 0;
    // Grouping nodes: "where ..."/"and ..." lines, each ending in CR LF, comparing with '?'
    // marks, and the values of the marks in order.
    QString Filter;
    QStringList FilterValues;
    quint8 Depth = 0; // grouping nodes: backslashes in the template
};

// A grouping template of the tree formats dialog.
struct TTreeTemplate {
    QString Format;
    QString Description;
    int ImageIndex = 11;
};
QList<TTreeTemplate> DefaultTemplates();
// The templates in the settings (KolFormat, Format1, Description1, ImageIndex1, ...); entries
// with an empty format or description are left out, and with none left the defaults are used.
QList<TTreeTemplate> LoadTemplates(const TSettingsKey& key);
void SaveTemplates(TSettingsKey& key, const QList<TTreeTemplate>& templates);

// The possible values of the tree formats dialog: "%02 - Artist" and the like, in code order,
// with the English names.
QStringList TemplateValueItems();
// Splits a possible value at " - " into its code and its name; false without the separator.
bool SplitTemplateValue(const QString& item, QString& code, QString& name);

// The tree icon of a drive type (drives.type or the live volume's kind); -1 for other types.
int DriveIconIndex(int driveType);
// The icon a node is drawn with.
int NodeIcon(const TTreeNodeData& node);

// The fixed top nodes (computer, network, catalogue, CDs), then one per template.
QList<TTreeNodeData> TopLevelNodes(const QList<TTreeTemplate>& templates);
TTreeNodeData TemplateNode(const TTreeTemplate& t);

// -1 when the path's volume is not there, 1 when the folder has a sub-folder that is not
// hidden, else 0.
int HasSubfolders(const QString& path);
// Whether the node shows an expand button.
bool NodeExpandable(const TTreeNodeData& node);

// Live computer nodes: one per current root, and one per visible sub-folder of a folder
// (sorted by path without regard to case).
struct TRootInfo {
    QString Root;
    int Kind = 0; // drive type
};
QList<TTreeNodeData> ComputerChildren(const QList<TRootInfo>& roots);
QList<TTreeNodeData> FolderChildren(const TTreeNodeData& folder);

// Catalogue disks: the statement and the children made from its result.
TSqlStatement DiskLevelQuery();
QList<TTreeNodeData> DiskChildren(TMySQLite& q);

// The folders of a catalogue disk or folder: the statement, and the children ("(All)" first)
// made from its result (pass no query when the statement failed: only "(All)" is made).
TSqlStatement FolderLevelQuery(const TTreeNodeData& node);
QList<TTreeNodeData> CatalogueFolderChildren(const TTreeNodeData& node, TMySQLite* q);

// The expression a template code stands for; empty for unknown codes.
QString GroupColumnOf(int code);
// What files are grouped and compared by as their year: the first four characters of the tag
// year when they are digits ("1986-07-12" and "1986" are one year), else the text as it is.
// The expression over t.year, and the same rule on a text.
QString YearGroupExpression();
QString YearGroupText(const QString& year);
// The caption of a node whose grouping value is empty, for a template code: "(no artist)" and
// the like; empty for codes whose empty value needs no words.
QString EmptyGroupCaption(int code);
// Segment level (1-based) of a template, empty beyond the last one.
QString TemplateSegment(const QString& format, int level);
// The codes of a segment in order, and the literal texts around them (one more than codes).
struct TSegmentParts {
    QList<int> Codes;
    QStringList Literals;
};
TSegmentParts ParseSegment(const QString& segment);

// The statement listing the values below grouping node node; empty when the template has no
// further level.
TSqlStatement GroupLevelQuery(const TTreeNodeData& node);
// The children made from the result of GroupLevelQuery(node).
QList<TTreeNodeData> GroupChildren(const TTreeNodeData& node, TMySQLite& q);

// The file-row statement of a node's files: a catalogue disk or folder (only that folder), an
// "(All)" node (everything below), or a grouping value. Empty for nodes that list nothing.
TSqlStatement ListingQuery(const TTreeNodeData& node, const TFormatFilter& filter);

// Quotes a folder prefix for GLOB: the wildcard characters are matched literally.
QString GlobPrefix(const QString& text);
