#pragma once

// The file grids' rows: the format buttons, a row's state and cells, the packed rows, listing
// catalogue rows and computer folders, and the comment pane's text.

#include "browse/cataloguelisting.h"
#include "browse/filecolumns.h"
#include "browse/filecomment.h"
#include "browse/filerow.h"
#include "browse/filerowreader.h"
#include "browse/filerows.h"
#include "browse/folderlisting.h"
#include "browse/formatfilter.h"
