#pragma once

#include <QIcon>

// Pictures of the drive types for the disk list and the collection tree: removable, fixed,
// network, CD-ROM and audio CD; a null icon for every other type.
QIcon DriveIcon(int driveType);
// The "Visible" column of the disk list: the disk's files are shown or hidden.
QIcon VisibilityIcon(bool visible);
